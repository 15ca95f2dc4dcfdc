// The object manager: reference-counted kernel objects of several types (system threads, registry
// keys) and the handle table through which drivers reach them. An object is one pool block under
// its type's tag, with a header in front of the body a driver sees, so a test proves by the tag's
// accounting that no object of a type was left behind.
#pragma once

#include "platform/kernel/pool.h"

using PHANDLE = HANDLE*;
using ACCESS_MASK = ULONG;

inline constexpr ACCESS_MASK SYNCHRONIZE = 0x00100000;

// An object type. DeleteProcedure (may be null) releases what a body holds when the last
// reference to it goes, just before the block returns to pool; it runs on the thread that dropped
// that reference, at the caller's IRQL and under whatever locks the caller holds.
struct OBJECT_TYPE {
    const char* Name;
    ULONG PoolTag; // the tag every object of the type is allocated under
    void (*DeleteProcedure)(PVOID object);
};
using POBJECT_TYPE = OBJECT_TYPE*;

// What ObReferenceObjectByHandle tells of the handle itself.
struct OBJECT_HANDLE_INFORMATION {
    ULONG HandleAttributes;
    ACCESS_MASK GrantedAccess; // the access the handle was opened with
};
using POBJECT_HANDLE_INFORMATION = OBJECT_HANDLE_INFORMATION*;

// Takes a reference on the object behind `handle` (released with ObDereferenceObject).
// STATUS_INVALID_HANDLE for a handle that is not open, STATUS_OBJECT_TYPE_MISMATCH when
// `objectType` is given and is not the object's type. A user-mode reference must ask for no more
// access than the handle grants (STATUS_ACCESS_DENIED); kernel mode is trusted, as on the
// platform, and a kernel caller that cares reads GrantedAccess from `handleInformation`.
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ACCESS_MASK desiredAccess, POBJECT_TYPE objectType,
                                   KPROCESSOR_MODE accessMode, PVOID* object,
                                   POBJECT_HANDLE_INFORMATION handleInformation);
// Take and drop one reference on an object; each answers the references left. The last one gone
// runs the type's delete procedure and frees the object.
LONG_PTR ObfReferenceObject(PVOID object);
LONG_PTR ObfDereferenceObject(PVOID object);
inline LONG_PTR ObReferenceObject(PVOID object) {
    return ObfReferenceObject(object);
}
inline LONG_PTR ObDereferenceObject(PVOID object) {
    return ObfDereferenceObject(object);
}
// Closes a handle of any type, releasing its reference. Passive level only. STATUS_INVALID_HANDLE
// for a handle that is not open.
NTSTATUS ZwClose(HANDLE handle);

// How the kernel's own object types (threads, keys) make objects and hand them out.
namespace kobject {

// A new object of `type` with `bodyBytes` of uninitialised body, holding one reference for the
// caller; null when pool is short.
PVOID Create(POBJECT_TYPE type, size_t bodyBytes);
// A new handle granting `access` to `object`; the handle holds a reference of its own.
HANDLE OpenHandle(PVOID object, ACCESS_MASK access);
POBJECT_TYPE TypeOf(PVOID object);

} // namespace kobject
