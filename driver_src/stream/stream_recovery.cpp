#include "driver_src/stream/stream_recovery.h"

#include "driver_src/stream/format7_registers.h"
#include "driver_src/stream/isoch_receiver.h"
#include "driver_src/stream/isoch_resources.h"
#include "driver_src/stream/stream_control.h"
#include "driver_src/stream/stream_open.h"

namespace {

// The buffers leave the bus and the conversion thread ends: nothing may be attached to a resource
// that is about to be replaced, and the restart below starts both again exactly once.
void SuspendReception(DeviceExtension* device, StreamExtension* stream) {
    SetIsochListen(device, false);
    StopReception(device, stream);
}

// A camera left sending on a channel the stream no longer holds (another node may have it now)
// is stopped and pointed at the new one before it sends again.
NTSTATUS ResumeReception(DeviceExtension* device, StreamExtension* stream) {
    const bool retune = device->Isoch.CameraChannel != device->Isoch.Channel;
    NTSTATUS status = STATUS_SUCCESS;
    if (retune) {
        status = StopCameraTransmission(device);
        if (NT_SUCCESS(status))
            status = WriteIsoChannelSpeed(device, device->Isoch.Channel, device->Isoch.Speed);
    }
    if (NT_SUCCESS(status))
        status = StartReception(device, stream);
    if (NT_SUCCESS(status))
        status = SetIsochListen(device, true);
    if (NT_SUCCESS(status) && retune)
        status = StartCameraTransmission(device);
    return status;
}

// A running stream that cannot go on: the camera must not keep sending on a channel that may be
// another node's by now (a failure to tell it is all the more reason to go on), the pin falls back
// to PAUSE so that the next RUN starts afresh, and the client learns why from its reads.
void FailRunningStream(DeviceExtension* device, StreamExtension* stream, NTSTATUS status) {
    StopTransmission(device, stream);
    SetStreamState(stream, KSSTATE_PAUSE);
    stream->Failure = status;
    CompleteQueuedReads(stream, status);
}

} // namespace

NTSTATUS ReestablishStream(DeviceExtension* device, StreamExtension* stream) {
    const bool running = StreamStateOf(stream) == KSSTATE_RUN;
    if (running)
        SuspendReception(device, stream);
    ReleaseAllocationsAfterReset(device);
    NTSTATUS status = EnsureIsochResources(device, stream);
    if (running && NT_SUCCESS(status))
        status = ResumeReception(device, stream);
    if (running && !NT_SUCCESS(status))
        FailRunningStream(device, stream, status);
    return status;
}
