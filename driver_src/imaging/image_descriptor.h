// One image in memory as every image routine of the driver sees it, and the pixel format codes
// those routines tell apart.
#pragma once

#include <cstdint>

namespace zeldcam {

// ---------------------------------------------------------------------------------------------
// Pixel format codes
// ---------------------------------------------------------------------------------------------

// A FOURCC keeps its first character in the lowest byte, so "Y800" is 0x30303859.
constexpr uint32_t MakeFourcc(const char (&code)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(code[3])) << 24;
}

inline constexpr uint32_t kFourccY800 = MakeFourcc("Y800");  // 8-bit grey
inline constexpr uint32_t kFourccY16 = MakeFourcc("Y16 ");   // 16-bit grey, little-endian words
inline constexpr uint32_t kFourccUyvy = MakeFourcc("UYVY");  // YUV 4:2:2, U Y0 V Y1 groups
inline constexpr uint32_t kFourccRgb24 = MakeFourcc("RGB3"); // blue, green, red; bottom-up
inline constexpr uint32_t kFourccRgb32 = MakeFourcc("RGB4"); // blue, green, red, unused; bottom-up
inline constexpr uint32_t kFourccBy8 = MakeFourcc("BY8 ");   // raw Bayer of a fixed-format mode
inline constexpr uint32_t kFourccRgb8 = MakeFourcc("RGB8");  // red, green, blue; top-down: a camera's own
                                                             // 24-bit RGB, never an output
// 8-bit raw Bayer, named by the colours of the first two samples of the top row.
inline constexpr uint32_t kFourccBggr = MakeFourcc("BA81");
inline constexpr uint32_t kFourccGbrg = MakeFourcc("GBRG");
inline constexpr uint32_t kFourccGrbg = MakeFourcc("GRBG");
inline constexpr uint32_t kFourccRggb = MakeFourcc("RGGB");

static_assert(kFourccY800 == 0x30303859);

// ---------------------------------------------------------------------------------------------
// ImageDescriptor
// ---------------------------------------------------------------------------------------------

// Built on the stack per frame. Data and Size describe the memory the routine may touch; the
// other fields say how the pixels are laid out in it.
struct ImageDescriptor {
    uint8_t* Data;   // first byte of the top row (the row at the lowest address)
    uint32_t Size;   // bytes available at Data
    uint32_t FourCC; // pixel format
    uint32_t Width;  // pixels per row
    uint32_t Height; // rows
    int32_t Stride;  // bytes from the start of one row to the start of the next
};

// True when Height rows of rowBytes each, Stride apart, lie inside the Size bytes at Data.
// Routines check this before touching an image, since descriptors are built from values that
// come from a camera or a client.
bool RowsFitInImage(const ImageDescriptor& image, uint64_t rowBytes);

} // namespace zeldcam
