// The rank base of a library's registrations, derived from the library's file version so that
// a newer build of the same items outranks an older one.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

namespace tarnbase {

// revision | ((((major << 4) | minor) << 8) | build) << 16, in 32 bits, from the fixed version
// record of the module's file; 2 when the record is missing or shorter than 52 bytes, or the
// result is 0.
int32_t ComputeVersionCode(HMODULE module);

} // namespace tarnbase
