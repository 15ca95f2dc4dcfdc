// Kernel Streaming's video records: the data range a capture pin publishes for each format, the
// concrete format a client opens the pin with, the data-intersection request, and the identifiers
// of the video major type, the video-info specifier and the RGB subtypes.
//
// The records keep the platform's byte layout. Everything is packed to four bytes, which is what
// gives the 1124-byte video info and the 1188- and 1332-byte palette records their sizes; the
// configuration capabilities spell out the four bytes natural alignment puts before their 64-bit
// intervals, so they keep their 128 bytes and can sit at any four-byte boundary.
#pragma once

#include <cstddef>

#include "platform/common/geometry.h"
#include "platform/streamclass/ks.h"

using REFERENCE_TIME = LONGLONG; // 100 ns units


#pragma pack(push, 4)

// What a video range can be cropped, scaled and timed to.
struct KS_VIDEO_STREAM_CONFIG_CAPS {
    GUID guid;
    ULONG VideoStandard;
    SIZE InputSize;
    SIZE MinCroppingSize;
    SIZE MaxCroppingSize;
    LONG CropGranularityX;
    LONG CropGranularityY;
    LONG CropAlignX;
    LONG CropAlignY;
    SIZE MinOutputSize;
    SIZE MaxOutputSize;
    LONG OutputGranularityX;
    LONG OutputGranularityY;
    LONG StretchTapsX;
    LONG StretchTapsY;
    LONG ShrinkTapsX;
    LONG ShrinkTapsY;
    ULONG AlignmentPadding;    // always 0
    LONGLONG MinFrameInterval; // 100 ns units
    LONGLONG MaxFrameInterval;
    LONG MinBitsPerSecond;
    LONG MaxBitsPerSecond;
};
static_assert(sizeof(KS_VIDEO_STREAM_CONFIG_CAPS) == 128);
static_assert(offsetof(KS_VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);

struct KS_BITMAPINFOHEADER {
    ULONG biSize;
    LONG biWidth;
    LONG biHeight; // positive: bottom-up rows
    USHORT biPlanes;
    USHORT biBitCount;
    ULONG biCompression; // 0 for RGB, otherwise the FOURCC
    ULONG biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    ULONG biClrUsed;
    ULONG biClrImportant;
};
static_assert(sizeof(KS_BITMAPINFOHEADER) == 40);

struct KS_VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    ULONG dwBitRate;
    ULONG dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    KS_BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(KS_VIDEOINFOHEADER) == 88);

// The video info header followed by its bit-mask and palette area.
struct KS_VIDEOINFO {
    RECT rcSource;
    RECT rcTarget;
    ULONG dwBitRate;
    ULONG dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    KS_BITMAPINFOHEADER bmiHeader;
    UCHAR BitMasksAndPalette[1036];
};
static_assert(sizeof(KS_VIDEOINFO) == 1124);

// A video data range as a pin publishes it.
struct KS_DATARANGE_VIDEO {
    KSDATARANGE DataRange;
    LONG bFixedSizeSamples;
    LONG bTemporalCompression;
    ULONG StreamDescriptionFlags;
    ULONG MemoryAllocationFlags;
    KS_VIDEO_STREAM_CONFIG_CAPS ConfigCaps;
    KS_VIDEOINFOHEADER VideoInfoHeader;
};
static_assert(sizeof(KS_DATARANGE_VIDEO) == 296);

struct KS_DATARANGE_VIDEO_PALETTE {
    KSDATARANGE DataRange;
    LONG bFixedSizeSamples;
    LONG bTemporalCompression;
    ULONG StreamDescriptionFlags;
    ULONG MemoryAllocationFlags;
    KS_VIDEO_STREAM_CONFIG_CAPS ConfigCaps;
    KS_VIDEOINFO VideoInfo;
};
static_assert(sizeof(KS_DATARANGE_VIDEO_PALETTE) == 1332);

// The format a pin is opened with.
struct KS_DATAFORMAT_VIDEOINFOHEADER {
    KSDATAFORMAT DataFormat;
    KS_VIDEOINFOHEADER VideoInfoHeader;
};
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER) == 152);

// The format a data intersection answers with.
struct KS_DATAFORMAT_VIDEOINFO_PALETTE {
    KSDATAFORMAT DataFormat;
    KS_VIDEOINFO VideoInfo;
};
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFO_PALETTE) == 1188);

#pragma pack(pop)

// Where each part of a video range sits; the offsets are part of the layout clients rely on.
static_assert(offsetof(KS_DATARANGE_VIDEO, ConfigCaps) == 80);
static_assert(offsetof(KS_DATARANGE_VIDEO, VideoInfoHeader) == 208);
static_assert(offsetof(KS_DATAFORMAT_VIDEOINFOHEADER, VideoInfoHeader) == 64);

// SRB_GET_DATA_INTERSECTION's request: the client's data range (FormatSize bytes long) and the
// buffer the chosen format is written to.
// The record that follows each KSSTREAM_HEADER of a video capture pin.
struct KS_FRAME_INFO {
    ULONG ExtendedHeaderSize; // bytes of this record, as the client set it
    ULONG dwFrameFlags;
    LONGLONG PictureNumber;
    LONGLONG DropCount;
    HANDLE hDirectDraw;
    HANDLE hSurfaceHandle;
    RECT DirectDrawRect;
    ULONG Reserved1;
    ULONG Reserved2;
    ULONG Reserved3;
    ULONG Reserved4;
};
static_assert(sizeof(KS_FRAME_INFO) == 72);

struct STREAM_DATA_INTERSECT_INFO {
    ULONG StreamNumber;
    KSDATARANGE* DataRange;
    PVOID DataFormatBuffer;
    ULONG SizeOfDataFormatBuffer;
};

// A FOURCC: four characters, the first in the lowest byte.
inline constexpr ULONG MakeFourcc(const char (&text)[5]) {
    return ULONG(UCHAR(text[0])) | ULONG(UCHAR(text[1])) << 8 | ULONG(UCHAR(text[2])) << 16 |
           ULONG(UCHAR(text[3])) << 24;
}

// The subtype of a FOURCC format: {fourcc-0000-0010-8000-00AA00389B71}.
inline constexpr GUID FourccSubtype(ULONG fourcc) {
    return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

// Identifiers of this platform. The values are this stand-in's own; only their identity matters.
inline constexpr GUID KSDATAFORMAT_TYPE_VIDEO{
    0x5D2C1A20, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x20}};
inline constexpr GUID KSDATAFORMAT_SPECIFIER_VIDEOINFO{
    0x5D2C1A21, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x21}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_RGB8{
    0x5D2C1A22, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x22}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_RGB24{
    0x5D2C1A23, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x23}};
inline constexpr GUID KSDATAFORMAT_SUBTYPE_RGB32{
    0x5D2C1A24, 0x7E43, 0x4B1A, {0x9C, 0x21, 0x3A, 0x55, 0x0E, 0x61, 0x10, 0x24}};
