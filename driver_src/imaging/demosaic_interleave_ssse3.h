// 24-bit pixel interleave with byte shuffles, for the tiers that have them (SSSE3 and SSE4.1).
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
__attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE __m128i ShuffleChannel(__m128i v) {
    static constexpr std::array<int8_t, 16> kControl = Rgb24ShuffleControl(Part, Channel);
    return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kControl.data())));
}

template <int Part>
__attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE __m128i InterleavePart(__m128i blue, __m128i green,
                                                                              __m128i red) {
    return _mm_or_si128(_mm_or_si128(ShuffleChannel<Part, 0>(blue), ShuffleChannel<Part, 1>(green)),
                        ShuffleChannel<Part, 2>(red));
}

__attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE void
StoreRgb24Shuffled(uint8_t* p, __m128i blue, __m128i green, __m128i red, bool stream) {
    Store16(p, InterleavePart<0>(blue, green, red), stream);
    Store16(p + 16, InterleavePart<1>(blue, green, red), stream);
    Store16(p + 32, InterleavePart<2>(blue, green, red), stream);
}

} // namespace zeldcam::demosaic_vector
