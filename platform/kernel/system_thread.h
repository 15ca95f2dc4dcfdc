// System threads: a thread is created with a handle to its object (object_manager.h), which is
// referenced through the handle, waited on (signalled when the thread has ended) and released.
// Thread objects come from pool under their own tag (kThreadObjectTag), so a test can prove that
// none is left behind.
#pragma once

#include "platform/kernel/object_attributes.h"
#include "platform/kernel/object_manager.h"
#include "platform/kernel/sync.h"

using PKSTART_ROUTINE = void (*)(PVOID startContext);

inline constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x001F03FF;

inline constexpr ULONG kThreadObjectTag = PoolTag("Thre");

struct CLIENT_ID {
    HANDLE UniqueProcess;
    HANDLE UniqueThread;
};
using PCLIENT_ID = CLIENT_ID*;

// The type of thread objects, for ObReferenceObjectByHandle.
extern POBJECT_TYPE* PsThreadType;

// Starts `routine(context)` at passive level on a new thread of the system process and returns a
// handle to its thread object. STATUS_INSUFFICIENT_RESOURCES when the object cannot be allocated.
NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES attributes,
                              HANDLE processHandle, PCLIENT_ID clientId, PKSTART_ROUTINE routine,
                              PVOID context);
// Ends the calling system thread with `status`; calling it from any other thread is a bug check.
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS status);
