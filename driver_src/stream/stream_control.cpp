/*
 * Drives the capture stream's KS state changes and answers its control requests. A RUN programs
 * the camera for the opened mode, attaches the receive buffers, turns listening on and then sets
 * ISO_EN, all under Format7Guard. STOP, and a PAUSE that follows RUN, undo this in reverse order:
 * camera first, then listening, then reception, then the StreamRunning flag. StreamRunning is set
 * only once every start step has succeeded, and it lets a RUN that finds reception still live
 * resume without starting anything again. Control requests arrive through ReceiveControlPacket,
 * which holds DeviceMutex across the handling and completes every request it is given.
 */
#include "driver_src/stream/stream_control.h"

#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/format7_registers.h"
#include "driver_src/stream/format7_timing.h"
#include "driver_src/stream/frame_delivery.h"
#include "driver_src/stream/isoch_receiver.h"
#include "driver_src/stream/isoch_resources.h"
#include "driver_src/stream/stream_open.h"

namespace {

// The frame count and size offered are preferences rather than demands, with frames in system
// memory.
constexpr ULONG kAllocatorFramingFlags =
    KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY | KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY;

DeviceExtension* DeviceOf(PHW_STREAM_REQUEST_BLOCK srb) {
    return static_cast<DeviceExtension*>(srb->HwDeviceExtension);
}

// Takes Format7Guard, so the flag changes only while no Format_7 measurement holds the camera.
void SetStreamRunning(DeviceExtension* device, bool running) {
    Format7Guard guard(device);
    device->StreamRunning = running;
}

// Format_7: geometry, the latch where the mode has one, and the packet size chosen at open.
NTSTATUS ProgramFormat7Stream(DeviceExtension* device, StreamExtension* stream, const ModeEntry& mode) {
    NTSTATUS status = ProgramFormat7Geometry(device, mode, stream->CameraWidth, stream->CameraHeight);
    if (NT_SUCCESS(status) && mode.ValueSettingPresent) {
        // The latch's error flag becomes STATUS_INVALID_PARAMETER even when the register access
        // itself succeeded, so a setting the camera rejected stops the start.
        bool errorFlag1 = false;
        status = LatchFormat7Settings(device, mode, &errorFlag1);
        if (NT_SUCCESS(status) && errorFlag1)
            status = STATUS_INVALID_PARAMETER;
    }
    // Reached only after geometry and latch succeeded; the packet size is the one chosen when the
    // stream was opened.
    if (NT_SUCCESS(status))
        status = ProgramFormat7PacketSize(device, mode, stream->PacketBytes);
    return status;
}

NTSTATUS ProgramCamera(DeviceExtension* device, StreamExtension* stream) {
    const ModeEntry& mode = device->ModeList.Items[stream->ModeIndex];
    if (IsFormat7(mode))
        return ProgramFormat7Stream(device, stream, mode);
    // Fixed modes write the isochronous channel and speed before the format, mode and rate-code
    // registers, and the first failing write ends programming.
    NTSTATUS status = WriteIsoChannelSpeed(device, device->Isoch.Channel, device->Isoch.Speed);
    if (NT_SUCCESS(status))
        status = WriteVideoModeRegisters(device, mode.Format, mode.Mode, stream->RateCode);
    return status;
}

NTSTATUS EnterPause(DeviceExtension* device, StreamExtension* stream) {
    const KSSTATE previous = StreamStateOf(stream);
    NTSTATUS status = STATUS_SUCCESS;
    SetStreamState(stream, KSSTATE_PAUSE);
    // Only a pause from RUN stops transmission. A pause from STOP or ACQUIRE starts the frame
    // statistics afresh, and a repeated PAUSE changes nothing.
    if (previous == KSSTATE_RUN)
        status = StopTransmission(device, stream); // queued reads stay queued
    else if (previous == KSSTATE_STOP || previous == KSSTATE_ACQUIRE)
        ResetFrameStatistics(stream);
    return status;
}

} // namespace

NTSTATUS SetState(DeviceExtension* device, StreamExtension* stream, KSSTATE state) {
    // The client has seen what stopped the stream on its own; its reads are taken again.
    stream->Failure = STATUS_SUCCESS;
    switch (state) {
    case KSSTATE_STOP: {
        SetStreamState(stream, KSSTATE_STOP);
        // STOP always stops transmission, then empties the read queue that a pause leaves in
        // place; the status returned is StopTransmission's.
        NTSTATUS status = StopTransmission(device, stream);
        FlushReadQueue(device, stream);
        return status;
    }
    case KSSTATE_ACQUIRE:
        // ACQUIRE only records the state: a live reception keeps running, StreamRunning stays set,
        // and a later RUN simply resumes it.
        SetStreamState(stream, KSSTATE_ACQUIRE);
        return STATUS_SUCCESS;
    case KSSTATE_PAUSE:
        return EnterPause(device, stream);
    case KSSTATE_RUN:
        return StartStreaming(device, stream);
    default:
        return STATUS_NOT_IMPLEMENTED;
    }
}

namespace {

void GetAllocatorFraming(DeviceExtension* device, StreamExtension* stream, PHW_STREAM_REQUEST_BLOCK srb) {
    STREAM_PROPERTY_DESCRIPTOR* property = srb->CommandData.PropertyInfo;
    if (property->Property->Id != KSPROPERTY_CONNECTION_ALLOCATORFRAMING) {
        srb->Status = STATUS_NOT_IMPLEMENTED;
        return;
    }
    if (property->PropertyOutputSize < sizeof(KSALLOCATOR_FRAMING) || !property->PropertyInfo) {
        srb->ActualBytesTransferred = 0;
        srb->Status = STATUS_BUFFER_TOO_SMALL;
        return;
    }
    auto* framing = static_cast<KSALLOCATOR_FRAMING*>(property->PropertyInfo);
    *framing = KSALLOCATOR_FRAMING{};
    framing->RequirementsFlags = kAllocatorFramingFlags;
    framing->PoolType = NonPagedPool;
    // Frames comes from the device extension and FrameSize from the image size of the format
    // chosen at open.
    framing->Frames = device->AllocatorFrames;
    framing->FrameSize = stream->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage;
    framing->FileAlignment = FILE_LONG_ALIGNMENT;
    srb->ActualBytesTransferred = sizeof(KSALLOCATOR_FRAMING);
    srb->Status = STATUS_SUCCESS;
}

void GetStreamProperty(DeviceExtension* device, StreamExtension* stream, PHW_STREAM_REQUEST_BLOCK srb) {
    STREAM_PROPERTY_DESCRIPTOR* property = srb->CommandData.PropertyInfo;
    if (!property || !property->Property) {
        srb->Status = STATUS_INVALID_PARAMETER;
        return;
    }
    if (property->Property->Set == KSPROPSETID_Connection)
        GetAllocatorFraming(device, stream, srb);
    else if (property->Property->Set == PROPSETID_VIDCAP_DROPPEDFRAMES)
        GetDroppedFrames(stream, srb);
    else
        srb->Status = STATUS_NOT_IMPLEMENTED;
}

void HandleControl(DeviceExtension* device, StreamExtension* stream, PHW_STREAM_REQUEST_BLOCK srb) {
    switch (srb->Command) {
    case SRB_GET_STREAM_STATE: {
        const KSSTATE state = StreamStateOf(stream);
        srb->CommandData.StreamState = state;
        srb->ActualBytesTransferred = sizeof(KSSTATE);
        // PAUSE is answered with STATUS_NO_DATA_DETECTED, the status a capture stream gives for
        // producing no frames while paused; every other state is plain success.
        srb->Status = state == KSSTATE_PAUSE ? STATUS_NO_DATA_DETECTED : STATUS_SUCCESS;
        break;
    }
    case SRB_SET_STREAM_STATE:
        srb->Status = SetState(device, stream, srb->CommandData.StreamState);
        break;
    case SRB_GET_STREAM_PROPERTY:
        GetStreamProperty(device, stream, srb);
        break;
    case SRB_INDICATE_MASTER_CLOCK:
        std::atomic_ref(stream->MasterClock)
            .store(srb->CommandData.MasterClockHandle, std::memory_order_release);
        srb->Status = STATUS_SUCCESS;
        break;
    default:
        srb->Status = STATUS_NOT_IMPLEMENTED;
        break;
    }
}

} // namespace

NTSTATUS StartCameraTransmission(DeviceExtension* device) {
    // CameraChannel is recorded only when ISO_EN was written, so it names the channel the camera
    // was last told to send on.
    NTSTATUS status = WriteRegister(device, CommandRegister(device, regs::ISO_EN), regs::kIsoEnableOn);
    if (NT_SUCCESS(status))
        device->Isoch.CameraChannel = device->Isoch.Channel;
    return status;
}

NTSTATUS StopCameraTransmission(DeviceExtension* device) {
    // Cleared to -1 before the write, whatever the write's result.
    device->Isoch.CameraChannel = -1;
    return WriteRegister(device, CommandRegister(device, regs::ISO_EN), regs::kIsoEnableOff);
}

NTSTATUS StopTransmission(DeviceExtension* device, StreamExtension* stream) {
    // The results of turning the camera and listening off are ignored; only reception's status is
    // returned, after every buffer has been waited back to idle.
    StopCameraTransmission(device);
    SetIsochListen(device, false);
    NTSTATUS status = StopReception(device, stream);
    SetStreamRunning(device, false);
    return status;
}

NTSTATUS StartStreaming(DeviceExtension* device, StreamExtension* stream) {
    // Reception still live (RUN, then ACQUIRE or a restored PAUSE, then RUN again): it resumes as
    // it is; a second start would attach every buffer twice.
    if (device->StreamRunning) {
        SetStreamState(stream, KSSTATE_RUN);
        return STATUS_SUCCESS;
    }
    // Held throughout, so no Format_7 measurement reprograms the camera between its programming
    // and the start of transmission.
    Format7Guard guard(device);
    // A bus reset whose recovery failed half-way left the stream without some of its resources.
    NTSTATUS status = EnsureIsochResources(device, stream);
    if (!NT_SUCCESS(status))
        return status;
    status = ProgramCamera(device, stream);
    if (!NT_SUCCESS(status))
        return status;
    // StartReception undoes its own partial work on failure, so nothing is undone here. The
    // buffers are attached before listening starts and before the camera is told to send.
    status = StartReception(device, stream);
    if (!NT_SUCCESS(status))
        return status;
    status = SetIsochListen(device, true);
    if (NT_SUCCESS(status))
        status = StartCameraTransmission(device);
    // Undone in the stop order; the camera registers stay as programmed.
    if (!NT_SUCCESS(status)) {
        StopCameraTransmission(device);
        SetIsochListen(device, false);
        StopReception(device, stream);
        return status;
    }
    // Set directly rather than through SetStreamRunning, which takes Format7Guard, already held
    // here.
    device->StreamRunning = TRUE;
    SetStreamState(stream, KSSTATE_RUN);
    return STATUS_SUCCESS;
}

void ReceiveControlPacket(PHW_STREAM_REQUEST_BLOCK srb) {
    DeviceExtension* device = DeviceOf(srb);
    AcquireMutex(&device->DeviceMutex);
    StreamExtension* stream = device->OpenStream;
    if (stream)
        HandleControl(device, stream, srb);
    else
        srb->Status = STATUS_INVALID_DEVICE_STATE;
    ReleaseMutex(&device->DeviceMutex);
    // Completes the request after DeviceMutex is released, on every path including the one with no
    // open stream.
    StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
}
