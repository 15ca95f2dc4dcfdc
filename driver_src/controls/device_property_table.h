// The per-device property-set table: a copy of the static sets whose items capability discovery
// switches on or off and binds to the camera's feature records, so that clients see only what
// this camera can do, with its own ranges and defaults. Built at start-up, freed at shutdown.
#pragma once

#include "driver_src/device/device_extension.h"

// Copies `count` static sets: each set's item array into paged pool, the set entry pointing at it.
// STATUS_INSUFFICIENT_RESOURCES when an array cannot be allocated or a list cannot grow.
NTSTATUS BuildDevicePropertyTable(DeviceExtension* device, const KSPROPERTY_SET* sets, ULONG count);
// The item `id` of the set `set` in the device's table, or null.
KSPROPERTY_ITEM* FindDeviceProperty(DeviceExtension* device, const GUID& set, ULONG id);
// Sets both the get and the set support of an item to `enable`; an item not in the table is ignored.
void EnableDeviceProperty(DeviceExtension* device, const GUID& set, ULONG id, bool enable);
// Points the item's range and default at the record's own copy, so they can be the camera's.
void BindDeviceProperty(DeviceExtension* device, const GUID& set, ULONG id, FeatureRecord* record);

// Release, in the order start-up's failure path and shutdown need: the item arrays first, then
// the set table and the list of arrays.
void FreeDevicePropertyItems(DeviceExtension* device);
void FreeDevicePropertyTable(DeviceExtension* device);
