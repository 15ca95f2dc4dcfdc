// The thread object, internal to the kernel stand-in. A system thread's object comes from pool and
// is a dispatcher object signalled when the thread ends; every other thread (a test's, the bus's,
// the kernel's own workers) gets one of its own for its lifetime, which is never signalled.
#pragma once

#include "platform/kernel/dispatcher.h"
#include "platform/kernel/list.h"
#include "platform/kernel/system_thread.h"

struct KTHREAD {
    DISPATCHER_HEADER Header; // signalled once a system thread has ended

    // Mutexes the thread owns, through KMUTEX::MutantListEntry; guarded by the dispatcher lock.
    LIST_ENTRY HeldMutexes;

    // System threads only. ReferenceCount counts the handle, object references and the running
    // thread itself, and is guarded by the dispatcher lock; the object returns to pool at zero.
    LONG ReferenceCount;
    bool IsSystemThread;
    NTSTATUS ExitStatus; // written by the thread before its object is signalled
    PKSTART_ROUTINE StartRoutine;
    PVOID StartContext;
};

void InitializeThreadObject(KTHREAD* thread, bool isSystemThread);
