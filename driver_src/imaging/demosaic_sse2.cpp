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

    static ZELDCAM_ALWAYS_INLINE void StoreRgb24(uint8_t* p, __m128i blue, __m128i green, __m128i red,
                                                 bool stream) {
        __m128i px[4];
        InterleaveBgr0(blue, green, red, px);
        vector_pixels::Store16PixelsAs24(p, px, stream);
    }
};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace sse2_tier

const DemosaicRowTable kSse2DemosaicRows = sse2_tier::kTierRows;

void FinishStreamingStores() {
    _mm_sfence();
}

} // namespace zeldcam
