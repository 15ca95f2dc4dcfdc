// Grey expansion, SSE2: each grey byte is doubled, the pairs doubled again into 4-byte pixels,
// and the fourth byte of every pixel squeezed out.
#include "driver_src/imaging/grey_expand_rows.h"
#include "driver_src/imaging/vector_pixels.h"

namespace zeldcam {

__attribute__((target("sse2"))) void ExpandGreyRowSse2(uint8_t* out, const uint8_t* in, uint32_t width) {
    using namespace vector_pixels;
    const uint32_t blockEnd = GreyVectorBlockEnd(width);
    for (uint32_t x = 0; x < blockEnd; x += 16) {
        const __m128i grey = Load16(in + x);
        const __m128i pairsLow = _mm_unpacklo_epi8(grey, grey);
        const __m128i pairsHigh = _mm_unpackhi_epi8(grey, grey);
        const __m128i px[4] = {_mm_unpacklo_epi16(pairsLow, pairsLow), _mm_unpackhi_epi16(pairsLow, pairsLow),
                               _mm_unpacklo_epi16(pairsHigh, pairsHigh),
                               _mm_unpackhi_epi16(pairsHigh, pairsHigh)};
        Store16PixelsAs24(out + 3 * x, px, false);
    }
    ExpandGreyRowPlain(out + 3 * blockEnd, in + blockEnd, width - blockEnd);
}

} // namespace zeldcam
