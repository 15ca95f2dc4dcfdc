// The format catalogue: what the camera's video modes become as the capture pin's data ranges.
//
// Built once at start-up (the camera's modes, the output formats made from them, and those
// formats published as 1332-byte range blocks); afterwards read without a lock.
#pragma once

#include "driver_src/device/device_extension.h"

// Reads the camera's video inquiry registers and builds the mode list, the catalogue and the
// published ranges; sets the colour bit of ModelFlags. A camera with a usable Format_7 mode offers
// only Format_7. On failure nothing of it is left (a register status, or
// STATUS_INSUFFICIENT_RESOURCES).
NTSTATUS BuildFormatCatalogue(DeviceExtension* device);
// Frees the published ranges, the catalogue and the mode list with the caches inside it.
void FreeFormatCatalogue(DeviceExtension* device);
