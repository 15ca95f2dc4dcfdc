// Grey expansion with byte shuffles: three shuffles spread 16 grey bytes over 48 output bytes.
#include <tmmintrin.h>

#include <array>

#include "driver_src/imaging/grey_expand_rows.h"
#include "driver_src/imaging/vector_pixels.h"

namespace zeldcam {

namespace {

// Output byte k of a 48-byte run repeats grey byte k / 3.
constexpr std::array<int8_t, 16> TripleControl(int part) {
    std::array<int8_t, 16> control{};
    for (int i = 0; i < 16; ++i) {
        control[i] = static_cast<int8_t>((16 * part + i) / 3);
    }
    return control;
}

constexpr std::array<int8_t, 16> kTriple[3] = {TripleControl(0), TripleControl(1), TripleControl(2)};

} // namespace

__attribute__((target("sse4.1"))) void ExpandGreyRowShuffle(uint8_t* out, const uint8_t* in, uint32_t width) {
    using namespace vector_pixels;
    const __m128i control0 = Load16(reinterpret_cast<const uint8_t*>(kTriple[0].data()));
    const __m128i control1 = Load16(reinterpret_cast<const uint8_t*>(kTriple[1].data()));
    const __m128i control2 = Load16(reinterpret_cast<const uint8_t*>(kTriple[2].data()));
    const uint32_t blockEnd = GreyVectorBlockEnd(width);
    for (uint32_t x = 0; x < blockEnd; x += 16) {
        const __m128i grey = Load16(in + x);
        uint8_t* p = out + 3 * x;
        Store16(p, _mm_shuffle_epi8(grey, control0), false);
        Store16(p + 16, _mm_shuffle_epi8(grey, control1), false);
        Store16(p + 32, _mm_shuffle_epi8(grey, control2), false);
    }
    ExpandGreyRowPlain(out + 3 * blockEnd, in + blockEnd, width - blockEnd);
}

} // namespace zeldcam
