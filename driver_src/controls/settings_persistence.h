// Camera settings kept across power cycles: DWORD values in the subkey "Settings" of the device's
// hardware key, one set per camera instance. Feature set-up reads them back at start-up; shutdown
// stores them. Every call runs at passive level and closes every key it opens.
#pragma once

#include "driver_src/device/device_extension.h"

// Reads the REG_DWORD value `name`. A value of fewer than four data bytes fills the low bytes.
// STATUS_OBJECT_NAME_NOT_FOUND (or the registry's status) when there is no such value or key,
// STATUS_BUFFER_TOO_SMALL for more than four data bytes, STATUS_INVALID_PARAMETER for another
// type. `value` is written only on success.
NTSTATUS ReadDwordSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, ULONG* value);

// Stores `value` as the REG_DWORD value `name`, creating the settings key when needed.
NTSTATUS WriteDwordSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, ULONG value);

// The same for a feature's absolute value, kept as the bits of the single under `name` + "Abs".
NTSTATUS ReadAbsoluteSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, float* value);
NTSTATUS WriteAbsoluteSetting(PDEVICE_OBJECT registryDevice, const WCHAR* name, float value);

// Stores the control word of the feature in `slot` under `name`, and its last written absolute
// value when the feature runs on a manual absolute value. STATUS_NOT_SUPPORTED, storing nothing,
// when the feature is absent. The camera is not read: the words are the feature record's.
NTSTATUS SaveFeature(DeviceExtension* device, ULONG slot, const WCHAR* name);

// Stores every feature's settings and "TriggerMode" (the driver's trigger mode word); a setting
// that cannot be stored is lost alone. Called by shutdown, with no property request running.
void SaveAllSettings(DeviceExtension* device);
