// SSE4.1 tier of the demosaic engine: lane selection by byte blends, 24-bit interleave by byte
// shuffles, colour matrix by byte-pair multiply-adds.
#include <smmintrin.h>

#include "driver_src/imaging/demosaic_ssse3_ops.h"

namespace zeldcam {

namespace sse41_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("sse4.1")))

struct TierOps : demosaic_vector::Ssse3Ops {
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Select(Vec mask, Vec ifSet, Vec ifClear) {
        return _mm_blendv_epi8(ifClear, ifSet, mask);
    }
};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace sse41_tier

const DemosaicRowTable kSse41DemosaicRows = sse41_tier::kTierRows;

} // namespace zeldcam
