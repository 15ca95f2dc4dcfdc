/*
 * Holds the data behind the IIDC frame-rate codes and the fixed modes of Formats 0 to 2, and the
 * mapping between FOURCC codes and Kernel Streaming subtypes. Rows are found as 8 x format + mode
 * through FixedModeOf. The conversions let a published RGB code survive a round trip: RGB3 through
 * RGB24 and RGB4 through RGB32.
 */
#include "driver_src/stream/video_format_tables.h"

// Each interval is half the one before, truncated; code 4 (333333) is 30 frames a second.
const LONGLONG FrameIntervalTable[kFrameRateCodeCount] = {5333333, 2666666, 1333333, 666666,
                                                          333333,  166666,  83333,   41666};

// The reserved Format_0 row has a factor of 0, so its packet size comes out as 0 and stream
// parameter computation refuses it.
const FixedModeRow FixedModeTable[kFixedFormatCount * kModesPerFormat] = {
    // Format_0
    {fourcc::Y444, 160, 120, 375},
    {fourcc::UYVY, 320, 240, 1000},
    {fourcc::Y411, 640, 480, 3000},
    {fourcc::UYVY, 640, 480, 4000},
    {fourcc::RGB3, 640, 480, 6000},
    {fourcc::Y800, 640, 480, 2000},
    {fourcc::Y16, 640, 480, 4000},
    {0, 0, 0, 0}, // reserved
    // Format_1
    {fourcc::UYVY, 800, 600, 6250},
    {fourcc::RGB3, 800, 600, 9375},
    {fourcc::Y800, 800, 600, 3125},
    {fourcc::UYVY, 1024, 768, 9600},
    {fourcc::RGB3, 1024, 768, 14400},
    {fourcc::Y800, 1024, 768, 4800},
    {fourcc::Y16, 800, 600, 6250},
    {fourcc::Y16, 1024, 768, 9600},
    // Format_2
    {fourcc::UYVY, 1280, 960, 16000},
    {fourcc::RGB3, 1280, 960, 24000},
    {fourcc::Y800, 1280, 960, 8000},
    {fourcc::UYVY, 1600, 1200, 25000},
    {fourcc::RGB3, 1600, 1200, 37500},
    {fourcc::Y800, 1600, 1200, 12500},
    {fourcc::Y16, 1280, 960, 16000},
    {fourcc::Y16, 1600, 1200, 25000},
};

GUID SubtypeFromFourcc(ULONG code) {
    return code == fourcc::RGB4 ? KSDATAFORMAT_SUBTYPE_RGB32 : FourccSubtype(code);
}

GUID RangeSubtypeOf(ULONG code) {
    return code == fourcc::RGB3 ? KSDATAFORMAT_SUBTYPE_RGB24 : SubtypeFromFourcc(code);
}

ULONG FourccFromSubtype(const GUID& subtype) {
    if (subtype == KSDATAFORMAT_SUBTYPE_RGB24)
        return fourcc::RGB3;
    if (subtype == KSDATAFORMAT_SUBTYPE_RGB32)
        return fourcc::RGB4;
    if (subtype == KSDATAFORMAT_SUBTYPE_RGB8)
        return fourcc::RGB1;
    // Other subtypes are FOURCC subtypes, whose first 32 bits hold the code itself.
    return subtype.Data1;
}

ULONG BitsPerPixel(ULONG code) {
    switch (code) {
    case fourcc::Y16:
    case fourcc::UYVY:
        return 16;
    case fourcc::Y411:
        // Y411 at width 640 gives 640 x 12 / 8 = 960 bytes a line.
        return 12;
    case fourcc::RGB3:
    case fourcc::RGB8:
    case fourcc::Y444:
        return 24;
    default:
        return 8;
    }
}

bool IsRawBayer(ULONG code) {
    return code == fourcc::BY8 || code == fourcc::BA81 || code == fourcc::RGGB || code == fourcc::GRBG ||
           code == fourcc::GBRG;
}
