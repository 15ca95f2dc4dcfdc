/*
 * Turns each member of a registers object into a RawRegister holding its key, the key's path and a
 * 32-bit value.
 */
#include "sim/profile/profile_sections.h"

namespace sim::profile {

std::vector<RawRegister> ReadRawRegisters(const Node& registers) {
    std::vector<RawRegister> read;
    for (const auto& [key, value] : registers.Members())
        read.push_back({{key, value.Path()}, value.U32()});
    return read;
}

} // namespace sim::profile
