// Red-blue swap, SSE2: with no byte shuffle to move bytes within a register, each output byte is
// picked by a mask from one of three views of the block: the block itself, the block two bytes
// on and the block two bytes back.
#include <array>

#include "driver_src/imaging/rgb_swap_rows.h"
#include "driver_src/imaging/vector_pixels.h"

namespace zeldcam {

namespace {

// All ones at the bytes of output register `part` whose value lies `offset` bytes away.
constexpr std::array<int8_t, 16> OffsetMask(int part, int offset) {
    std::array<int8_t, 16> mask{};
    for (int i = 0; i < 16; ++i) {
        mask[i] = RgbSwapSourceOffset(16 * part + i) == offset ? int8_t{-1} : int8_t{0};
    }
    return mask;
}

// The three masks of one output register; together they cover each byte exactly once.
struct RegisterMasks {
    std::array<int8_t, 16> Same;     // middle bytes, which stay
    std::array<int8_t, 16> Next;     // first bytes, taken from two bytes on
    std::array<int8_t, 16> Previous; // last bytes, taken from two bytes back
};

constexpr RegisterMasks MasksOf(int part) {
    return {OffsetMask(part, 0), OffsetMask(part, 2), OffsetMask(part, -2)};
}

constexpr RegisterMasks kMasks[3] = {MasksOf(0), MasksOf(1), MasksOf(2)};

ZELDCAM_ALWAYS_INLINE __m128i Masked(__m128i v, const std::array<int8_t, 16>& mask) {
    return _mm_and_si128(v, vector_pixels::Load16(reinterpret_cast<const uint8_t*>(mask.data())));
}

ZELDCAM_ALWAYS_INLINE __m128i PickBytes(__m128i same, __m128i next, __m128i previous,
                                        const RegisterMasks& masks) {
    return _mm_or_si128(_mm_or_si128(Masked(same, masks.Same), Masked(next, masks.Next)),
                        Masked(previous, masks.Previous));
}

} // namespace

__attribute__((target("sse2"))) void SwapRedBlueRowSse2(uint8_t* out, const uint8_t* in, uint32_t width) {
    using namespace vector_pixels;
    const uint32_t blockEnd = RgbSwapVectorBlockEnd(width);
    for (uint32_t x = 0; x < blockEnd; x += kRgbSwapBlockPixels) {
        const uint8_t* block = in + 3 * x;
        uint8_t* p = out + 3 * x;
        const __m128i first = Load16(block);
        const __m128i middle = Load16(block + 16);
        const __m128i last = Load16(block + 32);
        // The views two bytes on and back are read from memory where they stay inside the block,
        // and shifted within the register at its two ends, so nothing outside the row is read.
        Store16(p, PickBytes(first, Load16(block + 2), _mm_slli_si128(first, 2), kMasks[0]), false);
        Store16(p + 16, PickBytes(middle, Load16(block + 18), Load16(block + 14), kMasks[1]), false);
        Store16(p + 32, PickBytes(last, _mm_srli_si128(last, 2), Load16(block + 30), kMasks[2]), false);
    }
    SwapRedBlueRowPlain(out + 3 * blockEnd, in + 3 * blockEnd, width - blockEnd);
}

} // namespace zeldcam
