// Starting and stopping reception, the conversion thread, and where each received frame goes.
#include <atomic>

#include "driver_src/imaging/conversion_dispatcher.h"
#include "driver_src/stream/frame_delivery.h"
#include "driver_src/stream/isoch_receiver.h"

namespace {

bool StopRequested(IsochReceiver* receiver) {
    return std::atomic_ref(receiver->StopFlag).load(std::memory_order_acquire) != 0;
}

FrameCopy* TakeCopy(PLIST_ENTRY list, KSPIN_LOCK* lock) {
    PLIST_ENTRY entry = ExInterlockedRemoveHeadList(list, lock);
    return entry ? CONTAINING_RECORD(entry, &FrameCopy::Links) : nullptr;
}

void ReturnCopy(IsochReceiver* receiver, FrameCopy* copy) {
    ExInterlockedInsertHeadList(&receiver->FreeCopies, &copy->Links, &receiver->FreeCopiesLock);
}

// Converts every pending copy, oldest first. The conversion thread only: the image routines use
// the processor's vector registers, whose state is saved around this thread's work and no other's.
void Drain(IsochReceiver* receiver) {
    while (FrameCopy* copy = TakeCopy(&receiver->PendingCopies, &receiver->PendingCopiesLock)) {
        ConvertFrame(receiver->Device, copy->Data(), copy->Length);
        ReturnCopy(receiver, copy);
    }
}

// The conversion thread: passive level, one per converting stream from RUN to the stop. Once the
// stop flag is seen no copy is queued any more, so the last drain leaves the list empty.
void ConversionWorker(PVOID context) {
    auto* receiver = static_cast<IsochReceiver*>(context);
    while (!StopRequested(receiver)) {
        KeWaitForSingleObject(&receiver->WorkerEvent, Executive, KernelMode, FALSE, nullptr);
        KeClearEvent(&receiver->WorkerEvent);
        Drain(receiver);
    }
    Drain(receiver);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

// Copies no conversion thread will take (one that could not be waited for may still be running):
// counted as lost and returned unconverted, so that no frame is converted on this thread.
void DiscardPending(IsochReceiver* receiver) {
    while (FrameCopy* copy = TakeCopy(&receiver->PendingCopies, &receiver->PendingCopiesLock)) {
        if (StreamExtension* stream = OpenStreamOf(receiver->Device))
            CountLostFrame(stream);
        ReturnCopy(receiver, copy);
    }
}

NTSTATUS StartWorker(IsochReceiver* receiver) {
    KeClearEvent(&receiver->WorkerEvent);
    std::atomic_ref(receiver->StopFlag).store(0, std::memory_order_release);
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, nullptr, OBJ_KERNEL_HANDLE, nullptr, nullptr);
    HANDLE thread = nullptr;
    NTSTATUS status = PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, &attributes, nullptr, nullptr,
                                           &ConversionWorker, receiver);
    if (NT_SUCCESS(status))
        receiver->WorkerThread = thread;
    return status;
}

// Tells the worker to end and waits until it has converted what was queued.
void StopWorker(IsochReceiver* receiver) {
    std::atomic_ref(receiver->StopFlag).exchange(1, std::memory_order_acq_rel);
    HANDLE handle = receiver->WorkerThread;
    receiver->WorkerThread = nullptr;
    if (handle) {
        PVOID thread = nullptr;
        if (NT_SUCCESS(ObReferenceObjectByHandle(handle, SYNCHRONIZE, *PsThreadType, KernelMode, &thread, nullptr))) {
            KeSetEvent(&receiver->WorkerEvent, IO_NO_INCREMENT, FALSE);
            KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
            ObDereferenceObject(thread);
        }
        ZwClose(handle);
    }
    DiscardPending(receiver);
}

// The converted path: one copy of the frame for the conversion thread.
void QueueForConversion(StreamExtension* stream, IsochReceiver* receiver, const UCHAR* data, ULONG bytes) {
    FrameCopy* copy = TakeCopy(&receiver->FreeCopies, &receiver->FreeCopiesLock);
    if (!copy) {
        stream->Stats.QueueDrops.fetch_add(1);
        stream->Stats.DropCount.fetch_add(1);
        return;
    }
    copy->Length = bytes < copy->Capacity ? bytes : copy->Capacity;
    std::memcpy(copy->Data(), data, copy->Length);
    // The stop flag is looked at only here, under the pending list's lock: a copy once queued is
    // the drain's, so it can never be on both lists.
    KIRQL irql;
    KeAcquireSpinLock(&receiver->PendingCopiesLock, &irql);
    const bool queue = !StopRequested(receiver);
    if (queue)
        InsertTailList(&receiver->PendingCopies, &copy->Links);
    KeReleaseSpinLock(&receiver->PendingCopiesLock, irql);
    if (queue)
        KeSetEvent(&receiver->WorkerEvent, IO_NO_INCREMENT, FALSE);
    else
        ReturnCopy(receiver, copy);
}

} // namespace

NTSTATUS StartReception(DeviceExtension*, StreamExtension* stream) {
    IsochReceiver* receiver = stream->Receiver;
    if (!receiver)
        return STATUS_UNSUCCESSFUL;
    if (receiver->Converting) {
        NTSTATUS status = StartWorker(receiver);
        if (!NT_SUCCESS(status))
            return status;
    }
    NTSTATUS status = AttachAll(receiver);
    if (!NT_SUCCESS(status) && receiver->Converting)
        StopWorker(receiver);
    return status;
}

NTSTATUS StopReception(DeviceExtension*, StreamExtension* stream) {
    IsochReceiver* receiver = stream->Receiver;
    if (!receiver)
        return STATUS_UNSUCCESSFUL;
    NTSTATUS status = DetachAllAndWait(receiver);
    if (receiver->Converting)
        StopWorker(receiver);
    return status;
}

void FrameReceived(DeviceExtension* device, UCHAR* data, ULONG bytes) {
    StreamExtension* stream = OpenStreamOf(device);
    if (!stream || !data || bytes == 0 ||
        std::atomic_ref(stream->StreamState).load(std::memory_order_acquire) != KSSTATE_RUN)
        return;
    if (!stream->NeedsConversion)
        DeliverDirect(device, data, bytes);
    else
        QueueForConversion(stream, stream->Receiver, data, bytes);
}
