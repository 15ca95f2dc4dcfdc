// SSSE3 tier of the demosaic engine: lane selection by masking, 24-bit interleave by byte
// shuffles, colour matrix by byte-pair multiply-adds.
#include "driver_src/imaging/demosaic_ssse3_ops.h"

namespace zeldcam {

namespace ssse3_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("ssse3")))

struct TierOps : demosaic_vector::Ssse3Ops {};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace ssse3_tier

const DemosaicRowTable kSsse3DemosaicRows = ssse3_tier::kTierRows;

} // namespace zeldcam
