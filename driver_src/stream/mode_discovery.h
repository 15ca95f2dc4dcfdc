// Reading the camera's video inquiry registers into the mode list: the modes of Formats 0 to 2
// with their frame rates, and every usable colour coding of every Format_7 mode with its geometry.
#pragma once

#include "driver_src/device/device_extension.h"

// Appends one entry per offered mode of Formats 0 to 2 that has at least one frame rate. A failed
// register read ends discovery with its status (entries already appended stay).
NTSTATUS DiscoverFixedModes(DeviceExtension* device);

// Appends one entry per Format_7 mode and offered colour coding that has a FOURCC, skipping modes
// whose geometry is inconsistent; sets HasFormat7, the Format_7 maxima, Format7PositionAdjustable
// and BinningCapable. A failed read of a register the mode cannot do without ends discovery.
NTSTATUS DiscoverFormat7Modes(DeviceExtension* device);

// The FOURCC a Format_7 colour coding is offered as (Raw8 by its colour filter; `filter` is -1 when
// the filter could not be read), 0 for a coding the driver does not offer.
ULONG Format7CodingFourcc(ULONG coding, LONG filter);
