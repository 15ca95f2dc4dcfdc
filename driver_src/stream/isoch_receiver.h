// Isochronous reception of an open pin: receive buffers that each hold one whole camera frame and
// cycle through the bus driver (attach, filled, detach, hand the frame on, attach again), the queue
// of pending read requests, and for streams that convert, three frame copies and the conversion
// thread that works them off.
//
// Execution contexts: the attach/detach completion routines and the descriptor routine run in the
// bus driver's completion context at dispatch level; the frame path below them (FrameReceived and
// the direct delivery) therefore runs at dispatch level with the buffer's spin lock held. Create,
// start, stop and destroy run at passive level under DeviceMutex.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/lookaside.h"

// One pending SRB_READ_DATA in the read queue.
struct ReadQueueNode {
    LIST_ENTRY Links;
    PHW_STREAM_REQUEST_BLOCK Srb;
};
static_assert(sizeof(ReadQueueNode) == 24);

// A raw frame waiting for the conversion thread; Data follows the record.
struct FrameCopy {
    LIST_ENTRY Links;
    ULONG Capacity; // the camera frame's bytes
    ULONG Length;   // bytes of this frame
    UCHAR* Data() { return reinterpret_cast<UCHAR*>(this + 1); }
};

enum ReceiveBufferState : ULONG {
    kBufferIdle = 0,
    kBufferAttaching = 1,
    kBufferAttached = 2,
    kBufferDetaching = 3,
};

struct IsochReceiver;

// One receive buffer: a whole frame in Data, described to the bus by one descriptor per part.
struct ReceiveBuffer {
    // The frame's parts and the two requests that attach and detach them, made once and reused.
    ISOCH_DESCRIPTOR* Descriptors;
    ULONG DescriptorCount;
    IRB AttachIrb;
    PIRP AttachIrp;
    IRB DetachIrb;
    PIRP DetachIrp;

    IsochReceiver* Receiver;
    UCHAR* Data; // non-paged: the descriptors' memory followed by a reserve for the last packets
    ULONG DataBytes;

    // Lock guards State and Filled, and serialises the completion routines of this buffer.
    KSPIN_LOCK Lock;
    KIRQL SavedIrql;
    LONG Stopping;       // set while reception stops (atomic)
    ULONG State;         // ReceiveBufferState
    BOOLEAN Filled;      // the bus filled the list: a detach hands the frame on only then
    LONG DetachPending;  // a detach IRP is outstanding (changed only by interlocked exchange)
    KEVENT Idle;         // signalled whenever State returns to idle
    ULONG Index;         // position in the receiver's buffer array
};

// Called with each received frame; runs at dispatch level with the buffer's lock held.
using FrameRoutine = void (*)(DeviceExtension* device, UCHAR* data, ULONG bytes);

inline constexpr ULONG kFrameCopyCount = 3;

struct IsochReceiver {
    ReceiveBuffer** Buffers;
    ULONG BufferCount;
    HANDLE Resource; // the stream's isochronous resource; replaced after a bus reset while every
                     // buffer is idle (UseReceiveResource), under DeviceMutex
    ULONG PacketBytes;
    PDEVICE_OBJECT LowerDevice; // the bus driver
    FrameRoutine OnFrame;
    DeviceExtension* Device;
    ULONG LastDescriptorBytes; // the last descriptor's length when the frame ends mid-step, else 0
    BOOLEAN Converting;        // frames go to the conversion thread (the stream's NeedsConversion)

    // Pending read requests, oldest first. Inserted at passive level under DeviceMutex, taken at
    // dispatch level by the frame path: the list is guarded by ReadQueueLock alone.
    KSPIN_LOCK ReadQueueLock;
    LIST_ENTRY ReadQueue;
    NPAGED_LOOKASIDE_LIST QueueNodes; // ReadQueueNode blocks

    // Conversion: the frame copies are on exactly one of the two lists or in the hands of the
    // frame path or the worker. Each list is guarded by its own spin lock.
    FrameCopy* Copies[kFrameCopyCount];
    KSPIN_LOCK FreeCopiesLock;
    LIST_ENTRY FreeCopies;
    KSPIN_LOCK PendingCopiesLock;
    LIST_ENTRY PendingCopies;
    KEVENT WorkerEvent;  // notification: copies are pending, or the worker must stop
    HANDLE WorkerThread; // while the worker runs (passive level, under DeviceMutex, only)
    LONG StopFlag;       // atomic: the worker must end; no copy is queued while it is set
};

// The receive-buffer layout for one frame.
struct ReceiveGeometry {
    ULONG DescriptorCount;     // descriptors per buffer
    ULONG StepBytes;           // bytes of every descriptor but perhaps the last
    ULONG LastDescriptorBytes; // the last one's bytes when the frame ends mid-step, else 0
    ULONG BufferCount;         // receive buffers
    ULONG DataBytes;           // each buffer's data block, reserve included
};
ReceiveGeometry PlanReceiveGeometry(ULONG frameBytes, ULONG stepBytes, ULONG bufferCount, ULONG packetBytes);

// At open, once the resource handle exists. STATUS_UNSUCCESSFUL when the stream has a receiver;
// STATUS_INSUFFICIENT_RESOURCES when memory, an MDL or an IRP is missing (nothing is left).
NTSTATUS CreateIsochReceiver(DeviceExtension* device, StreamExtension* stream);
// At close: detaches and frees everything.
void DestroyIsochReceiver(StreamExtension* stream);

// KSSTATE_RUN: the conversion thread (when converting), then every buffer attached. A failure
// undoes what it started.
NTSTATUS StartReception(DeviceExtension* device, StreamExtension* stream);
// Detaches every buffer and waits, stops the conversion thread, then converts what it left.
NTSTATUS StopReception(DeviceExtension* device, StreamExtension* stream);

// Every buffer attached to the receiver's resource; without one nothing is sent
// (STATUS_INVALID_DEVICE_STATE).
NTSTATUS AttachAll(IsochReceiver* receiver);
NTSTATUS DetachAllAndWait(IsochReceiver* receiver);
// Detaches every buffer and waits; from then on the buffers attach to `resource` (null: to none
// until another is given). Used when the resource is replaced after a bus reset.
void UseReceiveResource(IsochReceiver* receiver, HANDLE resource);

// The frame path: ignores frames unless the pin runs, then delivers directly or queues a copy.
void FrameReceived(DeviceExtension* device, UCHAR* data, ULONG bytes);

// The read queue. Queue takes a node (false: none to be had); Take removes the oldest request
// (null when none); Remove unlinks one request if it is still queued.
bool QueueReadNode(IsochReceiver* receiver, PHW_STREAM_REQUEST_BLOCK srb);
PHW_STREAM_REQUEST_BLOCK TakeReadRequest(IsochReceiver* receiver);
bool RemoveReadRequest(IsochReceiver* receiver, PHW_STREAM_REQUEST_BLOCK srb);
