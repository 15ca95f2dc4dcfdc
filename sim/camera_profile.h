// A simulated camera's description, read from a JSON profile. Profiles ship in sim/profiles/ and
// are built into the program; users may pass a path to a profile of their own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sim {

// A window of the camera's own memory (defect maps and the like), reachable over the bus.
struct MemoryBlockProfile {
    uint32_t address; // bus address (low 32 bits), quadlet aligned
    uint32_t length;  // bytes, a multiple of 4
};

struct CameraProfile {
    std::string name;
    std::string summary;
    std::string origin; // file or built-in name it was read from

    // Identity: EUI-64 = vendor id (24 bits), chip_id_hi (8 bits), chip_id_lo (32 bits).
    uint32_t vendorId = 0;
    uint8_t chipIdHi = 0;
    uint32_t chipIdLo = 0;
    std::string vendorName;
    std::string modelName;

    uint32_t commandRegsBase = 0xF0F00000; // bus address of the IIDC command registers
    uint32_t speedFlags = 0x04;            // fastest speed, SPEED_FLAGS_* (S400 by default)

    std::map<uint32_t, uint32_t> commandRegisters; // offset from the base -> value at power-up

    // The maker's register block at 0xF1F00000, present on the maker's camera families.
    bool hasMakerBlock = false;
    std::map<uint32_t, uint32_t> makerRegisters; // offset from 0xF1F00000 -> value at power-up
    std::optional<MemoryBlockProfile> memoryBlock;
};

// A profile that cannot be used; the message names the file and the field.
class ProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// `nameOrPath`: a built-in profile name ("color-f7") or a path to a JSON file.
CameraProfile LoadProfile(const std::string& nameOrPath);
CameraProfile ParseProfile(const std::string& jsonText, const std::string& origin);
std::vector<std::string> BuiltinProfileNames();

} // namespace sim
