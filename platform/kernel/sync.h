// Dispatcher objects: events and kernel mutexes, and the waits on them (timers and threads, the
// other objects a thread can wait on, live in timer.h and system_thread.h). All dispatcher objects
// share one dispatcher lock, as in the kernel; the records are plain data, valid after their
// initialise call and safe to place in zero-filled extensions.
#pragma once

#include <functional>

#include "platform/kernel/irql.h"
#include "platform/kernel/list.h"
#include "platform/kernel/nt_types.h"

struct KTHREAD;
using PKTHREAD = KTHREAD*;
PKTHREAD KeGetCurrentThread();

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };

// Common head of every object a thread can wait on. Guarded by the dispatcher lock.
struct DISPATCHER_HEADER {
    UCHAR Type;       // DispatcherObjectType
    LONG SignalState; // event: signalled; mutex: 1 when free
};

struct KEVENT {
    DISPATCHER_HEADER Header;
};

// A kernel mutex: recursive for its owner, waited on without a bound. A thread takes mutexes in
// rising level order: taking one while owning another of the same or a higher level is a bug check
// (the order that keeps two paths from deadlocking).
struct KMUTEX {
    DISPATCHER_HEADER Header;
    // Ownership, guarded by the dispatcher lock; MutantListEntry links the mutex into its owner's
    // list of held mutexes.
    PKTHREAD OwnerThread;
    ULONG RecursionCount;
    LIST_ENTRY MutantListEntry;
    ULONG Level;
};

void KeInitializeEvent(KEVENT* event, EVENT_TYPE type, BOOLEAN state);
LONG KeSetEvent(KEVENT* event, LONG increment, BOOLEAN wait);
void KeClearEvent(KEVENT* event);
LONG KeResetEvent(KEVENT* event);
LONG KeReadStateEvent(KEVENT* event);

void KeInitializeMutex(KMUTEX* mutex, ULONG level);
LONG KeReleaseMutex(KMUTEX* mutex, BOOLEAN wait);
LONG KeReadStateMutex(KMUTEX* mutex);
// True when the calling thread owns the mutex: for functions that require it held.
bool KeMutexHeldByCurrentThread(const KMUTEX* mutex);

// Waits for an event, a mutex, a timer or a thread. `timeout` null: no bound; negative: relative 100 ns
// units; positive: absolute system time; zero: poll. Returns STATUS_SUCCESS or STATUS_TIMEOUT. Waiting with a
// non-zero time-out above APC level is a bug check.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               const LARGE_INTEGER* timeout);

namespace ksync {
// Test hook: called in the waiting thread whenever a bounded wait ends in a time-out, before
// KeWaitForSingleObject returns STATUS_TIMEOUT, with the object waited on. It lets a test act at
// the one instant between a time-out and what the waiter does next (an empty function removes it).
void OnWaitTimedOut(std::function<void(PVOID object)> hook);
// Test hook: how many threads are inside a bounded wait right now (their deadline already taken).
size_t BoundedWaitCount();
} // namespace ksync
