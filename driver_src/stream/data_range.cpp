#include "driver_src/stream/data_range.h"

#include <cstring>

namespace {

// Frames per second times 1000 (30 for a range without an interval).
ULONGLONG RateFactor(LONGLONG interval) {
    return interval > 0 ? ULONGLONG(10000000000LL / interval) : 30;
}

ULONG SaturateTo32(ULONGLONG value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : ULONG(value);
}

ULONG BitsPerSecond(ULONGLONG bitsPerFrame, LONGLONG interval) {
    const ULONGLONG factor = RateFactor(interval);
    if (bitsPerFrame != 0 && factor > ~0ull / bitsPerFrame)
        return 0xFFFFFFFFu; // a camera-reported interval so short the product leaves 64 bits
    return SaturateTo32(bitsPerFrame * factor / 1000);
}

} // namespace

void FillVideoDataRange(KS_DATARANGE_VIDEO* range, const GUID& subtype, ULONG width, ULONG height, ULONG bitCount,
                        LONGLONG averageInterval, LONGLONG shortestInterval, LONGLONG longestInterval) {
    std::memset(range, 0, sizeof(*range));
    const ULONGLONG bitsPerFrame = ULONGLONG(width) * height * bitCount;
    const ULONG sampleSize = ULONG(width * height * bitCount) >> 3;
    const SIZE size{LONG(width), LONG(height)};

    range->DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO);
    range->DataRange.SampleSize = sampleSize;
    range->DataRange.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
    range->DataRange.SubFormat = subtype;
    range->DataRange.Specifier = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
    range->bFixedSizeSamples = 1;
    range->bTemporalCompression = 1;

    KS_VIDEO_STREAM_CONFIG_CAPS& caps = range->ConfigCaps;
    caps.guid = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
    caps.InputSize = caps.MinCroppingSize = caps.MaxCroppingSize = size;
    caps.MinOutputSize = caps.MaxOutputSize = size;
    caps.CropGranularityX = caps.CropGranularityY = 1;
    caps.CropAlignX = caps.CropAlignY = 1;
    caps.OutputGranularityX = caps.OutputGranularityY = 1;
    caps.MinFrameInterval = shortestInterval;
    caps.MaxFrameInterval = longestInterval;
    caps.MinBitsPerSecond = LONG(BitsPerSecond(bitsPerFrame, longestInterval));
    caps.MaxBitsPerSecond = LONG(BitsPerSecond(bitsPerFrame, shortestInterval));

    KS_VIDEOINFOHEADER& header = range->VideoInfoHeader;
    header.dwBitRate = BitsPerSecond(ULONGLONG(sampleSize) * 8, averageInterval);
    header.AvgTimePerFrame = averageInterval;
    KS_BITMAPINFOHEADER& bitmap = header.bmiHeader;
    bitmap.biSize = sizeof(KS_BITMAPINFOHEADER);
    bitmap.biWidth = LONG(width);
    bitmap.biHeight = LONG(height);
    bitmap.biPlanes = 1;
    bitmap.biBitCount = USHORT(bitCount);
    const bool rgb = subtype == KSDATAFORMAT_SUBTYPE_RGB24 || subtype == KSDATAFORMAT_SUBTYPE_RGB32;
    bitmap.biCompression = rgb ? 0 : subtype.Data1;
    bitmap.biSizeImage = sampleSize;
}

void DeriveDataRange(KS_DATARANGE_VIDEO* range, const KS_DATARANGE_VIDEO& source, const GUID& subtype,
                     ULONG bitCount) {
    const KS_VIDEO_STREAM_CONFIG_CAPS& caps = source.ConfigCaps;
    FillVideoDataRange(range, subtype, ULONG(caps.MaxOutputSize.cx), ULONG(caps.MaxOutputSize.cy), bitCount,
                       source.VideoInfoHeader.AvgTimePerFrame, caps.MinFrameInterval, caps.MaxFrameInterval);
    range->ConfigCaps.MinOutputSize = caps.MinOutputSize;
    range->ConfigCaps.MaxOutputSize = caps.MaxOutputSize;
    range->ConfigCaps.OutputGranularityX = caps.OutputGranularityX;
    range->ConfigCaps.OutputGranularityY = caps.OutputGranularityY;
}

namespace {
bool AxisAccepts(LONGLONG value, LONG minimum, LONG maximum, LONG granularity) {
    if (value < minimum || value > maximum)
        return false;
    if (granularity <= 0)
        return value == minimum;
    return ULONGLONG(value - minimum) % ULONG(granularity) == 0;
}
} // namespace

bool RangeAcceptsSize(const KS_DATARANGE_VIDEO& range, LONGLONG width, LONGLONG height) {
    const KS_VIDEO_STREAM_CONFIG_CAPS& caps = range.ConfigCaps;
    return AxisAccepts(width, caps.MinOutputSize.cx, caps.MaxOutputSize.cx, caps.OutputGranularityX) &&
           AxisAccepts(height, caps.MinOutputSize.cy, caps.MaxOutputSize.cy, caps.OutputGranularityY);
}
