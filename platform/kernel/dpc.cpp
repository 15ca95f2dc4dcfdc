// The DPC queue and the kernel's DPC thread.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/kernel/timer.h"

namespace {

struct DpcQueue {
    // Guards queue, nextSerial, runningSerial and the queue state of every KDPC.
    std::mutex lock;
    std::condition_variable queued;  // the DPC thread waits here for work
    std::condition_variable retired; // KeFlushQueuedDpcs waits here for DPCs to leave
    LIST_ENTRY queue;
    ULONGLONG nextSerial = 1;
    ULONGLONG runningSerial = 0; // serial of the DPC whose routine runs now; 0 when none

    DpcQueue() {
        InitializeListHead(&queue);
        std::thread([this] { Run(); }).detach();
    }

    // True when no DPC queued with a serial up to `serial` is still queued or running. Lock held.
    bool RetiredUpTo(ULONGLONG serial) const {
        bool queuedBefore = !IsListEmpty(&queue) &&
                            CONTAINING_RECORD(queue.Flink, &KDPC::DpcListEntry)->QueueSerial <= serial;
        bool runningBefore = runningSerial != 0 && runningSerial <= serial;
        return !queuedBefore && !runningBefore;
    }

    // The DPC thread: takes DPCs in queue order and runs each at DISPATCH_LEVEL. The KDPC is not
    // touched once its routine has been called: the routine may free it.
    [[noreturn]] void Run() {
        std::unique_lock guard(lock);
        for (;;) {
            queued.wait(guard, [this] { return !IsListEmpty(&queue); });
            PKDPC dpc = CONTAINING_RECORD(RemoveHeadList(&queue), &KDPC::DpcListEntry);
            runningSerial = dpc->QueueSerial;
            dpc->QueueSerial = 0;
            PKDEFERRED_ROUTINE routine = dpc->DeferredRoutine;
            PVOID context = dpc->DeferredContext;
            PVOID argument1 = dpc->SystemArgument1;
            PVOID argument2 = dpc->SystemArgument2;
            guard.unlock();

            KIRQL oldIrql;
            KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
            routine(dpc, context, argument1, argument2);
            if (KeGetCurrentIrql() != DISPATCH_LEVEL)
                KeBugCheckEx("IRQL_NOT_DISPATCH_LEVEL", "DPC routine returned at another level");
            KeLowerIrql(oldIrql);

            guard.lock();
            runningSerial = 0;
            retired.notify_all();
        }
    }
};

// Never destroyed: its thread runs for the life of the process.
DpcQueue& TheDpcQueue() {
    static auto* queue = new DpcQueue;
    return *queue;
}

} // namespace

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context) {
    *dpc = KDPC{};
    dpc->DeferredRoutine = routine;
    dpc->DeferredContext = context;
}

BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID systemArgument1, PVOID systemArgument2) {
    DpcQueue& queue = TheDpcQueue();
    {
        std::lock_guard guard(queue.lock);
        if (dpc->QueueSerial != 0)
            return FALSE;
        dpc->QueueSerial = queue.nextSerial++;
        dpc->SystemArgument1 = systemArgument1;
        dpc->SystemArgument2 = systemArgument2;
        InsertTailList(&queue.queue, &dpc->DpcListEntry);
    }
    queue.queued.notify_one();
    return TRUE;
}

BOOLEAN KeRemoveQueueDpc(PKDPC dpc) {
    DpcQueue& queue = TheDpcQueue();
    {
        std::lock_guard guard(queue.lock);
        if (dpc->QueueSerial == 0)
            return FALSE;
        RemoveEntryList(&dpc->DpcListEntry);
        dpc->QueueSerial = 0;
    }
    queue.retired.notify_all();
    return TRUE;
}

void KeFlushQueuedDpcs() {
    AssertIrqlAtMost(PASSIVE_LEVEL, "KeFlushQueuedDpcs above passive level");
    DpcQueue& queue = TheDpcQueue();
    std::unique_lock guard(queue.lock);
    const ULONGLONG lastQueued = queue.nextSerial - 1;
    queue.retired.wait(guard, [&] { return queue.RetiredUpTo(lastQueued); });
}
