// The diagnostic text overlay: one line of text, red on a white box, drawn straight into a frame
// of any pixel format with an 8 x 8 bitmap font scaled by a whole factor.
#pragma once

#include <cstdint>

#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam {

// ---------------------------------------------------------------------------------------------
// Font
// ---------------------------------------------------------------------------------------------

inline constexpr uint32_t kOverlayGlyphCount = 256;
inline constexpr uint32_t kOverlayGlyphRows = 8;

// Indexed by the character's byte value; row 0 first, bit 7 the leftmost pixel, set = text.
extern const uint8_t OverlayFont[kOverlayGlyphCount][kOverlayGlyphRows];

// ---------------------------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------------------------

// A character cell is 8 x scale + 1 pixels wide (eight font columns, then one background pixel);
// the box adds one leading background pixel and one background row above and below the
// 8 x scale font rows.
constexpr uint64_t OverlayBoxWidth(uint64_t length, uint32_t scale) {
    return length * (8ull * scale + 1) + 1;
}
constexpr uint64_t OverlayBoxHeight(uint32_t scale) {
    return 8ull * scale + 2;
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

// Draws text (bytes up to a terminating zero) with the box's top-left corner at column x, row y
// of the picture (top-down, whatever the memory order of the format). The box is cut at the
// right and bottom edges of the image; nothing wraps. Colours by FourCC (background / text):
//   "RGB4"  FF FF FF 00 / 00 00 FF 00, bottom-up      "RGB3"  FF FF FF / 00 00 FF, bottom-up
//   "UYVY"  U 80 Y EB V 80 / U 5A Y 51 V F0           "Y16 "  0xFF00 / 0x1D00 (little-endian)
//   any other format, one byte per pixel: FF / 1D
// In "UYVY" a pixel at an even column writes U and the luma of both pixels of its group, a pixel
// at an odd column writes V only. Draws nothing for a zero scale, a null text or an image whose
// rows do not fit in its Size.
void DrawTextLine(const ImageDescriptor& image, uint32_t x, uint32_t y, uint32_t scale, const char* text);

} // namespace zeldcam
