// SSE2 tier of the demosaic engine: lane selection by masking, 24-bit interleave by unpacking
// to 32-bit pixels and squeezing out every fourth byte.
#include "driver_src/imaging/demosaic_vector_kernel.h"

namespace zeldcam {

namespace sse2_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("sse2")))

struct TierOps : demosaic_vector::Vector128Ops {};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace sse2_tier

const DemosaicRowTable kSse2DemosaicRows = sse2_tier::kTierRows;

void FinishStreamingStores() {
    _mm_sfence();
}

} // namespace zeldcam
