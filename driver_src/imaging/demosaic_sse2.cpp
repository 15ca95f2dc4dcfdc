// SSE2 tier of the demosaic engine: lane selection by masking, 24-bit interleave by unpacking
// to 32-bit pixels and squeezing out every fourth byte.
#include "driver_src/imaging/demosaic_vector_kernel.h"

namespace zeldcam {

namespace sse2_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("sse2")))

using namespace demosaic_vector;

struct TierOps {
    static ZELDCAM_ALWAYS_INLINE __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
    }

    // Four blue, green, red, 0 pixels -> their 12 colour bytes at the bottom of the register.
    static ZELDCAM_ALWAYS_INLINE __m128i DropFourthBytes(__m128i px) {
        const __m128i firstPixel = _mm_set1_epi64x(0x0000000000FFFFFF);
        const __m128i secondPixel = _mm_set1_epi64x(0x0000FFFFFF000000);
        const __m128i halves = _mm_or_si128(_mm_and_si128(px, firstPixel),
                                            _mm_and_si128(_mm_srli_epi64(px, 8), secondPixel));
        const __m128i upperSix = _mm_setr_epi8(0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        return _mm_or_si128(_mm_move_epi64(halves), _mm_and_si128(_mm_srli_si128(halves, 2), upperSix));
    }

    static ZELDCAM_ALWAYS_INLINE void StoreRgb24(uint8_t* p, __m128i blue, __m128i green, __m128i red,
                                                 bool stream) {
        __m128i px[4];
        InterleaveBgr0(blue, green, red, px);
        const __m128i q0 = DropFourthBytes(px[0]);
        const __m128i q1 = DropFourthBytes(px[1]);
        const __m128i q2 = DropFourthBytes(px[2]);
        const __m128i q3 = DropFourthBytes(px[3]);
        Store16(p, _mm_or_si128(q0, _mm_slli_si128(q1, 12)), stream);
        Store16(p + 16, _mm_or_si128(_mm_srli_si128(q1, 4), _mm_slli_si128(q2, 8)), stream);
        Store16(p + 32, _mm_or_si128(_mm_srli_si128(q2, 8), _mm_slli_si128(q3, 4)), stream);
    }
};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace sse2_tier

const DemosaicRowTable kSse2DemosaicRows = sse2_tier::kTierRows;

void FinishStreamingStores() { _mm_sfence(); }

} // namespace zeldcam
