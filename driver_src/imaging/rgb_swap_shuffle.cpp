// Red-blue swap with byte shuffles: one shuffle per 16-byte register swaps the pixels that lie
// wholly inside it; the bytes of the two pixels split between registers are blended in from
// loads that place the wanted byte at the position it is wanted.
#include <smmintrin.h>

#include <array>

#include "driver_src/imaging/rgb_swap_rows.h"
#include "driver_src/imaging/vector_pixels.h"

namespace zeldcam {

namespace {

// Shuffle control of output register `part`: each byte from its own register, or cleared (-128)
// where the byte it needs lies in a neighbouring register.
constexpr std::array<int8_t, 16> InRegisterControl(int part) {
    std::array<int8_t, 16> control{};
    for (int i = 0; i < 16; ++i) {
        const int from = i + RgbSwapSourceOffset(16 * part + i);
        control[i] = (from >= 0 && from < 16) ? static_cast<int8_t>(from) : int8_t{-128};
    }
    return control;
}

// All ones at the bytes of output register `part` that come from the register before it
// (neighbour -1) or after it (+1).
constexpr std::array<int8_t, 16> SplitPixelMask(int part, int neighbour) {
    std::array<int8_t, 16> mask{};
    for (int i = 0; i < 16; ++i) {
        const int from = i + RgbSwapSourceOffset(16 * part + i);
        const bool wanted = neighbour < 0 ? from < 0 : from >= 16;
        mask[i] = wanted ? int8_t{-1} : int8_t{0};
    }
    return mask;
}

constexpr std::array<int8_t, 16> kControl[3] = {InRegisterControl(0), InRegisterControl(1),
                                                InRegisterControl(2)};
// Only these four exist: the first register has no bytes from before the block, the last none
// from after it.
constexpr std::array<int8_t, 16> kFirstFromNext = SplitPixelMask(0, 1);
constexpr std::array<int8_t, 16> kMiddleFromPrevious = SplitPixelMask(1, -1);
constexpr std::array<int8_t, 16> kMiddleFromNext = SplitPixelMask(1, 1);
constexpr std::array<int8_t, 16> kLastFromPrevious = SplitPixelMask(2, -1);

ZELDCAM_ALWAYS_INLINE __m128i LoadTable(const std::array<int8_t, 16>& table) {
    return vector_pixels::Load16(reinterpret_cast<const uint8_t*>(table.data()));
}

} // namespace

__attribute__((target("sse4.1"))) void SwapRedBlueRowShuffle(uint8_t* out, const uint8_t* in,
                                                             uint32_t width) {
    using namespace vector_pixels;
    const __m128i control0 = LoadTable(kControl[0]);
    const __m128i control1 = LoadTable(kControl[1]);
    const __m128i control2 = LoadTable(kControl[2]);
    const __m128i firstFromNext = LoadTable(kFirstFromNext);
    const __m128i middleFromPrevious = LoadTable(kMiddleFromPrevious);
    const __m128i middleFromNext = LoadTable(kMiddleFromNext);
    const __m128i lastFromPrevious = LoadTable(kLastFromPrevious);
    const uint32_t blockEnd = RgbSwapVectorBlockEnd(width);
    for (uint32_t x = 0; x < blockEnd; x += kRgbSwapBlockPixels) {
        const uint8_t* block = in + 3 * x;
        uint8_t* p = out + 3 * x;
        // A split byte's partner is two bytes away, so a load two bytes on (or back) from the
        // register's start holds it at exactly the split byte's position. Every such load stays
        // inside the block.
        const __m128i first = _mm_shuffle_epi8(Load16(block), control0);
        const __m128i middle = _mm_shuffle_epi8(Load16(block + 16), control1);
        const __m128i last = _mm_shuffle_epi8(Load16(block + 32), control2);
        Store16(p, _mm_blendv_epi8(first, Load16(block + 2), firstFromNext), false);
        Store16(p + 16,
                _mm_blendv_epi8(_mm_blendv_epi8(middle, Load16(block + 14), middleFromPrevious),
                                Load16(block + 18), middleFromNext),
                false);
        Store16(p + 32, _mm_blendv_epi8(last, Load16(block + 30), lastFromPrevious), false);
    }
    SwapRedBlueRowPlain(out + 3 * blockEnd, in + 3 * blockEnd, width - blockEnd);
}

} // namespace zeldcam
