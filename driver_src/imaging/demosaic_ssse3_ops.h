// The 128-bit primitives of the tiers that have SSSE3 (the SSSE3 and SSE4.1 tiers): the 24-bit
// interleave by byte shuffles, and the colour matrix by byte-pair multiply-adds. The interleave
// also serves the AVX2 tier, which shuffles each 16-byte half the same way.
#pragma once

#include <tmmintrin.h>

#include <cstdint>

#include "driver_src/imaging/demosaic_vector_kernel.h"

namespace zeldcam::demosaic_vector {

struct Ssse3Ops : Vector128Ops {
    static constexpr bool kHasBytePairMultiply = true;
    static constexpr bool kHasByteShuffle = true;

    // Unsigned pixel byte pairs times signed coefficient byte pairs, each pair's two products
    // summed into a 16-bit lane (saturating, which pairs of |coefficients| adding up to at most
    // 128 never reach).
    static __attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE Vec MultiplyAddBytePairs(Vec pixels,
                                                                                           Vec coefficients) {
        return _mm_maddubs_epi16(pixels, coefficients);
    }
    static __attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE Vec Shuffle(Vec v, Vec control) {
        return _mm_shuffle_epi8(v, control);
    }
    // Bytes 8..23 of the 32 bytes high:low.
    static __attribute__((target("ssse3"))) ZELDCAM_ALWAYS_INLINE Vec AlignBytes8(Vec high, Vec low) {
        return _mm_alignr_epi8(high, low, 8);
    }

    // The parts of InterleaveRgb24Parts (demosaic_vector_row.inc), in order.
    static ZELDCAM_ALWAYS_INLINE void StoreRgb24Parts(uint8_t* p, const Vec (&parts)[3], bool stream) {
        vector_pixels::Store16(p, parts[0], stream);
        vector_pixels::Store16(p + 16, parts[1], stream);
        vector_pixels::Store16(p + 32, parts[2], stream);
    }
};

} // namespace zeldcam::demosaic_vector
