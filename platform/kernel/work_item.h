// Work items: a driver's way from dispatch level to a routine that runs at PASSIVE_LEVEL on a
// system worker thread. The queue types are accepted as the kernel takes them; the stand-in serves
// all of them from one queue, in order, on a few worker threads.
#pragma once

#include "platform/kernel/io.h"

enum WORK_QUEUE_TYPE { CriticalWorkQueue = 0, DelayedWorkQueue = 1, HyperCriticalWorkQueue = 2 };

// Called at PASSIVE_LEVEL on a system worker thread; may free its own work item.
using PIO_WORKITEM_ROUTINE = void (*)(PDEVICE_OBJECT deviceObject, PVOID context);

inline constexpr ULONG kWorkItemTag = PoolTag("IoWk");
// The system worker threads: enough that a routine waiting for another work item does not stall
// the queue.
inline constexpr int kSystemWorkerThreads = 4;

struct IO_WORKITEM {
    // Queue state, guarded by the worker queue's lock.
    LIST_ENTRY ListEntry;
    BOOLEAN Queued;
    PIO_WORKITEM_ROUTINE Routine;
    PVOID Context;
    WORK_QUEUE_TYPE QueueType;

    PDEVICE_OBJECT DeviceObject; // fixed at allocation
};
using PIO_WORKITEM = IO_WORKITEM*;

// A work item from non-paged pool, or null when the pool has none. At or below dispatch level.
PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT deviceObject);
// Queues `routine(deviceObject, context)`. Queuing an item that is already queued is a bug check.
// At or below dispatch level.
void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queueType,
                     PVOID context);
// Frees an item that is not queued (freeing a queued one is a bug check); its routine may free it.
void IoFreeWorkItem(PIO_WORKITEM item);
