// Work items and the system worker threads that run them.
#include "platform/kernel/work_item.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct WorkQueue {
    std::mutex lock; // guards queue and the queue state of every IO_WORKITEM
    std::condition_variable queued;
    LIST_ENTRY queue;

    WorkQueue() {
        InitializeListHead(&queue);
        for (int i = 0; i < kSystemWorkerThreads; ++i)
            std::thread([this] { Run(); }).detach();
    }

    // A worker: the item is taken off the queue before its routine runs, so that the routine may
    // free it or queue it again, and it is not touched afterwards.
    [[noreturn]] void Run() {
        std::unique_lock guard(lock);
        for (;;) {
            queued.wait(guard, [this] { return !IsListEmpty(&queue); });
            PIO_WORKITEM item = CONTAINING_RECORD(RemoveHeadList(&queue), &IO_WORKITEM::ListEntry);
            item->Queued = FALSE;
            PIO_WORKITEM_ROUTINE routine = item->Routine;
            PDEVICE_OBJECT device = item->DeviceObject;
            PVOID context = item->Context;
            guard.unlock();
            routine(device, context);
            if (KeGetCurrentIrql() != PASSIVE_LEVEL)
                KeBugCheckEx("WORKER_THREAD_RETURNED_AT_BAD_IRQL",
                             "work item routine returned above passive level");
            guard.lock();
        }
    }
};

// Never destroyed: its threads run for the life of the process.
WorkQueue& TheWorkQueue() {
    static auto* queue = new WorkQueue;
    return *queue;
}

} // namespace

PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT deviceObject) {
    AssertIrqlAtMost(DISPATCH_LEVEL, "IoAllocateWorkItem above dispatch level");
    auto* item =
        static_cast<PIO_WORKITEM>(ExAllocatePoolWithTag(NonPagedPool, sizeof(IO_WORKITEM), kWorkItemTag));
    if (!item)
        return nullptr;
    *item = IO_WORKITEM{};
    item->DeviceObject = deviceObject;
    return item;
}

void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queueType,
                     PVOID context) {
    AssertIrqlAtMost(DISPATCH_LEVEL, "IoQueueWorkItem above dispatch level");
    WorkQueue& queue = TheWorkQueue();
    {
        std::lock_guard guard(queue.lock);
        if (item->Queued)
            KeBugCheckEx("WORKER_INVALID", "work item queued while it is already queued");
        item->Queued = TRUE;
        item->Routine = routine;
        item->Context = context;
        item->QueueType = queueType;
        InsertTailList(&queue.queue, &item->ListEntry);
    }
    queue.queued.notify_one();
}

void IoFreeWorkItem(PIO_WORKITEM item) {
    {
        std::lock_guard guard(TheWorkQueue().lock);
        if (item->Queued)
            KeBugCheckEx("WORKER_INVALID", "free of a work item that is still queued");
    }
    ExFreePoolWithTag(item, kWorkItemTag);
}
