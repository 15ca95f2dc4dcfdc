// System threads and the object manager calls a driver makes on them: a thread is created with a
// handle, its object is referenced through the handle, waited on (signalled when the thread has
// ended) and released. Thread objects come from pool under their own tag (kThreadObjectTag), so a
// test can prove that none is left behind.
#pragma once

#include "platform/kernel/pool.h"
#include "platform/kernel/sync.h"

using PHANDLE = HANDLE*;
using ACCESS_MASK = ULONG;
using PKSTART_ROUTINE = void (*)(PVOID startContext);

struct UNICODE_STRING;
using PUNICODE_STRING = UNICODE_STRING*;

inline constexpr ULONG OBJ_KERNEL_HANDLE = 0x00000200;
inline constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;
inline constexpr ACCESS_MASK THREAD_ALL_ACCESS = 0x001F03FF;

inline constexpr NTSTATUS STATUS_INVALID_HANDLE = NtStatus(0xC0000008);
inline constexpr NTSTATUS STATUS_OBJECT_TYPE_MISMATCH = NtStatus(0xC0000024);

inline constexpr ULONG kThreadObjectTag = PoolTag("Thre");

// How an object is named and opened; system threads take it unnamed, with OBJ_KERNEL_HANDLE.
struct OBJECT_ATTRIBUTES {
    ULONG Length; // sizeof(OBJECT_ATTRIBUTES)
    HANDLE RootDirectory;
    PUNICODE_STRING ObjectName;
    ULONG Attributes; // OBJ_* bits
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
};
static_assert(sizeof(OBJECT_ATTRIBUTES) == 48);
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags, HANDLE root,
                                PVOID securityDescriptor);

struct CLIENT_ID {
    HANDLE UniqueProcess;
    HANDLE UniqueThread;
};
using PCLIENT_ID = CLIENT_ID*;

// Object types, for ObReferenceObjectByHandle; thread objects are the only kind handles open.
struct OBJECT_TYPE;
using POBJECT_TYPE = OBJECT_TYPE*;
extern POBJECT_TYPE* PsThreadType;

// Starts `routine(context)` at passive level on a new thread of the system process and returns a
// handle to its thread object. STATUS_INSUFFICIENT_RESOURCES when the object cannot be allocated.
NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ACCESS_MASK desiredAccess, POBJECT_ATTRIBUTES attributes,
                              HANDLE processHandle, PCLIENT_ID clientId, PKSTART_ROUTINE routine,
                              PVOID context);
// Ends the calling system thread with `status`; calling it from any other thread is a bug check.
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS status);

// Takes a reference on the object behind `handle` (released with ObDereferenceObject).
// STATUS_INVALID_HANDLE for a handle that is not open, STATUS_OBJECT_TYPE_MISMATCH when
// `objectType` is given and is not the object's type.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE objectType,
                                   KPROCESSOR_MODE accessMode, PVOID* object, PVOID handleInformation);
LONG_PTR ObfDereferenceObject(PVOID object);
inline LONG_PTR ObDereferenceObject(PVOID object) {
    return ObfDereferenceObject(object);
}
// Closes a handle, releasing its reference. STATUS_INVALID_HANDLE for a handle that is not open.
NTSTATUS ZwClose(HANDLE handle);
