// Everything the streaming path needs from the format a pin is opened with: the camera mode and
// rate or packet size, what the camera sends and what the client receives, and the size and number
// of isochronous receive buffers.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"

// Fills the stream's format fields from its StreamFormat (already copied in) and the catalogue
// entry `rangeIndex`, and the device's isochronous packet and buffer sizes. Format_7 measures the
// packet size for the requested interval (which may reprogram the camera).
NTSTATUS ComputeStreamParameters(DeviceExtension* device, StreamExtension* stream, ULONG rangeIndex);

// The IIDC rate code of a fixed mode for a requested interval: the supported code of that interval,
// else the nearest supported one (halfway: the longer interval).
ULONG ChooseRateCode(const ModeEntry& mode, LONGLONG requestedInterval);

// Receive buffers for a frame: as large as the frame (whole packets) unless the host's largest DMA
// buffer is smaller, then as many whole packets as fit (at least one); three buffers a frame's
// worth, plus three.
struct ReceiveBufferPlan {
    ULONG BufferBytes;
    ULONG BufferCount;
};
ReceiveBufferPlan PlanReceiveBuffers(ULONGLONG maxDmaBufferSize, ULONG frameBytes, ULONG packetBytes);
