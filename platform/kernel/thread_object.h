// The thread object, internal to the kernel stand-in. A system thread's object is an object of the
// object manager (pool under kThreadObjectTag, reference-counted) and a dispatcher object signalled
// when the thread ends; every other thread (a test's, the bus's, the kernel's own workers) gets one
// of its own for its lifetime, which is never signalled and never referenced.
#pragma once

#include "platform/kernel/dispatcher.h"
#include "platform/kernel/list.h"
#include "platform/kernel/system_thread.h"

struct KTHREAD {
    DISPATCHER_HEADER Header; // signalled once a system thread has ended

    // Mutexes the thread owns, through KMUTEX::MutantListEntry; guarded by the dispatcher lock.
    LIST_ENTRY HeldMutexes;

    // System threads only. The object's references are the handle's, other references and the
    // running thread's own, which it drops as it ends.
    bool IsSystemThread;
    NTSTATUS ExitStatus; // written by the thread before its object is signalled
    PKSTART_ROUTINE StartRoutine;
    PVOID StartContext;
};

void InitializeThreadObject(KTHREAD* thread, bool isSystemThread);
