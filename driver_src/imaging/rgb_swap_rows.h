// Inside the red-blue swap: the row routine of each implementation and the byte layout the
// vector ones are built from.
#pragma once

#include <cstdint>

namespace zeldcam {

// Row routines (PixelRowFn): width pixels at out, each the pixel at in with bytes 0 and 2 swapped.
void SwapRedBlueRowPlain(uint8_t* out, const uint8_t* in, uint32_t width);
void SwapRedBlueRowSse2(uint8_t* out, const uint8_t* in, uint32_t width);
void SwapRedBlueRowShuffle(uint8_t* out, const uint8_t* in, uint32_t width);

// A vector step converts 16 pixels, 48 bytes: three 16-byte registers, in which pixels 5 and 10
// are split between two registers.
inline constexpr uint32_t kRgbSwapBlockPixels = 16;

// Pixels a vector row routine leaves to the plain one: what remains after the whole blocks.
constexpr uint32_t RgbSwapVectorBlockEnd(uint32_t width) {
    return width / kRgbSwapBlockPixels * kRgbSwapBlockPixels;
}

// Output byte k of a block is source byte k + RgbSwapSourceOffset(k): the first byte of a pixel
// comes from two bytes on, the last from two bytes back, the middle one stays.
constexpr int RgbSwapSourceOffset(int k) {
    return 2 - 2 * (k % 3);
}

} // namespace zeldcam
