// The conversion dispatcher: turns one raw camera frame into the next pending read request's
// buffer with the routine that fits the (camera format, output format) pair and the processor.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/imaging/demosaic.h"

// On the stream's conversion thread (passive level), one frame at a time, in arrival order. A frame
// for which no request can be had is dropped and counted once.
void ConvertFrame(DeviceExtension* device, UCHAR* frame, ULONG receivedBytes);

// The demosaic options of a frame, from the device's colour settings as they are now, with the
// two processor feature words that pick the tier.
zeldcam::DemosaicOptions DemosaicOptionsOf(DeviceExtension* device, uint32_t cpuFlags,
                                           uint32_t cpuExtendedFlags);
