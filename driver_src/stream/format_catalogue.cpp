#include "driver_src/stream/format_catalogue.h"

// The catalogue comes with the video formats; until then the pin publishes no range.
NTSTATUS BuildFormatCatalogue(DeviceExtension*) {
    return STATUS_SUCCESS;
}

void FreeFormatCatalogue(DeviceExtension* device) {
    device->StreamFormats = nullptr;
    device->StreamFormatCount = 0;
}
