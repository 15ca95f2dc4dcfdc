#include "driver_src/device/device_startup.h"

// Start-up is not built yet: the stream class then does not start the device, and since nothing
// was started there is nothing to shut down or to power.
void InitializeDevice(PHW_STREAM_REQUEST_BLOCK srb) {
    srb->Status = STATUS_NOT_IMPLEMENTED;
}
void UninitializeDevice(PHW_STREAM_REQUEST_BLOCK srb) {
    srb->Status = STATUS_NOT_IMPLEMENTED;
}
void ChangePowerState(PHW_STREAM_REQUEST_BLOCK srb) {
    srb->Status = STATUS_NOT_IMPLEMENTED;
}
