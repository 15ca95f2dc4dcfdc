// Capability discovery, the last stage of start-up: what the camera can do becomes the driver's
// published interface — the per-device property table (items switched on or off, bound to the
// camera's feature records), the features set up with their saved settings, the maker's words,
// the format catalogue, the colour defaults and the defect pixel map.
#pragma once

#include "driver_src/device/device_extension.h"

// Runs once per start-up. Register read failures disable what they concern; a failure is returned
// only when memory runs out or the format catalogue fails.
NTSTATUS DiscoverCapabilities(DeviceExtension* device);
