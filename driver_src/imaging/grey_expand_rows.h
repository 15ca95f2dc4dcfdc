// Inside grey expansion: the row routine of each implementation.
#pragma once

#include <cstdint>

namespace zeldcam {

// Row routines (PixelRowFn): width 3-byte pixels at out from the width grey bytes at in.
void ExpandGreyRowPlain(uint8_t* out, const uint8_t* in, uint32_t width);
void ExpandGreyRowSse2(uint8_t* out, const uint8_t* in, uint32_t width);
void ExpandGreyRowShuffle(uint8_t* out, const uint8_t* in, uint32_t width);

// Pixels a vector row routine leaves to the plain one: blocks of 16 run while the block's first
// pixel is below width - 16, so the last 1 to 16 pixels (all of a row of 16 or fewer) remain.
constexpr uint32_t GreyVectorBlockEnd(uint32_t width) {
    return width <= 16 ? 0 : ((width - 17) / 16 + 1) * 16;
}

} // namespace zeldcam
