// Questions asked of a published range once the catalogue stands: which camera mode delivers it at
// a size, and which frame intervals it offers there.
#pragma once

#include "driver_src/device/device_extension.h"

// The mode a range is delivered from at width x height: the range's own mode, or with a binning
// factor of 2 or 4 on a binning camera the binned mode of the same coding that holds the size.
ULONG RangeToModeIndex(const DeviceExtension* device, ULONG rangeIndex, ULONG width, ULONG height, ULONG binning);

// The frame intervals a range offers at width x height (Format_7: as the packet-size sweep finds
// them, ascending; Formats 0 to 2: the mode's rates, slowest first). `count` always receives their
// number; without `intervals` the answer is STATUS_BUFFER_OVERFLOW, with too small a `capacity`
// STATUS_BUFFER_TOO_SMALL. A size the range does not offer: STATUS_INVALID_PARAMETER.
NTSTATUS GetFrameIntervalList(DeviceExtension* device, ULONG rangeIndex, ULONG width, ULONG height, ULONG capacity,
                              LONGLONG* intervals, ULONG* count);
