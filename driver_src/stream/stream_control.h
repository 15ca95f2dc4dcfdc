// The pin's control requests: its state, its properties and the master clock; and the camera
// programming each state change does. Passive level, under DeviceMutex.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"

// The pin's control handler; completes every request.
void ReceiveControlPacket(PHW_STREAM_REQUEST_BLOCK srb);

// SRB_SET_STREAM_STATE: the transition to `state` with the camera programming it takes. Also used
// to bring the pin back to its state after a power-down. Caller holds DeviceMutex.
NTSTATUS SetState(DeviceExtension* device, StreamExtension* stream, KSSTATE state);

// ISO_EN off, listening off, reception stopped (the camera no longer measured as running). The
// status of stopping the reception. Caller holds DeviceMutex.
NTSTATUS StopTransmission(DeviceExtension* device, StreamExtension* stream);

// KSSTATE_RUN: re-allocates whatever isochronous resource a bus reset left missing (failure:
// STATUS_INSUFFICIENT_RESOURCES), programs the camera for the stream's mode, starts reception and
// listening, and enables transmission. A failure undoes the partial start and leaves the state as
// it was; a pin already running is left alone. Caller holds DeviceMutex.
NTSTATUS StartStreaming(DeviceExtension* device, StreamExtension* stream);

// ISO_EN on, and the camera sends on the channel held; ISO_EN off, and it sends for us no more
// (Isoch.CameraChannel follows both). Caller holds DeviceMutex.
NTSTATUS StartCameraTransmission(DeviceExtension* device);
NTSTATUS StopCameraTransmission(DeviceExtension* device);

// The client's master clock (null when none); read by the frame path.
inline HANDLE MasterClockOf(StreamExtension* stream) {
    return std::atomic_ref(stream->MasterClock).load(std::memory_order_acquire);
}
