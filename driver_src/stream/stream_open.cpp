#include "driver_src/stream/stream_open.h"

#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"

void OpenStream(PHW_STREAM_REQUEST_BLOCK srb) {
    // The capture pin cannot be opened until the format catalogue and isochronous reception
    // exist; until then it refuses plainly.
    srb->Status = STATUS_NOT_IMPLEMENTED;
}

void CloseStream(PHW_STREAM_REQUEST_BLOCK srb) {
    auto* device = static_cast<DeviceExtension*>(srb->HwDeviceExtension);
    srb->Status = STATUS_SUCCESS;
    // No pin can be open yet (opening is refused), so closing has nothing to release; it only
    // answers the request through the path its kind expects.
    AcquireMutex(&device->DeviceMutex);
    const bool streamRequest = device->OpenStream == nullptr && (srb->Flags & SRB_HW_FLAGS_STREAM_REQUEST);
    ReleaseMutex(&device->DeviceMutex);
    if (streamRequest)
        StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
    else
        StreamClassDeviceNotification(DeviceRequestComplete, srb->HwDeviceExtension, srb);
}

void StopStreaming(DeviceExtension* device, StreamExtension* stream) {
    stream->StreamState = KSSTATE_STOP;
    // Results are ignored: stopping goes on whatever the camera answers (after surprise removal
    // the write is refused without reaching the bus).
    WriteRegister(device, CommandRegister(device, regs::ISO_EN), regs::kIsoEnableOff);
}

void CancelReadRequest(PHW_STREAM_REQUEST_BLOCK srb) {
    // Read requests are only ever queued by an open pin's receiver; without one there is nothing
    // to look the request up in, and a request not found is left alone.
    (void)srb;
}
