// The feature register model: set-up of a feature at start-up (with the restore of its saved
// settings), and the get and set operations the property handlers are built from, on integer
// values, on the integer record and on the absolute record.
//
// `offset` is the feature's offset in its register blocks; `base`, where given, is the address those
// blocks count from (the command register base, or the maker's block for the exposure auto
// maximum). Every operation but the set-up holds RegisterMutex from its first register read to
// its last write, so a read-modify-write never interleaves with another property request. A
// feature whose record has inquiry bit 31 clear is absent: STATUS_NOT_SUPPORTED, no bus traffic.
// All run at passive level.
#pragma once

#include "driver_src/controls/feature_layout.h"
#include "driver_src/device/device_extension.h"

// Reads the feature's inquiry and control registers into `record`, writes its saved control word
// back to the camera (corrected to fit it), puts a feature with absolute control into absolute
// mode, reads its absolute range and value, and restores its saved absolute value. On failure the
// record's inquiry word is 0, so the feature counts as absent from then on. Called by capability
// discovery, before any property request.
NTSTATUS SetUpFeature(DeviceExtension* device, const WCHAR* name, ULONG offset, FeatureRecord* record,
                      ULONG base);

// The feature's value (bits 11..0 of the control), flags (automatic or manual) and capabilities.
NTSTATUS GetFeatureInteger(DeviceExtension* device, ULONG offset, FeatureRecord* record, LONG* value,
                           ULONG* flags, ULONG* capabilities);

// Manual (flags bit 0 clear): switches the feature on and manual with `value`, which must lie in the
// inquiry's range (else STATUS_INVALID_PARAMETER). Automatic: switches it on and automatic.
NTSTATUS SetFeatureInteger(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG flags,
                           LONG value);

NTSTATUS GetFeatureRecord(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                          ControlRecord* result);
// Applies the record's automatic, off and one-push flags, and its value (bits 11..0) when the mode
// stays as it is; a value change leaves absolute mode. Writes only when the word changes.
NTSTATUS SetFeatureRecord(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                          const ControlRecord& request);

// Absolute operations: STATUS_NOT_SUPPORTED for a feature without reachable absolute registers.
// Both leave the feature in absolute mode.
NTSTATUS GetFeatureAbsolute(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                            AbsExposureRecord* result);
// Writes the mode, and the value when the automatic mode is not being switched. A non-finite value
// is refused with STATUS_INVALID_PARAMETER before anything is written.
NTSTATUS SetFeatureAbsolute(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                            const AbsExposureRecord& request);

// Starts a one-push adjustment of FOCUS. STATUS_NOT_IMPLEMENTED when focus has no one-push.
NTSTATUS StartOnePushFocus(DeviceExtension* device);

// True when the feature runs on an absolute value the driver set: absolute control available and
// in use, and not in automatic mode. Its absolute value is then a setting worth keeping.
bool UsesManualAbsoluteValue(const FeatureRecord& record);
