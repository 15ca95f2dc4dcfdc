// The four standard video capture property sets on the filter: VIDEOPROCAMP, CAMERACONTROL (with
// exposure in powers of two of a second), VIDEOCONTROL (trigger capabilities and mode, frame
// rates) and DROPPEDFRAMES. Passive level; the feature operations take RegisterMutex, the
// dropped-frames get DeviceMutex, none both.
#pragma once

#include "driver_src/controls/exposure_tables.h"
#include "driver_src/controls/property_request.h"

void GetVideoProcAmp(PropertyRequest& request);
void SetVideoProcAmp(PropertyRequest& request);
void GetCameraControl(PropertyRequest& request);
void SetCameraControl(PropertyRequest& request);
void GetVideoControl(PropertyRequest& request);
void SetVideoControl(PropertyRequest& request);
void GetDroppedFramesProperty(PropertyRequest& request);

// Exposure as a key (log2 seconds): from the absolute shutter when it has one, else from the
// family's SHUTTER table. Value, Flags and Capabilities are filled; STATUS_NOT_SUPPORTED without
// either.
NTSTATUS GetExposureKey(DeviceExtension* device, LONG* key, ULONG* flags, ULONG* capabilities);
NTSTATUS SetExposureKey(DeviceExtension* device, LONG key, ULONG flags);
// The SHUTTER table of the camera's family (null for other cameras) and its length.
const ExposureTableEntry* ExposureTableOf(const DeviceExtension* device, size_t* count);
// The shutter has absolute registers the driver can reach.
bool ShutterHasAbsolute(const DeviceExtension* device);
// The key of a SHUTTER register value in a family table: the entry whose value range holds it.
LONG ExposureKeyOfShutter(const ExposureTableEntry* table, size_t count, ULONG shutter);
