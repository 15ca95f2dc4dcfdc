#include "driver_src/imaging/defect_pixel_map.h"

// Defect correction comes with its own work; until then a camera with defect memory is treated as
// one without a map.
NTSTATUS CreateDefectPixelMap(DeviceExtension*, ULONG, ULONG) {
    return STATUS_SUCCESS;
}
NTSTATUS LoadDefects(DeviceExtension*) {
    return STATUS_SUCCESS;
}
void CorrectDefects(DeviceExtension*, const zeldcam::ImageDescriptor&) {}
void FreeDefectPixelMap(DeviceExtension*) {}
