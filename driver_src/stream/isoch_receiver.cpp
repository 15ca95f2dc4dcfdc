// The receiver's records: receive-buffer geometry, creation and destruction, and the read queue.
#include "driver_src/stream/isoch_receiver.h"

#include <algorithm>
#include <cstring>

#include "driver_src/device/pool_tags.h"

namespace {

// Room after a frame's descriptors for packets the host controller may still write past them.
ULONGLONG ReserveBytes(ULONG packetBytes) {
    // At least 8192 bytes, or two packets when that is more: 1024-byte packets reserve 8192,
    // 5000-byte packets 10000.
    return std::max<ULONGLONG>(8192, 2ull * packetBytes);
}

// Frees a partly built buffer too: each member only when present, and DescriptorCount stays 0
// until the descriptor array is zeroed, so no MDL pointer is read from uninitialized memory.
void FreeReceiveBuffer(ReceiveBuffer* buffer) {
    if (!buffer)
        return;
    if (buffer->Descriptors) {
        for (ULONG i = 0; i < buffer->DescriptorCount; ++i)
            if (buffer->Descriptors[i].Mdl)
                IoFreeMdl(buffer->Descriptors[i].Mdl);
        ExFreePoolWithTag(buffer->Descriptors, kTagDescriptors);
    }
    if (buffer->AttachIrp)
        IoFreeIrp(buffer->AttachIrp);
    if (buffer->DetachIrp)
        IoFreeIrp(buffer->DetachIrp);
    if (buffer->Data)
        ExFreePoolWithTag(buffer->Data, kTagFrameData);
    ExFreePoolWithTag(buffer, kTagReceiveBuffer);
}

// One buffer with its data block, descriptors (each with its MDL) and two IRPs.
ReceiveBuffer* MakeReceiveBuffer(IsochReceiver* receiver, const ReceiveGeometry& geometry, ULONG index) {
    auto* buffer = static_cast<ReceiveBuffer*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(ReceiveBuffer), kTagReceiveBuffer));
    if (!buffer)
        return nullptr;
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->Receiver = receiver;
    buffer->Index = index;
    KeInitializeSpinLock(&buffer->Lock);
    // Idle starts signalled, so DestroyIsochReceiver's wait returns at once for a buffer never put
    // in use.
    KeInitializeEvent(&buffer->Idle, NotificationEvent, TRUE);

    buffer->Data =
        static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, geometry.DataBytes, kTagFrameData));
    buffer->Descriptors = static_cast<ISOCH_DESCRIPTOR*>(ExAllocatePoolWithTag(
        NonPagedPool, sizeof(ISOCH_DESCRIPTOR) * geometry.DescriptorCount, kTagDescriptors));
    // Each IRP gets one stack location more than the bus device below it.
    const CCHAR stackSize = CCHAR(receiver->LowerDevice->StackSize + 1);
    buffer->AttachIrp = IoAllocateIrp(stackSize, FALSE);
    buffer->DetachIrp = IoAllocateIrp(stackSize, FALSE);
    if (!buffer->Data || !buffer->Descriptors || !buffer->AttachIrp || !buffer->DetachIrp) {
        FreeReceiveBuffer(buffer);
        return nullptr;
    }
    buffer->DataBytes = geometry.DataBytes;
    std::memset(buffer->Descriptors, 0, sizeof(ISOCH_DESCRIPTOR) * geometry.DescriptorCount);
    buffer->DescriptorCount = geometry.DescriptorCount;
    // Descriptor k maps StepBytes of Data at k * StepBytes; only the last may use
    // LastDescriptorBytes, and a zero there means the frame ends on a step boundary, so it maps a
    // whole step. The reserve after the last descriptor has no MDL.
    for (ULONG k = 0; k < geometry.DescriptorCount; ++k) {
        const bool last = k + 1 == geometry.DescriptorCount;
        const ULONG bytes =
            last && geometry.LastDescriptorBytes ? geometry.LastDescriptorBytes : geometry.StepBytes;
        PMDL mdl = IoAllocateMdl(buffer->Data + size_t(k) * geometry.StepBytes, bytes, FALSE, FALSE, nullptr);
        if (!mdl) {
            FreeReceiveBuffer(buffer);
            return nullptr;
        }
        // Data comes from nonpaged pool, so the MDL is filled in place without probing or locking
        // pages.
        MmBuildMdlForNonPagedPool(mdl);
        buffer->Descriptors[k].Mdl = mdl;
    }
    return buffer;
}

// The capacity bytes follow the record in the same allocation; Length 0 marks the copy empty.
FrameCopy* MakeFrameCopy(ULONG capacity) {
    auto* copy = static_cast<FrameCopy*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(FrameCopy) + size_t(capacity), kTagFrameCopy));
    if (copy) {
        copy->Capacity = capacity;
        copy->Length = 0;
    }
    return copy;
}

// Also frees a half-built receiver: slots of Buffers and Copies not yet made are null from the
// zeroing and are skipped. Copies are freed without unlinking from FreeCopies, whose head goes
// with the receiver.
void FreeReceiverRecords(IsochReceiver* receiver) {
    if (receiver->Buffers) {
        for (ULONG i = 0; i < receiver->BufferCount; ++i)
            FreeReceiveBuffer(receiver->Buffers[i]);
        ExFreePoolWithTag(receiver->Buffers, kTagReceiveBuffer);
    }
    for (FrameCopy* copy : receiver->Copies)
        if (copy)
            ExFreePoolWithTag(copy, kTagFrameCopy);
    ExDeleteNPagedLookasideList(&receiver->QueueNodes);
    ExFreePoolWithTag(receiver, kTagReceiver);
}

// The pointer array is zeroed and BufferCount set before any buffer is made, so a failure partway
// leaves null slots for FreeReceiverRecords.
NTSTATUS MakeBuffers(IsochReceiver* receiver, const ReceiveGeometry& geometry) {
    receiver->Buffers = static_cast<ReceiveBuffer**>(ExAllocatePoolWithTag(
        NonPagedPool, sizeof(ReceiveBuffer*) * geometry.BufferCount, kTagReceiveBuffer));
    if (!receiver->Buffers)
        return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(receiver->Buffers, 0, sizeof(ReceiveBuffer*) * geometry.BufferCount);
    receiver->BufferCount = geometry.BufferCount;
    for (ULONG i = 0; i < geometry.BufferCount; ++i) {
        receiver->Buffers[i] = MakeReceiveBuffer(receiver, geometry, i);
        if (!receiver->Buffers[i])
            return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

NTSTATUS MakeFrameCopies(IsochReceiver* receiver, ULONG capacity) {
    for (FrameCopy*& copy : receiver->Copies) {
        copy = MakeFrameCopy(capacity);
        if (!copy)
            return STATUS_INSUFFICIENT_RESOURCES;
        InsertTailList(&receiver->FreeCopies, &copy->Links);
    }
    return STATUS_SUCCESS;
}

} // namespace

// Splits a frame into stepBytes descriptors and spreads the budget of bufferCount step blocks over
// whole frames. A zero input, a frame needing more steps than the budget, or data past 32 bits
// gives an all-zero geometry, whose BufferCount 0 means failure. Example: a 10000-byte frame,
// 4096-byte steps and 1000-byte packets need 3 descriptors; the remainder 1808 rounds up to 2000,
// covering 10192 bytes, plus 8192 reserve makes 18384; a budget of 8 gives 8 / 3 = 2 buffers.
ReceiveGeometry PlanReceiveGeometry(ULONG frameBytes, ULONG stepBytes, ULONG bufferCount, ULONG packetBytes) {
    ReceiveGeometry geometry{};
    if (frameBytes == 0 || stepBytes == 0 || packetBytes == 0)
        return geometry;
    // In 64 bits: a frame near 4 GiB would wrap the descriptor count to zero in 32.
    const ULONGLONG descriptors =
        stepBytes >= frameBytes ? 1 : (ULONGLONG(frameBytes) + stepBytes - 1) / stepBytes;
    if (descriptors > bufferCount)
        return geometry; // not even one whole frame's buffer
    geometry.StepBytes = stepBytes;
    geometry.DescriptorCount = ULONG(descriptors);
    // A single descriptor covers a whole step even when the frame is smaller.
    ULONGLONG covered = stepBytes;
    if (descriptors > 1) {
        const ULONG remainder = frameBytes % stepBytes;
        if (remainder != 0)
            geometry.LastDescriptorBytes =
                ULONG((ULONGLONG(remainder) + packetBytes - 1) / packetBytes * packetBytes);
        covered = (descriptors - 1) * stepBytes + (remainder ? geometry.LastDescriptorBytes : stepBytes);
    }
    const ULONGLONG dataBytes = covered + ReserveBytes(packetBytes);
    if (dataBytes > 0xFFFFFFFFull)
        return ReceiveGeometry{};
    geometry.BufferCount = bufferCount / geometry.DescriptorCount;
    geometry.DataBytes = ULONG(dataBytes);
    return geometry;
}

// A stream gets at most one receiver. All locks, lists and the node lookaside list exist before
// any buffer is made, because FreeReceiverRecords deletes that list on any failure;
// stream->Receiver is set only on full success.
NTSTATUS CreateIsochReceiver(DeviceExtension* device, StreamExtension* stream) {
    if (stream->Receiver)
        return STATUS_UNSUCCESSFUL;
    const ReceiveGeometry geometry = PlanReceiveGeometry(stream->CameraFrameBytes, device->Isoch.BufferBytes,
                                                         device->Isoch.BufferCount, stream->PacketBytes);
    if (geometry.BufferCount == 0)
        return STATUS_INSUFFICIENT_RESOURCES;
    auto* receiver =
        static_cast<IsochReceiver*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IsochReceiver), kTagReceiver));
    if (!receiver)
        return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(receiver, 0, sizeof(*receiver));
    receiver->Resource = device->Isoch.Resource;
    receiver->PacketBytes = stream->PacketBytes;
    receiver->LowerDevice = device->BusDeviceObject;
    receiver->OnFrame = &FrameReceived;
    receiver->Device = device;
    receiver->LastDescriptorBytes = geometry.LastDescriptorBytes;
    receiver->Converting = stream->NeedsConversion;
    KeInitializeSpinLock(&receiver->ReadQueueLock);
    InitializeListHead(&receiver->ReadQueue);
    ExInitializeNPagedLookasideList(&receiver->QueueNodes, nullptr, nullptr, 0, sizeof(ReadQueueNode),
                                    kTagQueueNode, 0);
    KeInitializeSpinLock(&receiver->FreeCopiesLock);
    InitializeListHead(&receiver->FreeCopies);
    KeInitializeSpinLock(&receiver->PendingCopiesLock);
    InitializeListHead(&receiver->PendingCopies);
    KeInitializeEvent(&receiver->WorkerEvent, NotificationEvent, FALSE);

    NTSTATUS status = MakeBuffers(receiver, geometry);
    // Only a converting stream gets frame copies, each sized to hold a whole camera frame.
    if (NT_SUCCESS(status) && receiver->Converting)
        status = MakeFrameCopies(receiver, stream->CameraFrameBytes);
    if (!NT_SUCCESS(status)) {
        FreeReceiverRecords(receiver);
        return status;
    }
    stream->Receiver = receiver;
    return STATUS_SUCCESS;
}

// Detaches every buffer, then also waits on each buffer's Idle event before anything is freed; the
// stream drops its pointer before the records go.
void DestroyIsochReceiver(StreamExtension* stream) {
    IsochReceiver* receiver = stream->Receiver;
    if (!receiver)
        return;
    DetachAllAndWait(receiver);
    for (ULONG i = 0; i < receiver->BufferCount; ++i) {
        ReceiveBuffer* buffer = receiver->Buffers[i];
        if (buffer)
            KeWaitForSingleObject(&buffer->Idle, Executive, KernelMode, FALSE, nullptr);
    }
    stream->Receiver = nullptr;
    FreeReceiverRecords(receiver);
}

// Appends at the tail under ReadQueueLock while TakeReadRequest removes from the head, so requests
// are served oldest first; false when no node can be had, leaving the request unqueued.
bool QueueReadNode(IsochReceiver* receiver, PHW_STREAM_REQUEST_BLOCK srb) {
    auto* node = static_cast<ReadQueueNode*>(ExAllocateFromNPagedLookasideList(&receiver->QueueNodes));
    if (!node)
        return false;
    node->Srb = srb;
    ExInterlockedInsertTailList(&receiver->ReadQueue, &node->Links, &receiver->ReadQueueLock);
    return true;
}

// Null on an empty queue; the node returns to the lookaside list and only the SRB is handed out.
PHW_STREAM_REQUEST_BLOCK TakeReadRequest(IsochReceiver* receiver) {
    PLIST_ENTRY entry = ExInterlockedRemoveHeadList(&receiver->ReadQueue, &receiver->ReadQueueLock);
    if (!entry)
        return nullptr;
    auto* node = CONTAINING_RECORD(entry, &ReadQueueNode::Links);
    PHW_STREAM_REQUEST_BLOCK srb = node->Srb;
    ExFreeToNPagedLookasideList(&receiver->QueueNodes, node);
    return srb;
}

// The node is freed after the lock is released; true means the request was still queued and no
// frame path can take it any more.
bool RemoveReadRequest(IsochReceiver* receiver, PHW_STREAM_REQUEST_BLOCK srb) {
    ReadQueueNode* found = nullptr;
    KIRQL irql;
    KeAcquireSpinLock(&receiver->ReadQueueLock, &irql);
    for (PLIST_ENTRY entry = receiver->ReadQueue.Flink; entry != &receiver->ReadQueue; entry = entry->Flink) {
        auto* node = CONTAINING_RECORD(entry, &ReadQueueNode::Links);
        if (node->Srb == srb) {
            RemoveEntryList(entry);
            found = node;
            break;
        }
    }
    KeReleaseSpinLock(&receiver->ReadQueueLock, irql);
    if (found)
        ExFreeToNPagedLookasideList(&receiver->QueueNodes, found);
    return found != nullptr;
}
