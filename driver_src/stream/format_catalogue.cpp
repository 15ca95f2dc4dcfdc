/*
 * Builds the device's format catalogue. It discovers the camera's modes, marks the camera as
 * colour or not, collects the ranges each mode provides, and expands them into the pin's offers in
 * device->Catalogue. It then publishes a separately allocated copy of each offer. The colour test
 * runs between discovery and range collection because both the fixed-mode Bayer range and the
 * Format_7 offers read kFlagColour. Collecting Format_7 ranges reprograms the camera, and any
 * failure frees everything through FreeFormatCatalogue.
 */
#include "driver_src/stream/format_catalogue.h"

#include <cstring>

#include "driver_src/device/pool_tags.h"
#include "driver_src/stream/data_range.h"
#include "driver_src/stream/format7_ranges.h"
#include "driver_src/stream/mode_discovery.h"
#include "driver_src/stream/video_format_tables.h"

namespace {

constexpr ULONG kFifteenFpsBit = 1u << 28; // rate code 3
// 10,000,000 / 15, truncated.
constexpr LONGLONG kFifteenFpsInterval = 666666;

// The FOURCC a camera mode sends.
ULONG CameraFourccOf(const ModeEntry& mode) {
    return IsFormat7(mode) ? mode.Fourcc : FixedModeOf(mode.Format, mode.Mode).Fourcc;
}

bool IsColourFourcc(ULONG code) {
    return code == fourcc::Y444 || code == fourcc::UYVY || code == fourcc::Y411 || IsRawBayer(code);
}

// The camera is colour when any of its modes sends colour.
void RunColourTest(DeviceExtension* device) {
    for (ULONG i = 0; i < device->ModeList.Count; ++i) {
        if (IsColourFourcc(CameraFourccOf(device->ModeList.Items[i]))) {
            // The flag is only ever set here, never cleared.
            device->ModelFlags |= kFlagColour;
            return;
        }
    }
}

bool IsColourCamera(const DeviceExtension* device) {
    return (device->ModelFlags & kFlagColour) != 0;
}

NTSTATUS Append(GrowableList<CatalogueEntry>* list, ULONG modeIndex, const KS_DATARANGE_VIDEO& range) {
    return AppendToList(*list, CatalogueEntry{modeIndex, range}, kTagCatalogue) ? STATUS_SUCCESS
                                                                                   : STATUS_INSUFFICIENT_RESOURCES;
}

// One range for a mode of Formats 0 to 2, and on colour cameras of the maker's families a raw
// Bayer range beside each 8-bit monochrome one.
NTSTATUS AppendFixedRanges(DeviceExtension* device, ULONG modeIndex, GrowableList<CatalogueEntry>* list) {
    const ModeEntry& mode = device->ModeList.Items[modeIndex];
    const FixedModeRow& row = FixedModeOf(mode.Format, mode.Mode);
    // Intervals[0] is taken as the longest interval, and the shortest is the last nonzero entry,
    // so zero entries are skipped wherever they appear.
    const LONGLONG longest = mode.Intervals[0];
    LONGLONG shortest = longest;
    for (LONGLONG interval : mode.Intervals) {
        if (interval != 0)
            shortest = interval;
    }
    // The default interval is the 15 fps one when the mode supports rate code 3, otherwise the
    // shortest interval.
    const LONGLONG average = (mode.RateBits & kFifteenFpsBit) ? kFifteenFpsInterval : shortest;
    alignas(8) KS_DATARANGE_VIDEO range;
    FillVideoDataRange(&range, RangeSubtypeOf(row.Fourcc), row.Width, row.Height, BitsPerPixel(row.Fourcc), average,
                       shortest, longest);
    NTSTATUS status = Append(list, modeIndex, range);
    // The BY8 range reuses the same size and intervals at 8 bits per pixel and follows its Y800
    // range under the same mode index.
    if (NT_SUCCESS(status) && IsMakerFamily(device) && row.Fourcc == fourcc::Y800 && IsColourCamera(device)) {
        FillVideoDataRange(&range, SubtypeFromFourcc(fourcc::BY8), row.Width, row.Height, 8, average, shortest,
                           longest);
        status = Append(list, modeIndex, range);
    }
    return status;
}

NTSTATUS CollectCameraRanges(DeviceExtension* device, GrowableList<CatalogueEntry>* list) {
    for (ULONG i = 0; i < device->ModeList.Count; ++i) {
        // Modes are visited in ModeList order, and the first failure stops collection;
        // BuildCatalogue frees whatever was already collected.
        const NTSTATUS status = IsFormat7(device->ModeList.Items[i]) ? AppendFormat7Ranges(device, i, list)
                                                                     : AppendFixedRanges(device, i, list);
        if (!NT_SUCCESS(status))
            return status;
    }
    return STATUS_SUCCESS;
}

NTSTATUS AppendDerived(DeviceExtension* device, const CatalogueEntry& source, const GUID& subtype, ULONG bitCount) {
    alignas(8) KS_DATARANGE_VIDEO range;
    // The derived offer keeps the source's mode index, so choosing it selects the same camera
    // mode.
    DeriveDataRange(&range, source.Range, subtype, bitCount);
    return Append(&device->Catalogue, source.ModeIndex, range);
}

// What the pin offers of one camera range: a Format_7 Bayer range as RGB32 and RGB24 only (the
// conversion demosaics it), a Format_7 monochrome range on a monochrome camera as RGB24 and itself,
// anything else as it is.
NTSTATUS OfferCameraRange(DeviceExtension* device, const CatalogueEntry& entry) {
    const ModeEntry& mode = device->ModeList.Items[entry.ModeIndex];
    // Fixed-format ranges are offered unchanged, including the BY8 range that AppendFixedRanges
    // adds.
    if (!IsFormat7(mode))
        return Append(&device->Catalogue, entry.ModeIndex, entry.Range);
    // The raw Bayer range itself is not offered.
    if (IsRawBayer(FourccFromSubtype(entry.Range.DataRange.SubFormat))) {
        NTSTATUS status = AppendDerived(device, entry, KSDATAFORMAT_SUBTYPE_RGB32, 32);
        return NT_SUCCESS(status) ? AppendDerived(device, entry, KSDATAFORMAT_SUBTYPE_RGB24, 24) : status;
    }
    // On a monochrome camera, the RGB24 offer is placed before the Y800 one.
    if (!IsColourCamera(device) && mode.Fourcc == fourcc::Y800) {
        NTSTATUS status = AppendDerived(device, entry, KSDATAFORMAT_SUBTYPE_RGB24, 24);
        if (!NT_SUCCESS(status))
            return status;
    }
    return Append(&device->Catalogue, entry.ModeIndex, entry.Range);
}

void FreePublishedRanges(DeviceExtension* device) {
    if (!device->PublishedRanges)
        return;
    for (ULONG i = 0; i < device->PublishedRangeCount; ++i) {
        if (device->PublishedRanges[i])
            ExFreePoolWithTag(device->PublishedRanges[i], kTagPublished);
    }
    ExFreePoolWithTag(device->PublishedRanges, kTagPublished);
    device->PublishedRanges = nullptr;
    device->PublishedRangeCount = 0;
}

// Every catalogue range in a zeroed 1332-byte block (the palette area stays empty).
NTSTATUS PublishRanges(DeviceExtension* device) {
    FreePublishedRanges(device);
    const ULONG count = device->Catalogue.Count;
    if (count == 0)
        return STATUS_SUCCESS;
    // The pointer array is zeroed and stored in the device before any block is allocated. If an
    // allocation fails midway, FreePublishedRanges can still free what exists by skipping the null
    // entries.
    auto** blocks = static_cast<KSDATAFORMAT**>(ExAllocatePoolWithTag(PagedPool, sizeof(KSDATAFORMAT*) * count, kTagPublished));
    if (!blocks)
        return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(blocks, 0, sizeof(KSDATAFORMAT*) * count);
    device->PublishedRanges = blocks;
    device->PublishedRangeCount = count;
    for (ULONG i = 0; i < count; ++i) {
        auto* block = static_cast<KS_DATARANGE_VIDEO_PALETTE*>(
            ExAllocatePoolWithTag(PagedPool, sizeof(KS_DATARANGE_VIDEO_PALETTE), kTagPublished));
        if (!block)
            return STATUS_INSUFFICIENT_RESOURCES;
        std::memset(block, 0, sizeof(*block));
        // Only the KS_DATARANGE_VIDEO part is copied; FormatSize then reports the larger palette
        // size.
        std::memcpy(block, &device->Catalogue.Items[i].Range, sizeof(KS_DATARANGE_VIDEO));
        block->DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO_PALETTE);
        blocks[i] = &block->DataRange;
    }
    return STATUS_SUCCESS;
}

NTSTATUS DiscoverModes(DeviceExtension* device) {
    NTSTATUS status = DiscoverFormat7Modes(device);
    // Fixed Formats 0 to 2 are discovered only on cameras without Format_7.
    if (NT_SUCCESS(status) && !device->HasFormat7)
        status = DiscoverFixedModes(device);
    return status;
}

NTSTATUS BuildCatalogue(DeviceExtension* device) {
    GrowableList<CatalogueEntry> cameraRanges{};
    NTSTATUS status = CollectCameraRanges(device, &cameraRanges);
    for (ULONG i = 0; NT_SUCCESS(status) && i < cameraRanges.Count; ++i)
        status = OfferCameraRange(device, cameraRanges.Items[i]);
    // The temporary list is freed whether or not the offers succeeded, because Catalogue holds its
    // own copies of every offer.
    FreeList(cameraRanges, kTagCatalogue);
    return status;
}

} // namespace

NTSTATUS BuildFormatCatalogue(DeviceExtension* device) {
    NTSTATUS status = DiscoverModes(device);
    if (NT_SUCCESS(status)) {
        RunColourTest(device);
        status = BuildCatalogue(device);
    }
    if (NT_SUCCESS(status))
        status = PublishRanges(device);
    // A failure at any stage tears down partial results, including the published blocks and the
    // mode caches.
    if (!NT_SUCCESS(status))
        FreeFormatCatalogue(device);
    return status;
}

void FreeFormatCatalogue(DeviceExtension* device) {
    FreePublishedRanges(device);
    FreeList(device->Catalogue, kTagCatalogue);
    // The mode caches are freed before ModeList because they live inside its entries.
    for (ULONG i = 0; i < device->ModeList.Count; ++i) {
        ModeEntry& mode = device->ModeList.Items[i];
        FreeList(mode.SweepCache, kTagSweep);
        FreeList(mode.IntervalProbeCache, kTagProbeCache);
    }
    FreeList(device->ModeList, kTagModeList);
}
