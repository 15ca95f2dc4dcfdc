/*
 * Opens and closes the single capture pin and handles its read requests. OpenUnderMutex checks the
 * request, the device and the camera, fills the zero-filled stream extension, works out its
 * parameters and isochronous resources, and only then publishes it in device->OpenStream. Every
 * later entry point starts from that pointer under DeviceMutex. Reads are queued in the receiver
 * while the pin is in PAUSE or RUN and are otherwise completed at once. Completions happen after
 * the mutex is released, except those from the flush helpers, whose callers hold it.
 */
#include "driver_src/stream/stream_open.h"

#include <cstring>

#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/format_negotiation.h"
#include "driver_src/stream/frame_delivery.h"
#include "driver_src/stream/isoch_receiver.h"
#include "driver_src/stream/isoch_resources.h"
#include "driver_src/stream/stream_control.h"
#include "driver_src/stream/stream_parameters.h"

namespace {

// The per-frame extended header; the same size goes into FrameInfo.ExtendedHeaderSize and into the
// stream object's StreamHeaderMediaSpecific, so the two agree.
constexpr ULONG kFrameInfoBytes = sizeof(KS_FRAME_INFO);

DeviceExtension* DeviceOf(PHW_STREAM_REQUEST_BLOCK srb) {
    return static_cast<DeviceExtension*>(srb->HwDeviceExtension);
}

// A camera already sending (to this host or another) cannot be opened.
NTSTATUS CheckCameraIdle(DeviceExtension* device) {
    ULONG isoEnable = 0;
    // A failed read counts as busy too, so an unreachable camera refuses the open rather than
    // being taken as idle.
    NTSTATUS status = ReadRegister(device, CommandRegister(device, regs::ISO_EN), &isoEnable);
    if (!NT_SUCCESS(status) || (isoEnable & regs::kIsoEnableOn))
        return STATUS_UNSUCCESSFUL;
    return STATUS_SUCCESS;
}

void InitializeStream(StreamExtension* stream, HW_STREAM_OBJECT* object, const KSDATAFORMAT* format) {
    stream->StreamObject = object;
    stream->MasterClock = nullptr;
    // Stats are not cleared here: the stream class hands over the extension zero-filled at open,
    // which already zeroes them.
    stream->FrameInfo = KS_FRAME_INFO{};
    stream->FrameInfo.ExtendedHeaderSize = kFrameInfoBytes;
    stream->TimeBase = 0;
    SetStreamState(stream, KSSTATE_STOP);
    stream->SavedStreamState = KSSTATE_STOP;
    stream->Failure = STATUS_SUCCESS;
    std::memcpy(&stream->StreamFormat, format, sizeof(KS_DATAFORMAT_VIDEOINFOHEADER));
}

NTSTATUS OpenUnderMutex(DeviceExtension* device, PHW_STREAM_REQUEST_BLOCK srb) {
    HW_STREAM_OBJECT* object = srb->StreamObject;
    // Only stream number 0 exists, and it needs the extension the stream class allocated for it.
    if (!object || object->StreamNumber != 0 || !object->HwStreamExtension)
        return STATUS_INVALID_PARAMETER;
    if (IsDeviceRemoved(device))
        return STATUS_UNSUCCESSFUL;
    if (device->OpenStream)
        return STATUS_UNSUCCESSFUL; // one instance at a time
    if (!NT_SUCCESS(CheckCameraIdle(device)))
        return STATUS_UNSUCCESSFUL;
    ULONG rangeIndex = 0;
    const KSDATAFORMAT* format = srb->CommandData.OpenFormat;
    if (!format || !MatchOpenFormat(device, format, &rangeIndex))
        return STATUS_INVALID_PARAMETER;

    auto* stream = static_cast<StreamExtension*>(object->HwStreamExtension);
    InitializeStream(stream, object, format);
    // Any failure in parameter computation or resource allocation is reported as
    // STATUS_INSUFFICIENT_RESOURCES, and OpenStream stays null, so the pin does not count as open.
    if (!NT_SUCCESS(ComputeStreamParameters(device, stream, rangeIndex)))
        return STATUS_INSUFFICIENT_RESOURCES;
    if (!NT_SUCCESS(AllocateIsochResources(device, stream)))
        return STATUS_INSUFFICIENT_RESOURCES;

    object->ReceiveDataPacket = &ReceiveDataPacket;
    object->ReceiveControlPacket = &ReceiveControlPacket;
    object->HwClockObject.ClockSupportFlags = 0;
    object->Dma = FALSE;
    object->Pio = FALSE;
    object->StreamHeaderMediaSpecific = kFrameInfoBytes;
    // Published last, with release ordering, so a reader that finds OpenStream set through an
    // acquire load also sees the fields and handlers set above.
    std::atomic_ref(device->OpenStream).store(stream, std::memory_order_release);
    return STATUS_SUCCESS;
}

NTSTATUS RemovedOrCancelled(DeviceExtension* device) {
    return IsDeviceRemoved(device) ? STATUS_DEVICE_REMOVED : STATUS_CANCELLED;
}

// SRB_READ_DATA, under DeviceMutex: queued in PAUSE and RUN, refused otherwise.
void QueueReadRequest(DeviceExtension* device, PHW_STREAM_REQUEST_BLOCK srb) {
    AcquireMutex(&device->DeviceMutex);
    StreamExtension* stream = device->OpenStream;
    const bool removed = IsDeviceRemoved(device);
    // The outcomes are these. A removed device gives STATUS_DEVICE_REMOVED, and no open pin or no
    // receiver gives STATUS_UNSUCCESSFUL. A recorded Failure is checked before the state and gives
    // its own status. STOP or ACQUIRE gives STATUS_UNSUCCESSFUL. PAUSE or RUN leaves the request
    // pending, or gives STATUS_INSUFFICIENT_RESOURCES when QueueReadNode refuses it.
    NTSTATUS status = removed ? STATUS_DEVICE_REMOVED : STATUS_UNSUCCESSFUL;
    if (!removed && stream && stream->Receiver) {
        const KSSTATE state = StreamStateOf(stream);
        if (!NT_SUCCESS(stream->Failure))
            status = stream->Failure;
        else if (state == KSSTATE_PAUSE || state == KSSTATE_RUN)
            status = QueueReadNode(stream->Receiver, srb) ? STATUS_PENDING : STATUS_INSUFFICIENT_RESOURCES;
    }
    ReleaseMutex(&device->DeviceMutex);
    // Completed outside the mutex; a request left pending is completed later, with a frame or by a
    // flush.
    if (status != STATUS_PENDING)
        CompleteReadUnfilled(srb, status);
}

} // namespace

void OpenStream(PHW_STREAM_REQUEST_BLOCK srb) {
    DeviceExtension* device = DeviceOf(srb);
    AcquireMutex(&device->DeviceMutex);
    srb->Status = OpenUnderMutex(device, srb);
    ReleaseMutex(&device->DeviceMutex);
}

void CloseStream(PHW_STREAM_REQUEST_BLOCK srb) {
    DeviceExtension* device = DeviceOf(srb);
    srb->Status = STATUS_SUCCESS;
    AcquireMutex(&device->DeviceMutex);
    StreamExtension* stream = device->OpenStream;
    // With no pin open, the request is completed here through whichever notification matches its
    // SRB_HW_FLAGS_STREAM_REQUEST flag; an open pin's close is always completed below as a device
    // request.
    if (!stream) {
        ReleaseMutex(&device->DeviceMutex);
        if (srb->Flags & SRB_HW_FLAGS_STREAM_REQUEST)
            StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
        else
            StreamClassDeviceNotification(DeviceRequestComplete, srb->HwDeviceExtension, srb);
        return;
    }
    // The camera and reception stop and the pending reads complete before the receiver and the
    // resources go. All of it happens before OpenStream is cleared, so no reader finds a
    // half-dismantled pin.
    StopStreaming(device, stream);
    if (stream->Receiver)
        FlushReadQueue(device, stream);
    DestroyIsochReceiver(stream);
    FreeIsochResources(device);
    stream->MasterClock = nullptr;
    std::atomic_ref(device->OpenStream).store(nullptr, std::memory_order_release);
    ReleaseMutex(&device->DeviceMutex);
    StreamClassDeviceNotification(DeviceRequestComplete, srb->HwDeviceExtension, srb);
}

void StopStreaming(DeviceExtension* device, StreamExtension* stream) {
    // STOP is stored first, so the frame path, which reads StreamState without DeviceMutex, treats
    // the pin as stopped before transmission and reception are shut down.
    SetStreamState(stream, KSSTATE_STOP);
    // Its status is ignored; the flush runs either way.
    StopTransmission(device, stream);
    FlushReadQueue(device, stream);
}

void ReceiveDataPacket(PHW_STREAM_REQUEST_BLOCK srb) {
    if (srb->Command != SRB_READ_DATA) {
        srb->Status = STATUS_NOT_IMPLEMENTED;
        StreamClassStreamNotification(StreamRequestComplete, srb->StreamObject, srb);
        return;
    }
    QueueReadRequest(DeviceOf(srb), srb);
}

void CancelReadRequest(PHW_STREAM_REQUEST_BLOCK srb) {
    // Only stream requests are ever queued, so any other request has nothing to remove.
    if (!(srb->Flags & SRB_HW_FLAGS_STREAM_REQUEST))
        return;
    DeviceExtension* device = DeviceOf(srb);
    AcquireMutex(&device->DeviceMutex);
    StreamExtension* stream = device->OpenStream;
    // A request no longer queued has been taken for a frame and completes with it.
    const bool found = stream && stream->Receiver && RemoveReadRequest(stream->Receiver, srb);
    ReleaseMutex(&device->DeviceMutex);
    // The status is chosen after the mutex is released, so a removal seen by then gives
    // STATUS_DEVICE_REMOVED instead of STATUS_CANCELLED.
    if (found)
        CompleteReadUnfilled(srb, RemovedOrCancelled(device));
}

void FlushReadQueue(DeviceExtension* device, StreamExtension* stream) {
    CompleteQueuedReads(stream, RemovedOrCancelled(device));
}

void CompleteQueuedReads(StreamExtension* stream, NTSTATUS status) {
    if (!stream->Receiver)
        return;
    // Drains until TakeReadRequest finds the queue empty.
    while (PHW_STREAM_REQUEST_BLOCK srb = TakeReadRequest(stream->Receiver))
        CompleteReadUnfilled(srb, status);
}
