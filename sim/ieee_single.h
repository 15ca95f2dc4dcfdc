// IEEE-754 single-precision values as they sit in camera registers.
#pragma once

#include <bit>
#include <cstdint>

namespace sim {

// The quadlet of the single nearest to `value`.
inline uint32_t SingleBits(double value) {
    return std::bit_cast<uint32_t>(static_cast<float>(value));
}

inline float SingleFromBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

} // namespace sim
