/*
 * Names a driver status for a person: its known name, or else its value as eight hex digits.
 */
#include "zeldcam/error.h"

#include <cstdio>

#include "platform/kernel/status_names.h"

namespace zeldcam {

std::string StatusName(int32_t status) {
    if (const char* name = NameOfStatus(NTSTATUS(status)))
        return name;
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", uint32_t(status));
    return text;
}

} // namespace zeldcam
