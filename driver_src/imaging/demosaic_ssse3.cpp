// SSSE3 tier of the demosaic engine: lane selection by masking, 24-bit interleave by byte
// shuffles.
#include "driver_src/imaging/demosaic_interleave_ssse3.h"
#include "driver_src/imaging/demosaic_vector_kernel.h"

namespace zeldcam {

namespace ssse3_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("ssse3")))

using namespace demosaic_vector;

struct TierOps {
    static ZELDCAM_ALWAYS_INLINE __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void StoreRgb24(uint8_t* p, __m128i blue, __m128i green,
                                                                     __m128i red, bool stream) {
        StoreRgb24Shuffled(p, blue, green, red, stream);
    }
};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace ssse3_tier

const DemosaicRowTable kSsse3DemosaicRows = ssse3_tier::kTierRows;

} // namespace zeldcam
