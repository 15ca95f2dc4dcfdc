// The I/O manager: driver and device objects, IRPs with stack locations, completion routines,
// cancellation, and memory descriptor lists.
#pragma once

#include <atomic>

#include "platform/kernel/list.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/spin_lock.h"
#include "platform/kernel/sync.h"

struct IRP;
struct DEVICE_OBJECT;
struct DRIVER_OBJECT;
struct MDL;

using PIRP = IRP*;
using PDEVICE_OBJECT = DEVICE_OBJECT*;
using PDRIVER_OBJECT = DRIVER_OBJECT*;
using PMDL = MDL*;

using PDRIVER_DISPATCH = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp);
using PDRIVER_CANCEL = void (*)(PDEVICE_OBJECT device, PIRP irp);
using PIO_COMPLETION_ROUTINE = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp, PVOID context);

inline constexpr UCHAR IRP_MJ_CREATE = 0x00;
inline constexpr UCHAR IRP_MJ_CLOSE = 0x02;
inline constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0E;
inline constexpr UCHAR IRP_MJ_INTERNAL_DEVICE_CONTROL = 0x0F;
inline constexpr UCHAR IRP_MJ_POWER = 0x16;
inline constexpr UCHAR IRP_MJ_PNP = 0x1B;
inline constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1B;

inline constexpr UCHAR IRP_MN_QUERY_REMOVE_DEVICE = 0x01;
inline constexpr UCHAR IRP_MN_REMOVE_DEVICE = 0x02;
inline constexpr UCHAR IRP_MN_CANCEL_REMOVE_DEVICE = 0x03;
inline constexpr UCHAR IRP_MN_QUERY_STOP_DEVICE = 0x05;
inline constexpr UCHAR IRP_MN_SET_POWER = 0x02;

// Stack location control bits.
inline constexpr UCHAR SL_PENDING_RETURNED = 0x01;
inline constexpr UCHAR SL_INVOKE_ON_CANCEL = 0x20;
inline constexpr UCHAR SL_INVOKE_ON_SUCCESS = 0x40;
inline constexpr UCHAR SL_INVOKE_ON_ERROR = 0x80;

inline constexpr CCHAR IO_NO_INCREMENT = 0;

struct IO_STATUS_BLOCK {
    NTSTATUS Status;
    ULONG_PTR Information;
};

// One driver's view of a request.
struct IO_STACK_LOCATION {
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control; // SL_* bits
    union {
        // Pointer-aligned fields: the first argument of Others overlays the output length, as
        // drivers that pass a request block in Argument1 expect.
        struct {
            alignas(PVOID) ULONG OutputBufferLength;
            alignas(PVOID) ULONG InputBufferLength;
            alignas(PVOID) ULONG IoControlCode;
            PVOID Type3InputBuffer;
        } DeviceIoControl;
        struct {
            PVOID Argument1;
            PVOID Argument2;
            PVOID Argument3;
            PVOID Argument4;
        } Others;
        struct {
            ULONG SystemContext;
            int Type;
            int State;
            int ShutdownType;
        } Power;
    } Parameters;
    PDEVICE_OBJECT DeviceObject;
    PVOID FileObject;
    PIO_COMPLETION_ROUTINE CompletionRoutine; // set by the driver above this location
    PVOID Context;
};

// An I/O request. Stack locations follow the record in the same allocation; CurrentLocation counts
// from 1 (the lowest driver) and is StackCount + 1 before the first call.
struct IRP {
    CSHORT Type;
    USHORT Size;
    PMDL MdlAddress;
    ULONG Flags;
    IO_STATUS_BLOCK IoStatus;
    CCHAR StackCount;
    CCHAR CurrentLocation;
    BOOLEAN PendingReturned;
    BOOLEAN Cancel; // set by IoCancelIrp
    KIRQL CancelIrql;
    PDRIVER_CANCEL CancelRoutine; // only changed by atomic exchange (IoSetCancelRoutine)
    IO_STATUS_BLOCK* UserIosb;    // filled at the end of completion
    KEVENT* UserEvent;            // signalled at the end of completion
    struct {
        PVOID DriverContext[4];
        LIST_ENTRY ListEntry;
    } Tail;
    IO_STACK_LOCATION* Stack() { return reinterpret_cast<IO_STACK_LOCATION*>(this + 1); }
};

inline constexpr ULONG IRP_FREE_ON_COMPLETION = 0x80000000; // built by the I/O manager for a caller

struct DRIVER_OBJECT {
    PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
    PVOID DriverExtension; // the class driver's per-driver record
};

struct DEVICE_OBJECT {
    PDRIVER_OBJECT DriverObject;
    PVOID DeviceExtension;
    CCHAR StackSize;
    ULONG Flags;
};

// Memory descriptor list: describes a caller's buffer for the duration of a transfer.
struct MDL {
    PMDL Next;
    USHORT MdlFlags;
    PVOID StartVa;
    ULONG ByteCount;
    PVOID MappedSystemVa; // the system address, once mapped (MDL_MAPPED_TO_SYSTEM_VA) or for pool memory
};
inline constexpr USHORT MDL_MAPPED_TO_SYSTEM_VA = 0x0001;
inline constexpr USHORT MDL_PAGES_LOCKED = 0x0002;
inline constexpr USHORT MDL_SOURCE_IS_NONPAGED_POOL = 0x0004; // always resident: usable without a lock

enum MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 };
enum LOCK_OPERATION { IoReadAccess = 0, IoWriteAccess = 1, IoModifyAccess = 2 };
enum MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };

// The one structured exception the kernel raises into a driver: a buffer that cannot be locked.
struct KernelException {
    NTSTATUS Code;
};

// IRPs
PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN chargeQuota);
void IoFreeIrp(PIRP irp);
void IoReuseIrp(PIRP irp, NTSTATUS status);
PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT device, PVOID inputBuffer,
                                   ULONG inputLength, PVOID outputBuffer, ULONG outputLength,
                                   BOOLEAN internal, KEVENT* event, IO_STATUS_BLOCK* ioStatus);
NTSTATUS IofCallDriver(PDEVICE_OBJECT device, PIRP irp);
void IofCompleteRequest(PIRP irp, CCHAR priorityBoost);
BOOLEAN IoCancelIrp(PIRP irp);
PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine);
void IoAcquireCancelSpinLock(KIRQL* irql);
void IoReleaseCancelSpinLock(KIRQL irql);

inline IO_STACK_LOCATION* IoGetCurrentIrpStackLocation(PIRP irp) {
    return irp->Stack() + (irp->CurrentLocation - 1);
}
inline IO_STACK_LOCATION* IoGetNextIrpStackLocation(PIRP irp) {
    return irp->Stack() + (irp->CurrentLocation - 2);
}
inline void IoMarkIrpPending(PIRP irp) {
    IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED;
}
inline void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context, bool onSuccess,
                                   bool onError, bool onCancel) {
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    next->CompletionRoutine = routine;
    next->Context = context;
    next->Control = UCHAR((onSuccess ? SL_INVOKE_ON_SUCCESS : 0) | (onError ? SL_INVOKE_ON_ERROR : 0) |
                          (onCancel ? SL_INVOKE_ON_CANCEL : 0));
}
// Places an IRP on the stack location of the caller's own device (for requests built by a driver
// for itself, such as the ones a class driver hands down).
void IoSetNextIrpStackLocation(PIRP irp);

// MDLs
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota,
                   PIRP irp);
void IoFreeMdl(PMDL mdl);
void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation); // throws KernelException
void MmUnlockPages(PMDL mdl);
// Describes non-paged memory: the MDL maps it without locking (the receive buffers of a stream).
void MmBuildMdlForNonPagedPool(PMDL mdl);
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, MM_PAGE_PRIORITY priority);
// Maps locked pages into system space (once; the MDL then carries the address). Null for pages
// that are not locked, or when the next mapping was set to fail (iomgr::FailNextMapping).
PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE mode, MEMORY_CACHING_TYPE cacheType,
                                   PVOID requestedAddress, ULONG bugCheckOnFailure, MM_PAGE_PRIORITY priority);
inline PVOID MmGetMdlVirtualAddress(const MDL* mdl) {
    return mdl->StartVa;
}
inline ULONG MmGetMdlByteCount(const MDL* mdl) {
    return mdl->ByteCount;
}

// Counters and fault switches of the I/O manager, for tests.
namespace iomgr {
struct Stats {
    size_t irpsAllocated;
    size_t irpsFreed;
    size_t completionRoutineCalls;
    size_t finalCompletions; // requests whose completion ran to the end (user event set)
};
Stats ReadStats();
// The next `count` page locks fail with STATUS_ACCESS_VIOLATION.
void FailNextProbeAndLock(int count = 1);
// The next `count` system mappings of locked pages fail.
void FailNextMapping(int count = 1);
} // namespace iomgr
