// Helpers shared by the image routine tests: tier word values and exactly sized buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam::test {

// The feature words that select each tier, as a processor offering up to that tier reports them.
struct TierWord {
    const char* Name;
    uint32_t Flags;
    uint32_t Extended; // the extended feature word
};
inline constexpr TierWord kTierWords[] = {
    {"scalar", 0, 0},
    {"sse2", kCpuSse2, 0},
    {"ssse3", kCpuSse2 | kCpuSsse3, 0},
    {"sse41", kCpuSse2 | kCpuSsse3 | kCpuSse41, 0},
    {"avx2", kCpuSse2 | kCpuSsse3 | kCpuSse41, kCpuExtAvx2},
    {"avx512", kCpuSse2 | kCpuSsse3 | kCpuSse41, kCpuExtAvx2 | kCpuExtAvx512},
};

inline void PrintTo(const TierWord& tier, std::ostream* os) {
    *os << tier.Name;
}

// Names parameterised cases after the tier.
struct TierWordName {
    std::string operator()(const ::testing::TestParamInfo<TierWord>& param) const { return param.param.Name; }
};

inline bool ProcessorHas(const TierWord& tier) {
    return (CpuFeatureFlags() & tier.Flags) == tier.Flags &&
           (CpuExtendedFeatureFlags() & tier.Extended) == tier.Extended;
}

// A buffer of exactly the bytes an image needs (no slack, so the address sanitizer sees any
// access past it), filled with a sentinel so untouched bytes can be checked.
struct ImageBuffer {
    std::vector<uint8_t> Bytes;
    ImageDescriptor Image;

    ImageBuffer(uint32_t fourcc, uint32_t width, uint32_t height, int32_t stride, uint32_t rowBytes,
                uint8_t sentinel = 0xA5)
        : Bytes(height == 0 ? 0 : size_t(height - 1) * size_t(stride) + rowBytes, sentinel) {
        Image =
            ImageDescriptor{Bytes.data(), static_cast<uint32_t>(Bytes.size()), fourcc, width, height, stride};
    }
};

inline bool AllBytesEqual(const std::vector<uint8_t>& bytes, uint8_t value) {
    for (uint8_t b : bytes) {
        if (b != value) {
            return false;
        }
    }
    return true;
}

} // namespace zeldcam::test
