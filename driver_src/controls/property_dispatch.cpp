#include "driver_src/controls/property_dispatch.h"

// The property sets are built by capability discovery at start-up; until they exist no property
// can be answered.
void GetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) {
    srb->Status = STATUS_NOT_IMPLEMENTED;
}
void SetDeviceProperty(PHW_STREAM_REQUEST_BLOCK srb) {
    srb->Status = STATUS_NOT_IMPLEMENTED;
}
