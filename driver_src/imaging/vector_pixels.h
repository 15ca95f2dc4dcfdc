// SSE2 helpers the vector routines of the image engine share: unaligned loads, stores that may
// bypass the cache, and the packing of 32-bit pixels into 24-bit ones. SSE2 is part of every
// 64-bit x86 processor, so these inline into routines of any vector target.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#define ZELDCAM_ALWAYS_INLINE inline __attribute__((always_inline))

namespace zeldcam::vector_pixels {

ZELDCAM_ALWAYS_INLINE __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// stream: p is 16-byte aligned and the store should not displace cached data.
ZELDCAM_ALWAYS_INLINE void Store16(uint8_t* p, __m128i v, bool stream) {
    if (stream) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    }
}

// Four 4-byte pixels -> their first three bytes each, packed into bytes 0..11 (12..15 zero).
ZELDCAM_ALWAYS_INLINE __m128i DropFourthBytes(__m128i px) {
    const __m128i firstPixel = _mm_set1_epi64x(0x0000000000FFFFFF);
    const __m128i secondPixel = _mm_set1_epi64x(0x0000FFFFFF000000);
    const __m128i halves =
        _mm_or_si128(_mm_and_si128(px, firstPixel), _mm_and_si128(_mm_srli_epi64(px, 8), secondPixel));
    const __m128i upperTen = _mm_setr_epi8(0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm_or_si128(_mm_move_epi64(halves), _mm_and_si128(_mm_srli_si128(halves, 2), upperTen));
}

// Sixteen 4-byte pixels in four registers -> 48 bytes of 3-byte pixels at p.
ZELDCAM_ALWAYS_INLINE void Store16PixelsAs24(uint8_t* p, const __m128i (&px)[4], bool stream) {
    const __m128i q0 = DropFourthBytes(px[0]);
    const __m128i q1 = DropFourthBytes(px[1]);
    const __m128i q2 = DropFourthBytes(px[2]);
    const __m128i q3 = DropFourthBytes(px[3]);
    Store16(p, _mm_or_si128(q0, _mm_slli_si128(q1, 12)), stream);
    Store16(p + 16, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)), stream);
    Store16(p + 32, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)), stream);
}

} // namespace zeldcam::vector_pixels
