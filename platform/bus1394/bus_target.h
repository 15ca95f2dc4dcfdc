// What the bus needs of a node behind it: its address space (for asynchronous transactions) and
// its speed. The simulated camera implements this; nothing else crosses from the bus to a node.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/kernel/nt_types.h"

namespace bus1394 {

class BusTarget {
public:
    virtual ~BusTarget() = default;
    // Reads `length` bytes at the low 32 bits of a node address, in bus byte order.
    virtual NTSTATUS ReadAsync(uint32_t address, uint8_t* data, size_t length) = 0;
    // Writes `length` bytes given in bus byte order.
    virtual NTSTATUS WriteAsync(uint32_t address, const uint8_t* data, size_t length) = 0;
    // The fastest speed the node talks at, as SPEED_FLAGS_* bits.
    virtual ULONG SpeedFlags() const = 0;
};

} // namespace bus1394
