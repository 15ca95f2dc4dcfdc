// Writes 8-bit grey or blue-green-red pictures as PNG files, whatever the row order in memory.
#pragma once

#include <cstdint>
#include <string>

namespace zeldcam::app {

enum class PngPixels {
    Grey8, // one byte per pixel
    Bgr24, // blue, green, red per pixel
};

// A picture in memory as a person sees it: TopRow is the row shown at the top, and RowStep the
// bytes from one shown row to the one below it (negative for pictures stored bottom-up).
struct PngPicture {
    const uint8_t* TopRow;
    uint32_t Width;
    uint32_t Height;
    int64_t RowStep;
    PngPixels Pixels;
};

// Returns an empty string on success, otherwise what went wrong.
std::string WritePng(const std::string& path, const PngPicture& picture);

} // namespace zeldcam::app
