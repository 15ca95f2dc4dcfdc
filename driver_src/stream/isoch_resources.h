// The open pin's isochronous resources on the bus: the speed to the camera, a channel, bandwidth
// and the host controller's receive resource; and listening on the channel. Passive level, under
// DeviceMutex. Opening the pin, running it and re-establishing it after a bus reset all go through
// EnsureIsochResources, so each of them re-allocates exactly what is missing.
#pragma once

#include "driver_src/device/device_extension.h"

struct StreamExtension;

// The speed between host and camera into IsoSpeed and the resources' speed.
NTSTATUS QueryIsoSpeed(DeviceExtension* device);

// Whatever of channel, bandwidth and resource is missing: a channel (the one the last resource
// listened on first; below S800 only channels 0 to 15, which the camera's 4-bit field can hold),
// bandwidth for the stream's packets, and a resource on the channel held. A resource on another
// channel is replaced, and the stream's receiver (when it has one) takes the new one, its buffers
// detached first. STATUS_INSUFFICIENT_RESOURCES when a part cannot be had; what was had stays.
NTSTATUS EnsureIsochResources(DeviceExtension* device, StreamExtension* stream);

// After a bus reset: frees the bandwidth, and the channel when it was granted after the reset. A
// channel the reset took back is only forgotten: by now it may be another node's, and freeing it
// would take it from that node.
void ReleaseAllocationsAfterReset(DeviceExtension* device);

// At open: speed, channel, bandwidth and resource, then the stream's receiver (whose failure only
// means the pin cannot run). A failure releases what was taken: STATUS_INSUFFICIENT_RESOURCES.
NTSTATUS AllocateIsochResources(DeviceExtension* device, StreamExtension* stream);
// Resource, channel, bandwidth, in this order; each only when held, one attempt of 200 ms each. A
// channel a reset took back since it was granted is forgotten rather than freed, as above.
void FreeIsochResources(DeviceExtension* device);

// REQUEST_ISOCH_LISTEN or REQUEST_ISOCH_STOP on the stream's resource; without a resource nothing
// is sent (STATUS_INVALID_DEVICE_STATE).
NTSTATUS SetIsochListen(DeviceExtension* device, bool on);
