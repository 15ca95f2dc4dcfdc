// The defect pixel map of a camera that keeps a list of its defective pixels in its memory block.
#pragma once

#include "driver_src/device/device_extension.h"

// Creates the map for the camera memory block at `address` (`bytes` long), in the frame of
// reference of the largest Format_7 image. STATUS_INSUFFICIENT_RESOURCES without memory.
NTSTATUS CreateDefectPixelMap(DeviceExtension* device, ULONG address, ULONG bytes);
// Loads the defect list from the camera's memory into the map.
NTSTATUS LoadDefects(DeviceExtension* device);
// Frees the map and everything it holds; nothing to do without one.
void FreeDefectPixelMap(DeviceExtension* device);
