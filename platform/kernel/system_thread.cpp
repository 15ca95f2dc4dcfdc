#include "platform/kernel/system_thread.h"

#include <thread>

#include "platform/kernel/thread_object.h"

namespace {

// Runs when the last reference to a system thread's object goes. It may run under the dispatcher
// lock (the ending thread drops its reference there), so it must not take that lock.
void DeleteThreadObject(PVOID object) {
    static_cast<PKTHREAD>(object)->Header.Type = kUninitialised;
}

OBJECT_TYPE threadType{"Thread", kThreadObjectTag, DeleteThreadObject};
POBJECT_TYPE threadTypePointer = &threadType;

// Thrown by PsTerminateSystemThread, caught at the top of the system thread.
struct SystemThreadExit {
    NTSTATUS status;
};

// The object of the system thread running on this thread, or null on any other thread.
thread_local PKTHREAD currentSystemThread = nullptr;

// The object of a thread the kernel did not start (a test's, the bus's, the kernel's own workers).
struct OrdinaryThread {
    KTHREAD object;
    OrdinaryThread() { InitializeThreadObject(&object, false); }
};
thread_local OrdinaryThread ordinaryThread;

// The end of a system thread: its object is signalled and the running thread's reference dropped
// in one step under the dispatcher lock, so a waiter that wakes already holds the last references.
void EndSystemThread(PKTHREAD thread, NTSTATUS status) {
    {
        std::lock_guard guard(kdispatcher::Lock());
        thread->ExitStatus = status;
        thread->Header.SignalState = 1;
        ObfDereferenceObject(thread);
    }
    kdispatcher::WakeWaiters();
}

void RunSystemThread(PKTHREAD thread) {
    currentSystemThread = thread;
    NTSTATUS status = STATUS_SUCCESS;
    try {
        thread->StartRoutine(thread->StartContext);
    } catch (const SystemThreadExit& exit) {
        status = exit.status;
    }
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        KeBugCheckEx("IRQL_NOT_LESS_OR_EQUAL", "system thread ended above passive level");
    currentSystemThread = nullptr;
    EndSystemThread(thread, status);
}

} // namespace

POBJECT_TYPE* PsThreadType = &threadTypePointer;

void InitializeThreadObject(KTHREAD* thread, bool isSystemThread) {
    *thread = KTHREAD{};
    thread->Header.Type = kThread;
    InitializeListHead(&thread->HeldMutexes);
    thread->IsSystemThread = isSystemThread;
}

PKTHREAD KeGetCurrentThread() {
    return currentSystemThread ? currentSystemThread : &ordinaryThread.object;
}

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES, HANDLE,
                              PCLIENT_ID clientId, PKSTART_ROUTINE routine, PVOID context) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "PsCreateSystemThread above passive level");
    // The creator's reference becomes the running thread's.
    auto* thread = static_cast<PKTHREAD>(kobject::Create(&threadType, sizeof(KTHREAD)));
    if (!thread)
        return STATUS_INSUFFICIENT_RESOURCES;
    InitializeThreadObject(thread, true);
    thread->StartRoutine = routine;
    thread->StartContext = context;
    HANDLE handle = kobject::OpenHandle(thread, desiredAccess);
    try {
        std::thread(RunSystemThread, thread).detach();
    } catch (const std::system_error&) {
        ZwClose(handle);
        ObDereferenceObject(thread);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    *threadHandle = handle;
    if (clientId)
        *clientId = CLIENT_ID{nullptr, reinterpret_cast<HANDLE>(thread)};
    return STATUS_SUCCESS;
}

NTSTATUS PsTerminateSystemThread(NTSTATUS status) {
    if (!currentSystemThread)
        KeBugCheckEx("INVALID_PARAMETER", "PsTerminateSystemThread outside a system thread");
    throw SystemThreadExit{status};
}
