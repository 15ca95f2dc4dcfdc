/*
 * Events, kernel mutexes and the waits on them, built on one process-wide mutex that serves as the
 * dispatcher lock and one condition variable that every waiter sleeps on. Setters change
 * SignalState under the lock and then notify all waiters. Each woken waiter re-runs TryAcquire on
 * its own object, which decides by object type whether a signal is only observed or consumed, and
 * takes mutex ownership. Bounded waits compute a deadline from kclock and are counted for tests; a
 * time-out calls an optional hook outside the lock. The kdispatcher functions let other object
 * kinds share the same lock and wake-up.
 */
#include "platform/kernel/sync.h"

#include <atomic>
#include <condition_variable>

#include "platform/kernel/clock.h"
#include "platform/kernel/dispatcher.h"
#include "platform/kernel/thread_object.h"

namespace {

// The dispatcher lock. Waiters sleep on one condition variable and re-check their own object (and
// the time) when woken.
struct Dispatcher {
    std::mutex lock;
    std::condition_variable changed;
    // A clock change must wake bounded waits so they re-check their deadline. Taking and dropping
    // the lock first means any waiter that read the time under the lock has reached its wait
    // before the notify, so the wake-up cannot be lost.
    kclock::Subscription clockChanges{[this] {
        { std::lock_guard guard(lock); }
        changed.notify_all();
    }};
};

// Never destroyed: system threads may still wait on it while the process exits.
Dispatcher& TheDispatcher() {
    static auto* dispatcher = new Dispatcher;
    return *dispatcher;
}

// Kept apart from the dispatcher lock, so the hook can be read and run without holding it.
struct TimeOutHook {
    std::mutex lock; // guards hook
    std::function<void(PVOID)> hook;
};

TimeOutHook& TheTimeOutHook() {
    static auto* hook = new TimeOutHook;
    return *hook;
}

// Threads inside a bounded wait that has not ended yet.
std::atomic<size_t>& BoundedWaits() {
    static std::atomic<size_t> count{0};
    return count;
}

// Copies the hook under its lock and calls the copy after the lock is released. A hook that calls
// OnWaitTimedOut then cannot deadlock, and a concurrent replacement cannot destroy the function
// while it runs.
NTSTATUS TimedOut(PVOID object) {
    std::function<void(PVOID)> hook;
    {
        TimeOutHook& timeOutHook = TheTimeOutHook();
        std::lock_guard guard(timeOutHook.lock);
        hook = timeOutHook.hook;
    }
    if (hook)
        hook(object);
    return STATUS_TIMEOUT;
}

// Bug-checks when the calling thread would take `mutex` out of level order. Dispatcher lock held.
void CheckMutexOrder(const KMUTEX* mutex, const KTHREAD* thread) {
    // An owned mutex is already in the held list, so without this early return the walk would
    // bug-check on the mutex's own level.
    if (mutex->OwnerThread == thread)
        return; // recursive acquisition
    for (const LIST_ENTRY* entry = thread->HeldMutexes.Flink; entry != &thread->HeldMutexes;
         entry = entry->Flink) {
        // Example: a thread holding levels 2 and 5 that takes level 5 or level 3 bug-checks,
        // because 5 >= either; taking level 6 passes.
        if (CONTAINING_RECORD(entry, &KMUTEX::MutantListEntry)->Level >= mutex->Level)
            KeBugCheckEx("MUTEX_LEVEL_NUMBER_VIOLATION",
                         "kernel mutex taken while owning one of the same or a higher level");
    }
}

// Takes ownership (or consumes the signal) if the object is signalled. Dispatcher lock held.
bool TryAcquire(DISPATCHER_HEADER* header) {
    // Notification events, notification timers and threads stay signalled for every waiter.
    // Synchronisation events and timers are consumed by the one waiter that sees them.
    switch (header->Type) {
    case kEvent:
    case kNotificationTimer:
    case kThread:
        return header->SignalState != 0;
    case kSyncEvent:
    case kSyncTimer:
        if (header->SignalState == 0)
            return false;
        header->SignalState = 0;
        return true;
    case kMutex: {
        auto* mutex = reinterpret_cast<KMUTEX*>(header);
        PKTHREAD thread = KeGetCurrentThread();
        if (mutex->OwnerThread != nullptr && mutex->OwnerThread != thread)
            return false;
        // Only the first acquisition links the mutex into the owner's held list. Recursive ones
        // only count, and KeReleaseMutex unlinks the mutex when the count returns to 0.
        if (mutex->RecursionCount++ == 0) {
            mutex->OwnerThread = thread;
            InsertTailList(&thread->HeldMutexes, &mutex->MutantListEntry);
        }
        // A mutex reads 0 while owned, recursive takes included; only the final release restores
        // 1.
        header->SignalState = 0;
        return true;
    }
    default:
        KeBugCheckEx("INVALID_DISPATCHER_OBJECT", "wait on an object that was never initialised");
    }
}

} // namespace

namespace kdispatcher {

std::mutex& Lock() {
    return TheDispatcher().lock;
}

void WakeWaiters() {
    TheDispatcher().changed.notify_all();
}

void SetSignalState(DISPATCHER_HEADER* header, LONG state) {
    {
        std::lock_guard guard(Lock());
        header->SignalState = state;
    }
    // Unsignalling wakes no one, because no waiter can be satisfied by an object becoming
    // unsignalled.
    if (state != 0)
        WakeWaiters();
}

} // namespace kdispatcher

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state) {
    std::lock_guard guard(TheDispatcher().lock);
    event->Header.Type = type == NotificationEvent ? kEvent : kSyncEvent;
    event->Header.SignalState = state ? 1 : 0;
}

LONG KeSetEvent(KEVENT* event, LONG, BOOLEAN) {
    Dispatcher& dispatcher = TheDispatcher();
    LONG previous;
    {
        std::lock_guard guard(dispatcher.lock);
        previous = event->Header.SignalState;
        event->Header.SignalState = 1;
    }
    // The notify comes after the lock is dropped; the state already changed under the lock, so no
    // waiter re-checking it can miss the change.
    dispatcher.changed.notify_all();
    return previous;
}

void KeClearEvent(KEVENT* event) {
    std::lock_guard guard(TheDispatcher().lock);
    event->Header.SignalState = 0;
}

LONG KeResetEvent(KEVENT* event) {
    std::lock_guard guard(TheDispatcher().lock);
    LONG previous = event->Header.SignalState;
    event->Header.SignalState = 0;
    return previous;
}

LONG KeReadStateEvent(KEVENT* event) {
    std::lock_guard guard(TheDispatcher().lock);
    return event->Header.SignalState;
}

void KeInitializeMutex(KMUTEX* mutex, ULONG level) {
    std::lock_guard guard(TheDispatcher().lock);
    mutex->Header.Type = kMutex;
    mutex->Header.SignalState = 1;
    mutex->OwnerThread = nullptr;
    mutex->RecursionCount = 0;
    mutex->MutantListEntry = {nullptr, nullptr};
    mutex->Level = level;
}

LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN) {
    Dispatcher& dispatcher = TheDispatcher();
    LONG previous;
    {
        std::lock_guard guard(dispatcher.lock);
        if (mutex->Header.Type != kMutex)
            KeBugCheckEx("INVALID_DISPATCHER_OBJECT", "release of an uninitialised mutex");
        if (mutex->OwnerThread != KeGetCurrentThread())
            KeBugCheckEx("MUTEX_NOT_OWNED", "KeReleaseMutex by a thread that does not own it");
        previous = mutex->Header.SignalState;
        if (--mutex->RecursionCount == 0) {
            RemoveEntryList(&mutex->MutantListEntry);
            mutex->OwnerThread = nullptr;
            mutex->Header.SignalState = 1;
        }
    }
    // Notifies even when only the recursion count dropped; waiters re-check, fail and sleep again.
    dispatcher.changed.notify_all();
    return previous;
}

LONG KeReadStateMutex(KMUTEX* mutex) {
    std::lock_guard guard(TheDispatcher().lock);
    return mutex->Header.SignalState;
}

bool KeMutexHeldByCurrentThread(const KMUTEX* mutex) {
    std::lock_guard guard(TheDispatcher().lock);
    return mutex->OwnerThread == KeGetCurrentThread();
}

NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN,
                               const LARGE_INTEGER* timeout) {
    auto* header = static_cast<DISPATCHER_HEADER*>(object);
    // Only a poll (a zero time-out) on an object other than a mutex may come from above APC level.
    if (header->Type == kMutex)
        AssertIrqlAtMost(APC_LEVEL, "kernel mutex taken above APC level");
    if (!timeout || timeout->QuadPart != 0)
        AssertIrqlAtMost(APC_LEVEL, "wait with a time-out above APC level");

    const bool bounded = timeout != nullptr;
    Dispatcher& dispatcher = TheDispatcher();
    std::unique_lock guard(dispatcher.lock);
    // The deadline is taken under the dispatcher lock, where the wait is counted, so a test that
    // sees the wait counted knows any clock step it makes now falls within the wait.
    const LONGLONG deadline = bounded ? kclock::DeadlineFrom(timeout->QuadPart) : 0;
    if (header->Type == kMutex)
        CheckMutexOrder(reinterpret_cast<const KMUTEX*>(header), KeGetCurrentThread());
    // An object that is already signalled returns at once, without counting a bounded wait.
    if (TryAcquire(header))
        return STATUS_SUCCESS;
    if (!bounded) {
        // The object was just found unsignalled, so the loop sleeps first; a spurious wake-up just
        // loops again.
        do
            dispatcher.changed.wait(guard);
        while (!TryAcquire(header));
        return STATUS_SUCCESS;
    }
    BoundedWaits().fetch_add(1);
    for (;;) {
        if (TryAcquire(header)) {
            BoundedWaits().fetch_sub(1);
            return STATUS_SUCCESS;
        }
        // TryAcquire runs before this check, so an object signalled by the time of the deadline
        // wins over the time-out.
        if (kclock::Now() >= deadline) {
            BoundedWaits().fetch_sub(1);
            // Unlocked before the hook runs, so a hook can set events or wait without deadlocking
            // on the dispatcher lock.
            guard.unlock();
            return TimedOut(object);
        }
        // Sleeps until a notify or the deadline by kclock's time; a clock change also notifies,
        // through clockChanges.
        kclock::WaitUntil(dispatcher.changed, guard, deadline);
    }
}

namespace ksync {
// Read without the dispatcher lock, so the count can change right after it is read.
size_t BoundedWaitCount() {
    return BoundedWaits().load();
}

void OnWaitTimedOut(std::function<void(PVOID object)> hook) {
    TimeOutHook& timeOutHook = TheTimeOutHook();
    std::lock_guard guard(timeOutHook.lock);
    timeOutHook.hook = std::move(hook);
}
} // namespace ksync
