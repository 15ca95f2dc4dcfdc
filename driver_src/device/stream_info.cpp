/*
 * Answers the stream class's request for stream information by filling the caller's descriptor for
 * a single output capture pin. The device-wide property sets and the published format ranges are
 * read from the device extension as they are at the time of the call. The pin's own property sets
 * and the filter topology come from the constant tables here. Every field not assigned below stays
 * zero from the memset.
 */
#include <cstring>

#include "driver_src/device/adapter.h"
#include "driver_src/device/device_extension.h"

namespace {

// Filter topology: a video capture device, no nodes.
const GUID kCategories[] = {KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE};
const KSTOPOLOGY kTopology = {
    .CategoriesCount = 2,
    .Categories = kCategories,
};

// Properties of the capture pin, answered through its control handler.
const KSPROPERTY_ITEM kConnectionItems[] = {{
    .PropertyId = KSPROPERTY_CONNECTION_ALLOCATORFRAMING,
    .GetSupported = TRUE,
    .MinProperty = 24, // KSPROPERTY
    .MinData = 24,     // KSALLOCATOR_FRAMING
    .SetSupported = FALSE,
    .SerializedSize = 4,
}};
const KSPROPERTY_ITEM kDroppedFramesItems[] = {{
    .PropertyId = KSPROPERTY_DROPPEDFRAMES_CURRENT,
    .GetSupported = TRUE,
    .MinProperty = 48, // KSPROPERTY_DROPPEDFRAMES_CURRENT_S
    .MinData = 48,
    .SetSupported = FALSE,
    .SerializedSize = 0,
}};
// Each entry gives the set, its item count and its items, then no fast I/O handlers.
const KSPROPERTY_SET kStreamPropertySets[] = {
    {&KSPROPSETID_Connection, 1, kConnectionItems, 0, nullptr},
    {&PROPSETID_VIDCAP_DROPPEDFRAMES, 1, kDroppedFramesItems, 0, nullptr},
};

} // namespace

void GetStreamInfo(PHW_STREAM_REQUEST_BLOCK srb) {
    auto* device = static_cast<DeviceExtension*>(srb->HwDeviceExtension);
    HW_STREAM_DESCRIPTOR* descriptor = srb->CommandData.StreamBuffer;
    std::memset(descriptor, 0, sizeof(*descriptor));

    HW_STREAM_HEADER& header = descriptor->StreamHeader;
    header.NumberOfStreams = 1;
    header.SizeOfHwStreamInformation = sizeof(HW_STREAM_INFORMATION);
    header.NumDevPropArrayEntries = device->PropertySetCount;
    header.DevicePropertiesArray = device->PropertySets;
    header.Topology = &kTopology;

    HW_STREAM_INFORMATION& stream = descriptor->StreamInfo;
    // Only one pin instance can be open at a time.
    stream.NumberOfPossibleInstances = 1;
    stream.DataFlow = KSPIN_DATAFLOW_OUT;
    stream.DataAccessible = TRUE;
    stream.NumberOfFormatArrayEntries = device->PublishedRangeCount;
    stream.StreamFormatsArray = device->PublishedRanges;
    // Taken from the table's size, so a set added to kStreamPropertySets is counted without
    // another change.
    stream.NumStreamPropArrayEntries = sizeof(kStreamPropertySets) / sizeof(kStreamPropertySets[0]);
    stream.StreamPropertiesArray = kStreamPropertySets;
    stream.Category = &PINNAME_VIDEO_CAPTURE;
    stream.Name = &PINNAME_VIDEO_CAPTURE;
    stream.BridgeStream = FALSE;
    srb->Status = STATUS_SUCCESS;
}
