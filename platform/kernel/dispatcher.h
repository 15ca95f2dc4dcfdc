// Internals of the kernel stand-in shared by the files that own dispatcher objects (events and
// mutexes, timers, threads). Not for drivers.
#pragma once

#include <mutex>

#include "platform/kernel/sync.h"

// DISPATCHER_HEADER.Type values.
enum DispatcherObjectType : UCHAR {
    kUninitialised = 0,
    kEvent = 1,
    kSyncEvent = 2,
    kMutex = 3,
    kNotificationTimer = 4,
    kSyncTimer = 5,
    kThread = 6,
};

namespace kdispatcher {

// The dispatcher lock: guards the header of every dispatcher object, the owner fields of mutexes
// and the thread objects' reference counts and held-mutex lists.
std::mutex& Lock();
// Wakes every waiter to re-check its object. Call after changing a signal state, lock released.
void WakeWaiters();
// Sets an object's signal state under the dispatcher lock and wakes the waiters.
void SetSignalState(DISPATCHER_HEADER* header, LONG state);

} // namespace kdispatcher
