// The driver's own pool accounting, for tests that check nothing is left behind.
#pragma once

#include <cstddef>

#include "platform/kernel/pool.h"

namespace kit {

// Blocks of the driver's pool tags ("Zc..") still allocated.
inline size_t DriverPoolBlocks() {
    size_t blocks = 0;
    for (const auto& [tag, usage] : pool::OutstandingByTag())
        if ((tag & 0xFFFF) == ('Z' | 'c' << 8))
            blocks += usage.blocks;
    return blocks;
}

} // namespace kit
