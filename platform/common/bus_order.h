// IEEE 1394 carries quadlets most significant byte first; these convert between that order in
// memory and host values.
#pragma once

#include <cstdint>

inline uint32_t LoadBusQuadlet(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

inline void StoreBusQuadlet(uint8_t* bytes, uint32_t value) {
    bytes[0] = uint8_t(value >> 24);
    bytes[1] = uint8_t(value >> 16);
    bytes[2] = uint8_t(value >> 8);
    bytes[3] = uint8_t(value);
}

// The value whose bytes in memory are `value` in bus order (for records kept as the bus sent them).
inline uint32_t InBusOrder(uint32_t value) {
    uint32_t stored;
    StoreBusQuadlet(reinterpret_cast<uint8_t*>(&stored), value);
    return stored;
}
