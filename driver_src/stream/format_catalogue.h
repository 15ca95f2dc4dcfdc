// The format catalogue: what the camera's video modes become as the pin's data ranges.
#pragma once

#include "driver_src/device/device_extension.h"

// Reads the camera's video inquiry registers and builds the mode list, the catalogue and the
// published ranges. Called once by capability discovery.
NTSTATUS BuildFormatCatalogue(DeviceExtension* device);
// Frees the mode list, the catalogue and the published ranges (and the stream format array).
void FreeFormatCatalogue(DeviceExtension* device);
