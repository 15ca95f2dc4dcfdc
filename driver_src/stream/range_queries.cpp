#include "driver_src/stream/range_queries.h"

#include "driver_src/stream/data_range.h"
#include "driver_src/stream/format7_timing.h"

namespace {

// Binned modes: 2x2 binning is mode 1, 4x4 binning mode 2.
ULONG BinnedModeFor(ULONG binning) {
    return binning == 2 ? 1 : binning == 4 ? 2 : 0;
}

NTSTATUS AnswerIntervals(ULONG count, ULONG capacity, const LONGLONG* intervals) {
    if (!intervals)
        return STATUS_BUFFER_OVERFLOW;
    return capacity < count ? STATUS_BUFFER_TOO_SMALL : STATUS_SUCCESS;
}

} // namespace

ULONG RangeToModeIndex(const DeviceExtension* device, ULONG rangeIndex, ULONG width, ULONG height, ULONG binning) {
    const ULONG own = device->Catalogue.Items[rangeIndex].ModeIndex;
    if (!(device->ModelFlags & kFamilyBinning) || !device->BinningCapable || binning <= 1)
        return own;
    const ModeEntry& source = device->ModeList.Items[own];
    const ULONG wanted = BinnedModeFor(binning);
    ULONG result = own;
    // Only a Format_7 mode of the same coding can stand in for the range's own mode.
    for (ULONG i = 0; i < device->ModeList.Count; ++i) {
        const ModeEntry& mode = device->ModeList.Items[i];
        if (IsFormat7(mode) && IsFormat7(source) && mode.Mode == wanted && mode.Fourcc == source.Fourcc &&
            mode.MaxWidth >= width && mode.MaxHeight >= height)
            result = i;
    }
    return result;
}

NTSTATUS GetFrameIntervalList(DeviceExtension* device, ULONG rangeIndex, ULONG width, ULONG height, ULONG capacity,
                              LONGLONG* intervals, ULONG* count) {
    if (rangeIndex >= device->Catalogue.Count)
        return STATUS_INVALID_PARAMETER;
    ModeEntry& mode = device->ModeList.Items[RangeToModeIndex(device, rangeIndex, width, height, 1)];
    if (IsFormat7(mode)) {
        // The size decides what the camera is programmed with; one the range does not offer is
        // refused before any register is touched.
        if (!RangeAcceptsSize(device->Catalogue.Items[rangeIndex].Range, width, height))
            return STATUS_INVALID_PARAMETER;
        NTSTATUS status = CopyFormat7Intervals(device, mode, width, height, capacity, intervals, count);
        return NT_SUCCESS(status) ? AnswerIntervals(*count, capacity, intervals) : status;
    }
    ULONG found = 0;
    while (found < 8 && mode.Intervals[found] != 0)
        ++found;
    *count = found;
    for (ULONG i = 0; intervals && i < found && found <= capacity; ++i)
        intervals[i] = mode.Intervals[i];
    return AnswerIntervals(found, capacity, intervals);
}
