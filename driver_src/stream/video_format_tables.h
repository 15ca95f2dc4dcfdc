// The fixed facts of IIDC video: frame-rate codes, the modes of Formats 0 to 2, the FOURCC codes
// the driver speaks, and how a FOURCC becomes a Kernel Streaming subtype and back.
#pragma once

#include "platform/streamclass/ks_video.h"

namespace fourcc {
inline constexpr ULONG Y800 = MakeFourcc("Y800"); // 8-bit monochrome
inline constexpr ULONG Y16 = MakeFourcc("Y16 ");  // 16-bit monochrome, and Format_7 raw 16-bit
inline constexpr ULONG UYVY = MakeFourcc("UYVY"); // YUV 4:2:2
inline constexpr ULONG Y411 = MakeFourcc("Y411"); // YUV 4:1:1
inline constexpr ULONG Y444 = MakeFourcc("Y444"); // YUV 4:4:4
inline constexpr ULONG RGB3 = MakeFourcc("RGB3"); // 24-bit RGB as a camera delivers it
inline constexpr ULONG RGB4 = MakeFourcc("RGB4"); // 32-bit RGB
inline constexpr ULONG RGB1 = MakeFourcc("RGB1"); // the 8-bit RGB subtype
inline constexpr ULONG BY8 = MakeFourcc("BY8 ");  // 8-bit raw Bayer of a fixed-format mode
// What a camera's fixed RGB mode sends: red first, top row first. Published as "RGB3" (blue first,
// bottom row first), so such a stream always converts; never a published code.
inline constexpr ULONG RGB8 = MakeFourcc("RGB8");
// 8-bit raw Bayer by the colour of the filter's first two pixels.
inline constexpr ULONG RGGB = MakeFourcc("RGGB");
inline constexpr ULONG GBRG = MakeFourcc("GBRG");
inline constexpr ULONG GRBG = MakeFourcc("GRBG");
inline constexpr ULONG BA81 = MakeFourcc("BA81"); // blue-green: BGGR
} // namespace fourcc

// The frame interval (100 ns units) of IIDC frame-rate code j, for j = 0 (1.875 fps) to 7 (240).
inline constexpr ULONG kFrameRateCodeCount = 8;
extern const LONGLONG FrameIntervalTable[kFrameRateCodeCount];

// A mode of Formats 0 to 2. PacketFactor is the quadlets per isochronous packet at 1.875 fps times
// 100; a rate code j sends 4 x floor(factor x 2^j / 100) bytes a packet.
struct FixedModeRow {
    ULONG Fourcc; // 0 for the reserved Format_0 Mode_7
    ULONG Width;
    ULONG Height;
    ULONG PacketFactor;
};
inline constexpr ULONG kFixedFormatCount = 3;
inline constexpr ULONG kModesPerFormat = 8;
extern const FixedModeRow FixedModeTable[kFixedFormatCount * kModesPerFormat];
inline const FixedModeRow& FixedModeOf(ULONG format, ULONG mode) {
    return FixedModeTable[kModesPerFormat * format + mode];
}

// "RGB4" is the RGB32 subtype; every other code its FOURCC subtype.
GUID SubtypeFromFourcc(ULONG fourcc);
// The subtype a range of this FOURCC is published with: RGB24 for "RGB3", otherwise as above.
GUID RangeSubtypeOf(ULONG fourcc);
// RGB24, RGB32 and RGB8 by name; any other subtype its first 32 bits.
ULONG FourccFromSubtype(const GUID& subtype);
// 16 for "Y16 " and "UYVY", 12 for "Y411", 24 for "RGB3" and "Y444", 8 for every other code.
ULONG BitsPerPixel(ULONG fourcc);
// An 8-bit raw Bayer code ("BY8 " or one of the four filter orders).
bool IsRawBayer(ULONG fourcc);
