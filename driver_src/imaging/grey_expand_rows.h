// Inside grey expansion: the row routine of each implementation.
#pragma once

#include <cstdint>

namespace zeldcam {

// Row routines (PixelRowFn): width 3-byte pixels at out from the width grey bytes at in.
void ExpandGreyRowPlain(uint8_t* out, const uint8_t* in, uint32_t width);
void ExpandGreyRowSse2(uint8_t* out, const uint8_t* in, uint32_t width);
void ExpandGreyRowShuffle(uint8_t* out, const uint8_t* in, uint32_t width);
void ExpandGreyRowAvx2(uint8_t* out, const uint8_t* in, uint32_t width);

// Pixels a vector row routine leaves to a narrower one: blocks of blockPixels run while the
// block's first pixel is below width - blockPixels, so the last 1 to blockPixels pixels (all of a
// row of blockPixels or fewer) remain.
constexpr uint32_t GreyVectorBlockEnd(uint32_t width, uint32_t blockPixels = 16) {
    return width <= blockPixels ? 0 : ((width - blockPixels - 1) / blockPixels + 1) * blockPixels;
}

} // namespace zeldcam
