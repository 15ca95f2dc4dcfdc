// The receive-buffer cycle: idle -> attaching -> attached -> detaching -> idle (frame handed on)
// -> attaching again, unless the buffer is stopping or a request failed.
//
// The completion routines and the descriptor routine run in the bus driver's completion context,
// at dispatch level; attach and detach may be started from there or from a passive-level thread
// stopping reception. Each buffer's Lock serialises them. Every step out of idle is decided under
// the lock together with the stop flag, and once a buffer is idle (its Idle event set) no routine
// of this cycle touches it again: a stopping thread may free or re-attach it from then on. The bus
// completes every request it is given, so a request's completion routine always finishes the step
// its sender began; the sender does not look at the buffer after sending.
#include <atomic>

#include "driver_src/stream/isoch_receiver.h"

namespace {

NTSTATUS AttachComplete(PDEVICE_OBJECT, PIRP irp, PVOID context);
NTSTATUS DetachComplete(PDEVICE_OBJECT, PIRP irp, PVOID context);
void DescriptorComplete(PVOID context1, PVOID context2);

bool IsStopping(ReceiveBuffer* buffer) {
    return std::atomic_ref(buffer->Stopping).load(std::memory_order_acquire) != 0;
}

void Lock(ReceiveBuffer* buffer) {
    KIRQL irql;
    KeAcquireSpinLock(&buffer->Lock, &irql);
    buffer->SavedIrql = irql;
}

void Unlock(ReceiveBuffer* buffer) {
    KeReleaseSpinLock(&buffer->Lock, buffer->SavedIrql);
}

// Sends one of the buffer's IRBs on its reused IRP to the bus driver.
NTSTATUS SendToBus(ReceiveBuffer* buffer, PIRP irp, IRB* irb, PIO_COMPLETION_ROUTINE completion) {
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_1394_CLASS;
    next->Parameters.Others.Argument1 = irb;
    IoSetCompletionRoutine(irp, completion, buffer, true, true, true);
    return IofCallDriver(buffer->Receiver->LowerDevice, irp);
}

// Back to idle. Lock held; the caller releases it and touches the buffer no more.
void ReturnToIdle(ReceiveBuffer* buffer) {
    buffer->State = kBufferIdle;
    KeSetEvent(&buffer->Idle, IO_NO_INCREMENT, FALSE);
}

// An attach or detach request for the buffer's descriptors on the stream's resource (the two share
// their layout).
IRB& DescribeBuffer(ReceiveBuffer* buffer, IRB& irb, ULONG function) {
    irb = IRB{};
    irb.FunctionNumber = function;
    auto& request =
        function == REQUEST_ISOCH_ATTACH_BUFFERS ? irb.u.IsochAttachBuffers : irb.u.IsochDetachBuffers;
    request.hResource = buffer->Receiver->Resource;
    request.nNumberOfDescriptors = buffer->DescriptorCount;
    request.pIsochDescriptor = buffer->Descriptors;
    return irb;
}

void PrepareDescriptors(ReceiveBuffer* buffer) {
    IsochReceiver* receiver = buffer->Receiver;
    for (ULONG k = 0; k < buffer->DescriptorCount; ++k) {
        ISOCH_DESCRIPTOR& descriptor = buffer->Descriptors[k];
        PMDL mdl = descriptor.Mdl;
        descriptor = ISOCH_DESCRIPTOR{};
        descriptor.Mdl = mdl;
        descriptor.ulLength = MmGetMdlByteCount(mdl);
        descriptor.nMaxBytesPerFrame = receiver->PacketBytes;
    }
    ISOCH_DESCRIPTOR& first = buffer->Descriptors[0];
    first.fulFlags = DESCRIPTOR_SYNCH_ON_SY | DESCRIPTOR_USE_SY_TAG_IN_FIRST;
    first.ulSynch = 1; // the camera marks the first packet of a frame with sy = 1
    ISOCH_DESCRIPTOR& last = buffer->Descriptors[buffer->DescriptorCount - 1];
    last.Callback = &DescriptorComplete;
    last.Context1 = receiver;
    last.Context2 = buffer;
    if (receiver->LastDescriptorBytes)
        last.ulLength = receiver->LastDescriptorBytes;
}

// Lock held and the buffer not stopping; released here. The completion routine takes it on.
NTSTATUS SendAttach(ReceiveBuffer* buffer) {
    buffer->State = kBufferAttaching;
    buffer->Filled = FALSE;
    KeClearEvent(&buffer->Idle);
    PrepareDescriptors(buffer);
    IRB& irb = DescribeBuffer(buffer, buffer->AttachIrb, REQUEST_ISOCH_ATTACH_BUFFERS);
    PIRP irp = buffer->AttachIrp;
    Unlock(buffer);
    return SendToBus(buffer, irp, &irb, &AttachComplete);
}

NTSTATUS AttachBuffer(ReceiveBuffer* buffer) {
    Lock(buffer);
    if (IsStopping(buffer)) {
        Unlock(buffer);
        return STATUS_CANCELLED;
    }
    return SendAttach(buffer);
}

// Lock held; released here.
NTSTATUS DetachBuffer(ReceiveBuffer* buffer) {
    if (std::atomic_ref(buffer->DetachPending).exchange(1) == 1) {
        Unlock(buffer);
        return STATUS_CANCELLED;
    }
    buffer->State = kBufferDetaching;
    IRB& irb = DescribeBuffer(buffer, buffer->DetachIrb, REQUEST_ISOCH_DETACH_BUFFERS);
    PIRP irp = buffer->DetachIrp;
    Unlock(buffer);
    return SendToBus(buffer, irp, &irb, &DetachComplete);
}

NTSTATUS AttachComplete(PDEVICE_OBJECT, PIRP irp, PVOID context) {
    auto* buffer = static_cast<ReceiveBuffer*>(context);
    const NTSTATUS status = irp->IoStatus.Status;
    Lock(buffer);
    IoReuseIrp(irp, STATUS_SUCCESS);
    if (!NT_SUCCESS(status)) {
        ReturnToIdle(buffer);
        Unlock(buffer);
    } else if (IsStopping(buffer)) {
        DetachBuffer(buffer); // releases the lock
    } else {
        buffer->State = kBufferAttached;
        Unlock(buffer);
    }
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// The bus filled the buffer's last descriptor: the frame is complete.
void DescriptorComplete(PVOID, PVOID context2) {
    auto* buffer = static_cast<ReceiveBuffer*>(context2);
    Lock(buffer);
    if (buffer->State != kBufferAttached) {
        Unlock(buffer);
        return;
    }
    buffer->Filled = TRUE;
    DetachBuffer(buffer); // releases the lock
}

ULONG ReceivedBytes(const ReceiveBuffer* buffer) {
    ULONGLONG bytes = 0;
    for (ULONG k = 0; k < buffer->DescriptorCount; ++k)
        bytes += buffer->Descriptors[k].ulLength;
    return bytes > buffer->DataBytes ? buffer->DataBytes : ULONG(bytes);
}

NTSTATUS DetachComplete(PDEVICE_OBJECT, PIRP irp, PVOID context) {
    auto* buffer = static_cast<ReceiveBuffer*>(context);
    IsochReceiver* receiver = buffer->Receiver;
    Lock(buffer);
    std::atomic_ref(buffer->DetachPending).store(0);
    const NTSTATUS status = irp->IoStatus.Status;
    // Only a list the bus filled is a frame; a detach that stopping started carries no frame.
    if (buffer->Filled)
        receiver->OnFrame(receiver->Device, buffer->Data, ReceivedBytes(buffer));
    buffer->Filled = FALSE;
    IoReuseIrp(irp, STATUS_SUCCESS);
    // Straight back to the bus without passing through idle, decided under the lock with the stop
    // flag: a stop either sees the buffer attaching and waits for it, or the buffer stays idle.
    if (NT_SUCCESS(status) && !IsStopping(buffer)) {
        SendAttach(buffer); // releases the lock
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    ReturnToIdle(buffer);
    Unlock(buffer);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void WaitUntilIdle(ReceiveBuffer* buffer) {
    KeWaitForSingleObject(&buffer->Idle, Executive, KernelMode, FALSE, nullptr);
    Lock(buffer);
    buffer->State = kBufferIdle;
    Unlock(buffer);
}

} // namespace

NTSTATUS AttachAll(IsochReceiver* receiver) {
    if (!receiver->Resource)
        return STATUS_INVALID_DEVICE_STATE; // a bus reset took it, and it could not be had again
    for (ULONG i = 0; i < receiver->BufferCount; ++i) {
        ReceiveBuffer* buffer = receiver->Buffers[i];
        std::atomic_ref(buffer->Stopping).store(0, std::memory_order_release);
        KeSetEvent(&buffer->Idle, IO_NO_INCREMENT, FALSE);
        NTSTATUS status = AttachBuffer(buffer);
        if (!NT_SUCCESS(status)) {
            DetachAllAndWait(receiver);
            return status;
        }
    }
    return STATUS_SUCCESS;
}

NTSTATUS DetachAllAndWait(IsochReceiver* receiver) {
    NTSTATUS result = STATUS_SUCCESS;
    for (ULONG i = 0; i < receiver->BufferCount; ++i) {
        ReceiveBuffer* buffer = receiver->Buffers[i];
        std::atomic_ref(buffer->Stopping).store(1, std::memory_order_release);
        Lock(buffer);
        switch (buffer->State) {
        case kBufferAttaching:
        case kBufferDetaching:
            Unlock(buffer);
            WaitUntilIdle(buffer);
            break;
        case kBufferAttached: {
            NTSTATUS status = DetachBuffer(buffer); // releases the lock
            if (!NT_SUCCESS(status) && status != STATUS_CANCELLED)
                result = status;
            WaitUntilIdle(buffer);
            break;
        }
        default:
            Unlock(buffer);
            break;
        }
    }
    return result;
}

void UseReceiveResource(IsochReceiver* receiver, HANDLE resource) {
    DetachAllAndWait(receiver);
    receiver->Resource = resource;
}
