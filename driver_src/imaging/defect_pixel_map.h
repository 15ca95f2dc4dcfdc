// The defect pixel map of a camera that keeps a list of its defective pixels in its memory block.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/imaging/image_descriptor.h"

// Creates the map for the camera memory block at `address` (`bytes` long), in the frame of
// reference of the largest Format_7 image. STATUS_INSUFFICIENT_RESOURCES without memory.
NTSTATUS CreateDefectPixelMap(DeviceExtension* device, ULONG address, ULONG bytes);
// Loads the defect list from the camera's memory into the map.
NTSTATUS LoadDefects(DeviceExtension* device);
// Replaces the camera's defective pixels in an 8-bit mono or raw Bayer image by their neighbours.
// Only called when the device has a map.
void CorrectDefects(DeviceExtension* device, const zeldcam::ImageDescriptor& image);
// Frees the map and everything it holds; nothing to do without one.
void FreeDefectPixelMap(DeviceExtension* device);
