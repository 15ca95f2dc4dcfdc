// The open pin's isochronous resources on the bus: the speed to the camera, a channel, bandwidth
// and the host controller's receive resource; and listening on the channel. Passive level; the
// single steps are also what bus-reset recovery uses to re-establish a stream.
#pragma once

#include "driver_src/device/device_extension.h"

// The speed between host and camera into IsoSpeed and the resources' speed.
NTSTATUS QueryIsoSpeed(DeviceExtension* device);

// Below S800 the camera's channel field holds 4 bits, so only channels 0 to 15 are asked for (the
// previous one first); at S800 the previous channel, then any.
NTSTATUS AllocateIsochChannel(DeviceExtension* device);
NTSTATUS AllocateIsochBandwidth(DeviceExtension* device);
NTSTATUS AllocateIsochResource(DeviceExtension* device);

// Each releases its part when held; the handle is taken out atomically first, so a part is never
// released twice. One attempt with a 200 ms time-out each.
void FreeIsochResource(DeviceExtension* device);
void FreeIsochChannel(DeviceExtension* device);
void FreeIsochBandwidth(DeviceExtension* device);

// Speed, channel, bandwidth and resource, then the stream's receiver (whose failure only means the
// pin cannot run). A failure releases what was taken: STATUS_INSUFFICIENT_RESOURCES.
NTSTATUS AllocateIsochResources(DeviceExtension* device, struct StreamExtension* stream);
// Resource, channel, bandwidth, in this order.
void FreeIsochResources(DeviceExtension* device);

// REQUEST_ISOCH_LISTEN or REQUEST_ISOCH_STOP on the stream's resource.
NTSTATUS SetIsochListen(DeviceExtension* device, bool on);
