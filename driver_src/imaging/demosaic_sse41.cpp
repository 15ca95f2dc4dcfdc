// SSE4.1 tier of the demosaic engine: lane selection by byte blends, 24-bit interleave by byte
// shuffles.
#include <smmintrin.h>

#include "driver_src/imaging/demosaic_interleave_ssse3.h"
#include "driver_src/imaging/demosaic_vector_kernel.h"

namespace zeldcam {

namespace sse41_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("sse4.1")))

using namespace demosaic_vector;

struct TierOps {
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE __m128i Select(__m128i mask, __m128i ifSet,
                                                                    __m128i ifClear) {
        return _mm_blendv_epi8(ifClear, ifSet, mask);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void StoreRgb24(uint8_t* p, __m128i blue, __m128i green,
                                                                     __m128i red, bool stream) {
        StoreRgb24Shuffled(p, blue, green, red, stream);
    }
};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace sse41_tier

const DemosaicRowTable kSse41DemosaicRows = sse41_tier::kTierRows;

} // namespace zeldcam
