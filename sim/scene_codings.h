// How each colour coding packs pixels into bytes, for the scene's renderer and reader.
//
// Pixels are packed as one stream in row order, in groups: YUV411 packs 4 pixels as U Y Y V Y Y,
// YUV422 2 pixels as U Y V Y, YUV444 one pixel as U Y V, RGB8 as R G B; the 16-bit codings store
// each sample most significant byte first. The chroma of a YUV group is that of its first pixel.
// Colours are converted with full-range BT.601 in 8.8 fixed point:
//   Y = (77 R + 150 G + 29 B + 128) >> 8
//   U = ((-43 R - 85 G + 128 B + 128) >> 8) + 128, clipped to 0..255
//   V = ((128 R - 107 G - 21 B + 128) >> 8) + 128, clipped to 0..255
// so a grey level L gives Y = L, U = V = 128 exactly. A 16-bit sample carries 12 significant bits,
// most significant aligned: (L << 4 | L >> 4) << 4, so the high byte is L and the low byte L AND
// 0xF0; a signed 16-bit sample keeps the same magnitude on the positive half (that shifted right by
// one, 0..32767). The raw codings carry one sample per pixel, the channel the colour filter passes
// there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/scene.h"

namespace sim {

struct Rgb {
    uint8_t r, g, b;
};

// Writes `count` pixels (whole groups) of `pixels` to `out`.
using EncodeFunction = void (*)(const Rgb* pixels, size_t count, uint8_t* out);

// A coding's packing: `bytes` bytes per group of `pixels` pixels.
struct CodingLayout {
    uint32_t pixels;
    uint32_t bytes;
    EncodeFunction encode;
    bool raw; // one filtered sample per pixel, taken from the red field of each Rgb
};

// The packing of `coding`, or null for a number that is no coding.
const CodingLayout* LayoutOf(ColorCoding coding);

// The 8-bit luminance (raw codings: the sample) of pixel `pixel` of a frame of `imageBytes` bytes;
// false when the pixel's bytes lie beyond the frame.
bool LevelAt(ColorCoding coding, const uint8_t* frame, uint64_t imageBytes, uint64_t pixel, uint8_t& level);

} // namespace sim
