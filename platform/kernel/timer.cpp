// Kernel timers: the queue of armed timers and the thread that expires them on a running clock.
#include <condition_variable>
#include <memory>
#include <thread>

#include "platform/kernel/clock.h"
#include "platform/kernel/dispatcher.h"
#include "platform/kernel/timer.h"

namespace {

struct TimerQueue {
    // Guards armed and the arming fields of every KTIMER. Taken before the dispatcher lock and the
    // DPC queue's lock, never after them.
    std::mutex lock;
    std::condition_variable changed; // the timer thread waits here for the next due time
    LIST_ENTRY armed;                // by due time, earliest first; equal times in arming order
    // On a frozen clock a step expires the timers it reaches here, in the stepping thread, so that
    // they have expired when kclock::Advance returns.
    std::unique_ptr<kclock::Subscription> clockChanges;

    TimerQueue() {
        InitializeListHead(&armed);
        clockChanges = std::make_unique<kclock::Subscription>([this] {
            {
                std::lock_guard guard(lock);
                ExpireDue();
            }
            changed.notify_all();
        });
        std::thread([this] { Run(); }).detach();
    }

    // Expires every armed timer whose due time has come: signals it and queues its DPC. Lock held.
    void ExpireDue() {
        const LONGLONG now = kclock::Now();
        while (!IsListEmpty(&armed)) {
            PKTIMER timer = CONTAINING_RECORD(armed.Flink, &KTIMER::TimerListEntry);
            if (timer->DueTime > now)
                return;
            RemoveEntryList(&timer->TimerListEntry);
            timer->Inserted = FALSE;
            kdispatcher::SetSignalState(&timer->Header, 1);
            if (timer->Dpc)
                KeInsertQueueDpc(timer->Dpc, nullptr, nullptr);
        }
    }

    // Lock held.
    void Insert(PKTIMER timer) {
        PLIST_ENTRY before = armed.Flink;
        while (before != &armed &&
               CONTAINING_RECORD(before, &KTIMER::TimerListEntry)->DueTime <= timer->DueTime)
            before = before->Flink;
        InsertTailList(before, &timer->TimerListEntry); // links it in front of `before`
        timer->Inserted = TRUE;
    }

    // Lock held. True when the timer was armed.
    bool Disarm(PKTIMER timer) {
        if (!timer->Inserted)
            return false;
        RemoveEntryList(&timer->TimerListEntry);
        timer->Inserted = FALSE;
        return true;
    }

    // The timer thread: on a running clock it sleeps until the earliest due time and expires the
    // timers due then; on a frozen one it only wakes when the timers or the clock change.
    [[noreturn]] void Run() {
        std::unique_lock guard(lock);
        for (;;) {
            ExpireDue();
            if (IsListEmpty(&armed))
                changed.wait(guard);
            else
                kclock::WaitUntil(changed, guard,
                                  CONTAINING_RECORD(armed.Flink, &KTIMER::TimerListEntry)->DueTime);
        }
    }
};

// Never destroyed: its thread runs for the life of the process.
TimerQueue& TheTimerQueue() {
    static auto* queue = new TimerQueue;
    return *queue;
}

} // namespace

void KeInitializeTimer(PKTIMER timer) {
    KeInitializeTimerEx(timer, NotificationTimer);
}

void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type) {
    // The queue subscribes to the clock when it is made: make it here, where no caller holds a lock
    // that a clock subscriber takes, rather than in the first KeSetTimer.
    TheTimerQueue();
    *timer = KTIMER{};
    std::lock_guard guard(kdispatcher::Lock());
    timer->Header.Type = type == NotificationTimer ? kNotificationTimer : kSyncTimer;
    timer->Header.SignalState = 0;
}

BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc) {
    AssertIrqlAtMost(DISPATCH_LEVEL, "KeSetTimer above dispatch level");
    const LONGLONG deadline = kclock::DeadlineFrom(dueTime.QuadPart);
    TimerQueue& queue = TheTimerQueue();
    bool wasArmed;
    {
        std::lock_guard guard(queue.lock);
        wasArmed = queue.Disarm(timer);
        kdispatcher::SetSignalState(&timer->Header, 0);
        timer->DueTime = deadline;
        timer->Dpc = dpc;
        queue.Insert(timer);
        queue.ExpireDue();
    }
    queue.changed.notify_all();
    return wasArmed;
}

BOOLEAN KeCancelTimer(PKTIMER timer) {
    AssertIrqlAtMost(DISPATCH_LEVEL, "KeCancelTimer above dispatch level");
    TimerQueue& queue = TheTimerQueue();
    std::lock_guard guard(queue.lock);
    return queue.Disarm(timer);
}

BOOLEAN KeReadStateTimer(PKTIMER timer) {
    std::lock_guard guard(kdispatcher::Lock());
    return timer->Header.SignalState != 0;
}
