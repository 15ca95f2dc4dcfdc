/*
 * Builds the catalogue entries for one Format_7 mode: a scalable range at full size, whose
 * interval limits come from a packet sweep, followed by fixed ranges at whichever candidate sizes
 * pass the filters. Each size is measured through Format7IntervalLimits. The mode keeps only one
 * sweep cache, so every measured size replaces the previous sweep, both on the camera and in the
 * cache. Every appended entry carries modeIndex so that later stages can find the mode it came
 * from.
 */
#include "driver_src/stream/format7_ranges.h"

#include "driver_src/device/pool_tags.h"
#include "driver_src/stream/data_range.h"
#include "driver_src/stream/format7_timing.h"
#include "driver_src/stream/video_format_tables.h"

namespace {

constexpr ULONG kSmallestScalableSize = 96;
constexpr ULONG kModeReachedByBinning[] = {1, 2};

// Rounds down to a multiple of unit: 643 with unit 8 gives 640.
ULONG RoundDownToUnit(ULONG value, ULONG unit) {
    return value - value % unit;
}

// The smallest size a scalable range offers: 96 where the unit divides it, else one unit; never
// more than the mode's maximum (a sensor smaller than 96 pixels offers its own size).
ULONG MinimumSize(ULONG unit, ULONG maximum) {
    // Unit 8 divides 96, so the result is 96; unit 10 does not, so it is 10; with a 64-pixel
    // maximum the result is 64.
    const ULONG minimum =
        unit < kSmallestScalableSize && kSmallestScalableSize % unit == 0 ? kSmallestScalableSize : unit;
    return minimum < maximum ? minimum : maximum;
}

// On binning-family cameras, modes 1 and 2 contribute no ranges, and AppendFormat7Ranges returns
// before the camera is touched.
bool ReachedThroughBinningOnly(const DeviceExtension* device, const ModeEntry& mode) {
    if (!(device->ModelFlags & kFamilyBinning))
        return false;
    for (ULONG binned : kModeReachedByBinning) {
        if (mode.Mode == binned)
            return true;
    }
    return false;
}

bool CandidateOffered(const ModeEntry& mode, const SizeCandidate* candidates, ULONG index, ULONG minWidth,
                      ULONG minHeight) {
    const SizeCandidate& c = candidates[index];
    // A size is dropped only when it is below 640 in width and below 480 in height, so 800x400
    // passes this test.
    if (c.Width < 640 && c.Height < 480)
        return false;
    if (c.Width > mode.MaxWidth || c.Height > mode.MaxHeight || c.Width < minWidth || c.Height < minHeight)
        return false;
    if (c.Width % mode.UnitWidth != 0 || c.Height % mode.UnitHeight != 0)
        return false;
    // Half and quarter sizes can coincide with the fixed candidates: a 4096x3072 sensor with unit
    // 8 halves to 2048x1536. A size already seen at a lower index is therefore not offered twice.
    for (ULONG earlier = 0; earlier < index; ++earlier) {
        if (candidates[earlier].Width == c.Width && candidates[earlier].Height == c.Height)
            return false;
    }
    return true;
}

NTSTATUS AppendRange(GrowableList<CatalogueEntry>* ranges, ULONG modeIndex, const KS_DATARANGE_VIDEO& range) {
    return AppendToList(*ranges, CatalogueEntry{modeIndex, range}, kTagCatalogue) ? STATUS_SUCCESS
                                                                                     : STATUS_INSUFFICIENT_RESOURCES;
}

} // namespace

void Format7SizeCandidates(const ModeEntry& mode, SizeCandidate candidates[kFormat7SizeCandidateCount]) {
    const ULONG w = mode.MaxWidth;
    const ULONG h = mode.MaxHeight;
    candidates[0] = {w, h};
    candidates[1] = {2048, 1536};
    candidates[2] = {1920, 1080};
    candidates[3] = {1600, 1200};
    candidates[4] = {RoundDownToUnit(w / 2, mode.UnitWidth), RoundDownToUnit(h / 2, mode.UnitHeight)};
    candidates[5] = {1280, 960};
    candidates[6] = {RoundDownToUnit(w / 4, mode.UnitWidth), RoundDownToUnit(h / 4, mode.UnitHeight)};
    candidates[7] = {640, 480};
}

NTSTATUS AppendFormat7Ranges(DeviceExtension* device, ULONG modeIndex, GrowableList<CatalogueEntry>* ranges) {
    ModeEntry& mode = device->ModeList.Items[modeIndex];
    if (ReachedThroughBinningOnly(device, mode))
        return STATUS_SUCCESS;
    const GUID subtype = RangeSubtypeOf(mode.Fourcc);
    const ULONG bitCount = BitsPerPixel(mode.Fourcc);
    const ULONG minWidth = MinimumSize(mode.UnitWidth, mode.MaxWidth);
    const ULONG minHeight = MinimumSize(mode.UnitHeight, mode.MaxHeight);

    // Intervals are never 0, so 0 left in place means the sweep found no usable packet size.
    LONGLONG shortest = 0;
    LONGLONG longest = 0;
    NTSTATUS status = Format7IntervalLimits(device, mode, mode.MaxWidth, mode.MaxHeight, &shortest, &longest);
    // A mode with no usable packet size returns STATUS_SUCCESS here, so it adds nothing and the
    // catalogue build goes on.
    if (!NT_SUCCESS(status) || shortest == 0)
        return status;
    alignas(8) KS_DATARANGE_VIDEO range;
    FillVideoDataRange(&range, subtype, mode.MaxWidth, mode.MaxHeight, bitCount, shortest, shortest, longest);
    range.ConfigCaps.MinOutputSize = {LONG(minWidth), LONG(minHeight)};
    range.ConfigCaps.MaxOutputSize = {LONG(mode.MaxWidth), LONG(mode.MaxHeight)};
    range.ConfigCaps.OutputGranularityX = LONG(mode.UnitWidth);
    range.ConfigCaps.OutputGranularityY = LONG(mode.UnitHeight);
    status = AppendRange(ranges, modeIndex, range);
    // When the unit equals the maximum in both dimensions, the mode has a single size, and the
    // scalable range already covers it.
    if (!NT_SUCCESS(status) || (mode.UnitWidth == mode.MaxWidth && mode.UnitHeight == mode.MaxHeight))
        return status;

    SizeCandidate candidates[kFormat7SizeCandidateCount];
    Format7SizeCandidates(mode, candidates);
    for (ULONG k = 0; k < kFormat7SizeCandidateCount; ++k) {
        if (!CandidateOffered(mode, candidates, k, minWidth, minHeight))
            continue;
        const SizeCandidate& size = candidates[k];
        // Reset, because Format7IntervalLimits leaves both values untouched when the sweep at this
        // size is empty; without the reset, the previous size's values would pass the check below.
        shortest = longest = 0;
        // Unlike the full-size measurement, a failure here only drops this candidate and does not
        // end the function.
        if (!NT_SUCCESS(Format7IntervalLimits(device, mode, size.Width, size.Height, &shortest, &longest)) ||
            shortest == 0)
            continue;
        FillVideoDataRange(&range, subtype, size.Width, size.Height, bitCount, shortest, shortest, longest);
        status = AppendRange(ranges, modeIndex, range);
        if (!NT_SUCCESS(status))
            return status;
    }
    return STATUS_SUCCESS;
}
