// Who the camera is, from its configuration ROM: vendor and model names from the textual leaves,
// the command register base from the unit dependent directory, the family flags, the node vendor
// identifier and the serial number from the node's unique id; and the names in the registry.
#pragma once

#include "driver_src/device/device_extension.h"

// The text of a textual leaf (bytes as the bus sent them, `bytes` of them), or `fallback` when
// there is no leaf or its length field is 0. The text ends at a zero or at the end of the leaf,
// and is cut to 127 characters.
void SetNameFromLeaf(CountedString* name, const UCHAR* leaf, ULONG bytes, const char* fallback);

// The base from the first 0x40 entry of the unit dependent directory; 0 when it has none.
ULONG CommandRegisterBaseFrom(const UCHAR* directory, ULONG bytes);

// ModelFlags family bits of a chip_id_hi.
ULONG FamilyFlagsOf(UCHAR chipIdHi);

// Family flags, node vendor identifier and serial number from the ROM header copy.
void SetIdentityFromRom(DeviceExtension* device);

// "VendorName" and "ModelName" in the device's hardware key; registry failures are ignored.
void WriteIdentityToRegistry(DeviceExtension* device);
