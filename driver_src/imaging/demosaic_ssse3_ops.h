// The 128-bit primitives of the tiers that have SSSE3 (the SSSE3 and SSE4.1 tiers): the 24-bit
// interleave by byte shuffles, and the colour matrix by byte-pair multiply-adds. The shuffle
// controls also serve the AVX2 tier, which shuffles each 16-byte half the same way.
#pragma once

#include <tmmintrin.h>

#include <array>
#include <cstdint>

#include "driver_src/imaging/demosaic_vector_kernel.h"

namespace zeldcam::demosaic_vector {

// Shuffle controls that place one channel of 16 pixels into output register `part` (bytes
// 16*part .. 16*part+15 of the 48-byte run blue, green, red, blue, ...); -128 clears a byte.
constexpr std::array<int8_t, 16> Rgb24ShuffleControl(int part, int channel) {
    std::array<int8_t, 16> control{};
    for (int i = 0; i < 16; ++i) {
        const int k = 16 * part + i;
        control[i] = (k % 3 == channel) ? static_cast<int8_t>(k / 3) : int8_t{-128};
    }
    return control;
}

template <int Part, int Channel>
alignas(16) inline constexpr std::array<int8_t, 16> kRgb24ShuffleControl = Rgb24ShuffleControl(Part, Channel);

struct Ssse3Ops : Vector128Ops {
    static constexpr bool kHasBytePairMultiply = true;

    // Unsigned pixel byte pairs times signed coefficient byte pairs, each pair's two products
    // summed into a 16-bit lane (saturating, which pairs of |coefficients| adding up to at most
    // 128 never reach).
    static __attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE Vec MultiplyAddBytePairs(Vec pixels,
                                                                                           Vec coefficients) {
        return _mm_maddubs_epi16(pixels, coefficients);
    }

    static __attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE void
    StoreRgb24(uint8_t* p, Vec blue, Vec green, Vec red, bool stream) {
        vector_pixels::Store16(p, InterleavePart<0>(blue, green, red), stream);
        vector_pixels::Store16(p + 16, InterleavePart<1>(blue, green, red), stream);
        vector_pixels::Store16(p + 32, InterleavePart<2>(blue, green, red), stream);
    }

    template <int Part, int Channel>
    static __attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE Vec ShuffleChannel(Vec v) {
        return _mm_shuffle_epi8(v, LoadRepeated(kRgb24ShuffleControl<Part, Channel>.data()));
    }

    template <int Part>
    static __attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE Vec InterleavePart(Vec blue, Vec green,
                                                                                     Vec red) {
        return _mm_or_si128(_mm_or_si128(ShuffleChannel<Part, 0>(blue), ShuffleChannel<Part, 1>(green)),
                            ShuffleChannel<Part, 2>(red));
    }
};

} // namespace zeldcam::demosaic_vector
