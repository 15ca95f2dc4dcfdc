#include "platform/kernel/system_thread.h"

#include <map>
#include <thread>

#include "platform/kernel/thread_object.h"

struct OBJECT_TYPE {
    const char* Name;
};

namespace {

OBJECT_TYPE threadType{"Thread"};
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

// Open handles to thread objects. Each handle holds one reference on its object.
struct HandleTable {
    std::mutex lock; // guards entries and nextHandle; taken before the dispatcher lock
    std::map<ULONG_PTR, PKTHREAD> entries;
    ULONG_PTR nextHandle = 4;
};

HandleTable& Handles() {
    static auto* table = new HandleTable;
    return *table;
}

HANDLE OpenHandle(PKTHREAD thread) {
    HandleTable& table = Handles();
    std::lock_guard guard(table.lock);
    ULONG_PTR value = table.nextHandle;
    table.nextHandle += 4;
    table.entries.emplace(value, thread);
    return reinterpret_cast<HANDLE>(value);
}

// Removes `handle` from the table; the object whose reference the handle held, or null.
PKTHREAD TakeHandle(HANDLE handle) {
    HandleTable& table = Handles();
    std::lock_guard guard(table.lock);
    auto found = table.entries.find(reinterpret_cast<ULONG_PTR>(handle));
    if (found == table.entries.end())
        return nullptr;
    PKTHREAD thread = found->second;
    table.entries.erase(found);
    return thread;
}

PKTHREAD SystemThreadObject(PVOID object) {
    auto* thread = static_cast<PKTHREAD>(object);
    if (thread->Header.Type != kThread || !thread->IsSystemThread)
        KeBugCheckEx("INVALID_OBJECT_REFERENCE", "object reference on something that is not a thread object");
    return thread;
}

// Drops one reference; the dispatcher lock must be held. True when the object must be freed.
bool ReleaseReferenceLocked(PKTHREAD thread) {
    if (thread->ReferenceCount <= 0)
        KeBugCheckEx("REFERENCE_BY_POINTER", "thread object dereferenced more often than referenced");
    return --thread->ReferenceCount == 0;
}

void FreeThreadObject(PKTHREAD thread) {
    thread->Header.Type = kUninitialised;
    ExFreePoolWithTag(thread, kThreadObjectTag);
}

// The end of a system thread: its object is signalled and the running thread's reference dropped
// in one step, so a waiter that wakes already holds the last references.
void EndSystemThread(PKTHREAD thread, NTSTATUS status) {
    bool free;
    {
        std::lock_guard guard(kdispatcher::Lock());
        thread->ExitStatus = status;
        thread->Header.SignalState = 1;
        free = ReleaseReferenceLocked(thread);
    }
    kdispatcher::WakeWaiters();
    if (free)
        FreeThreadObject(thread);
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

void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags, HANDLE root,
                                PVOID securityDescriptor) {
    *attributes =
        OBJECT_ATTRIBUTES{sizeof(OBJECT_ATTRIBUTES), root, name, flags, securityDescriptor, nullptr};
}

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ACCESS_MASK, POBJECT_ATTRIBUTES, HANDLE,
                              PCLIENT_ID clientId, PKSTART_ROUTINE routine, PVOID context) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "PsCreateSystemThread above passive level");
    auto* thread =
        static_cast<PKTHREAD>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KTHREAD), kThreadObjectTag));
    if (!thread)
        return STATUS_INSUFFICIENT_RESOURCES;
    InitializeThreadObject(thread, true);
    thread->ReferenceCount = 2; // the handle and the running thread
    thread->StartRoutine = routine;
    thread->StartContext = context;
    HANDLE handle = OpenHandle(thread);
    try {
        std::thread(RunSystemThread, thread).detach();
    } catch (const std::system_error&) {
        TakeHandle(handle);
        FreeThreadObject(thread);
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

NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK, POBJECT_TYPE objectType, KPROCESSOR_MODE,
                                   PVOID* object, PVOID) {
    if (objectType && objectType != *PsThreadType)
        return STATUS_OBJECT_TYPE_MISMATCH;
    HandleTable& table = Handles();
    std::lock_guard guard(table.lock);
    auto found = table.entries.find(reinterpret_cast<ULONG_PTR>(handle));
    if (found == table.entries.end())
        return STATUS_INVALID_HANDLE;
    {
        std::lock_guard dispatcherGuard(kdispatcher::Lock());
        ++found->second->ReferenceCount;
    }
    *object = found->second;
    return STATUS_SUCCESS;
}

LONG_PTR ObfDereferenceObject(PVOID object) {
    PKTHREAD thread = SystemThreadObject(object);
    LONG remaining;
    {
        std::lock_guard guard(kdispatcher::Lock());
        ReleaseReferenceLocked(thread);
        remaining = thread->ReferenceCount;
    }
    if (remaining == 0)
        FreeThreadObject(thread);
    return remaining;
}

NTSTATUS ZwClose(HANDLE handle) {
    PKTHREAD thread = TakeHandle(handle);
    if (!thread)
        return STATUS_INVALID_HANDLE;
    ObfDereferenceObject(thread);
    return STATUS_SUCCESS;
}
