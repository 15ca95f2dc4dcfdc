#include "driver_src/stream/format_negotiation.h"

#include <cstdlib>
#include <cstring>

#include "driver_src/stream/data_range.h"
#include "driver_src/stream/format7_timing.h"
#include "driver_src/stream/range_queries.h"

namespace {

constexpr ULONG kHeaderBeforeBitmap = offsetof(KS_VIDEOINFOHEADER, bmiHeader);    // 48
constexpr ULONG kVideoInfoOffset = offsetof(KS_DATARANGE_VIDEO, VideoInfoHeader); // 208
constexpr ULONG kIntersectionSize = sizeof(KS_DATAFORMAT_VIDEOINFO_PALETTE);      // 1188

// The bytes a frame of this header holds (bottom-up or top-down alike), wrapping like the 32-bit
// product it stands for.
ULONG ImageBytes(const KS_BITMAPINFOHEADER& bitmap) {
    const LONGLONG product = LONGLONG(bitmap.biBitCount) * bitmap.biWidth * std::llabs(bitmap.biHeight);
    return ULONG(product / 8);
}

bool SameFormatKind(const KSDATAFORMAT& a, const KSDATAFORMAT& b) {
    return a.MajorFormat == b.MajorFormat && a.SubFormat == b.SubFormat && a.Specifier == b.Specifier;
}

// Only a picture with rows and columns can be sized, bought bandwidth for and received: an empty
// one would wrap every size derived from it. A negative height names a top-down picture of that
// many rows, which the intersection answers and the open never matches.
bool HasRowsAndColumns(const KS_BITMAPINFOHEADER& bitmap) {
    return bitmap.biWidth > 0 && bitmap.biHeight != 0;
}

// A catalogue range and a client's range describe the same format.
bool RangesMatch(const KS_DATARANGE_VIDEO& ours, const KS_DATARANGE_VIDEO& client) {
    return SameFormatKind(ours.DataRange, client.DataRange) &&
           ours.bFixedSizeSamples == client.bFixedSizeSamples &&
           ours.bTemporalCompression == client.bTemporalCompression &&
           ours.StreamDescriptionFlags == client.StreamDescriptionFlags &&
           ours.MemoryAllocationFlags == client.MemoryAllocationFlags &&
           std::memcmp(&ours.ConfigCaps, &client.ConfigCaps, sizeof(ours.ConfigCaps)) == 0 &&
           CheckVideoInfoHeader(client.VideoInfoHeader, ours);
}

// The client's range holds a whole video info header of its own stated size.
bool ClientHeaderWellFormed(const KS_DATARANGE_VIDEO& client) {
    const ULONGLONG biSize = client.VideoInfoHeader.bmiHeader.biSize;
    return biSize >= sizeof(KS_BITMAPINFOHEADER) &&
           biSize + kHeaderBeforeBitmap <= ULONGLONG(client.DataRange.FormatSize) - kVideoInfoOffset;
}

bool FindClientRange(const DeviceExtension* device, const KS_DATARANGE_VIDEO& client, ULONG* index) {
    for (ULONG i = 0; i < device->Catalogue.Count; ++i) {
        if (RangesMatch(device->Catalogue.Items[i].Range, client)) {
            *index = i;
            return true;
        }
    }
    return false;
}

// The client's frame interval, brought within what the camera does: for Format_7 the probed limits
// at the requested size (kept as asked when the camera cannot be probed now), for the fixed formats
// the range's own interval when the request lies outside the range.
REFERENCE_TIME AdjustedInterval(DeviceExtension* device, ULONG index, const KS_VIDEOINFOHEADER& request) {
    const CatalogueEntry& entry = device->Catalogue.Items[index];
    const REFERENCE_TIME asked = request.AvgTimePerFrame;
    if (!IsFormat7(device->ModeList.Items[entry.ModeIndex])) {
        const KS_VIDEO_STREAM_CONFIG_CAPS& caps = entry.Range.ConfigCaps;
        return asked >= caps.MinFrameInterval && asked <= caps.MaxFrameInterval
                   ? asked
                   : entry.Range.VideoInfoHeader.AvgTimePerFrame;
    }
    const ULONG width = ULONG(request.bmiHeader.biWidth);
    const ULONG height = ULONG(std::llabs(request.bmiHeader.biHeight));
    ModeEntry& mode =
        device->ModeList.Items[RangeToModeIndex(device, index, width, height, device->BinningFactor)];
    LONGLONG longest = 0;
    LONGLONG shortest = 0;
    if (!NT_SUCCESS(ProbeFormat7Limits(device, mode, width, height, &longest, &shortest)))
        return asked;
    REFERENCE_TIME adjusted = asked < shortest ? shortest : asked;
    return adjusted > longest ? longest : adjusted;
}

void WriteIntersection(DeviceExtension* device, ULONG index, const KS_DATARANGE_VIDEO& client, PVOID buffer) {
    auto* result = static_cast<KS_DATAFORMAT_VIDEOINFO_PALETTE*>(buffer);
    std::memset(result, 0, kIntersectionSize);
    std::memcpy(&result->DataFormat, &client.DataRange, sizeof(KSDATAFORMAT));
    std::memcpy(&result->VideoInfo, &client.VideoInfoHeader,
                client.VideoInfoHeader.bmiHeader.biSize + kHeaderBeforeBitmap);
    KS_VIDEOINFO& info = result->VideoInfo;
    info.bmiHeader.biSizeImage = ImageBytes(info.bmiHeader);
    result->DataFormat.SampleSize = info.bmiHeader.biSizeImage;
    info.AvgTimePerFrame = AdjustedInterval(device, index, client.VideoInfoHeader);
    result->DataFormat.FormatSize = kIntersectionSize;
}

} // namespace

bool CheckVideoInfoHeader(const KS_VIDEOINFOHEADER& header, const KS_DATARANGE_VIDEO& range) {
    const KS_BITMAPINFOHEADER& ours = range.VideoInfoHeader.bmiHeader;
    return header.bmiHeader.biCompression == ours.biCompression &&
           header.bmiHeader.biBitCount == ours.biBitCount &&
           RangeAcceptsSize(range, header.bmiHeader.biWidth, std::llabs(header.bmiHeader.biHeight)) &&
           std::memcmp(&header.rcSource, &header.rcTarget, sizeof(RECT)) == 0;
}

void HandleDataIntersection(PHW_STREAM_REQUEST_BLOCK srb) {
    auto* device = static_cast<DeviceExtension*>(srb->HwDeviceExtension);
    const auto* info = static_cast<const STREAM_DATA_INTERSECT_INFO*>(srb->CommandData.IntersectInfo);
    srb->Status = STATUS_SUCCESS;
    if (info->StreamNumber != 0) {
        srb->Status = STATUS_NOT_IMPLEMENTED;
        return;
    }
    // A range too short to be a video range, or whose header does not fit in it, matches nothing.
    const KSDATARANGE* range = info->DataRange;
    const auto* client = reinterpret_cast<const KS_DATARANGE_VIDEO*>(range);
    ULONG index = 0;
    if (range->FormatSize < sizeof(KS_DATARANGE_VIDEO) || !ClientHeaderWellFormed(*client) ||
        !FindClientRange(device, *client, &index)) {
        srb->Status = STATUS_NO_MATCH;
        return;
    }
    // A header larger than the answer can carry cannot be answered; a picture without rows or
    // columns cannot be streamed.
    if (client->VideoInfoHeader.bmiHeader.biSize + kHeaderBeforeBitmap > sizeof(KS_VIDEOINFO) ||
        !HasRowsAndColumns(client->VideoInfoHeader.bmiHeader)) {
        srb->Status = STATUS_INVALID_PARAMETER;
        return;
    }
    if (info->SizeOfDataFormatBuffer == 0) {
        srb->Status = STATUS_BUFFER_OVERFLOW;
        srb->ActualBytesTransferred = kIntersectionSize;
        return;
    }
    if (info->SizeOfDataFormatBuffer < kIntersectionSize) {
        srb->Status = STATUS_BUFFER_TOO_SMALL;
        return;
    }
    WriteIntersection(device, index, *client, info->DataFormatBuffer);
    srb->ActualBytesTransferred = kIntersectionSize;
}

bool MatchOpenFormat(const DeviceExtension* device, const KSDATAFORMAT* format, ULONG* rangeIndex) {
    if (format->FormatSize < sizeof(KS_DATAFORMAT_VIDEOINFOHEADER))
        return false;
    const KS_VIDEOINFOHEADER& header =
        reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format)->VideoInfoHeader;
    const KS_BITMAPINFOHEADER& bitmap = header.bmiHeader;
    // The streaming path sizes everything from these two as unsigned numbers.
    if (bitmap.biWidth <= 0 || bitmap.biHeight <= 0)
        return false;
    const ULONG needed = ULONG(LONG(LONGLONG(bitmap.biBitCount) * bitmap.biHeight * bitmap.biWidth / 8));
    for (ULONG i = 0; i < device->Catalogue.Count; ++i) {
        const KS_DATARANGE_VIDEO& range = device->Catalogue.Items[i].Range;
        if (SameFormatKind(range.DataRange, *format) && CheckVideoInfoHeader(header, range) &&
            bitmap.biSizeImage >= needed) {
            *rangeIndex = i;
            return true;
        }
    }
    return false;
}
