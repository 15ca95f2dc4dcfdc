/*
 * Implements the I/O manager's IRP and MDL calls in one address space. An IRP's CurrentLocation
 * starts at StackCount+1 (no location) and moves down as IofCallDriver passes the IRP to each
 * lower driver. IofCompleteRequest walks it back up, calling each completion routine set by the
 * driver above and stopping where one keeps the IRP. Cancellation goes through one global spin
 * lock and an atomically exchanged cancel routine. MDLs only track lock and mapping flags, since a
 * buffer's system address is its own address; atomic counters and failure hooks serve tests.
 */
#include "platform/kernel/io.h"

#include <cstring>

namespace {

constexpr ULONG kIrpTag = PoolTag("Irp ");
constexpr ULONG kMdlTag = PoolTag("Mdl ");
constexpr CSHORT kIrpType = 6;

KSPIN_LOCK cancelSpinLock; // the global cancel lock; serialises cancel routines with IoCancelIrp

std::atomic<size_t> irpsAllocated{0};
std::atomic<size_t> irpsFreed{0};
std::atomic<size_t> completionRoutineCalls{0};
std::atomic<size_t> finalCompletions{0};
std::atomic<int> probeFailures{0};
std::atomic<int> mappingFailures{0};

bool ShouldInvoke(UCHAR control, const IRP* irp) {
    // Cancel is set by IoCancelIrp on another thread while completion may be running.
    if (std::atomic_ref(const_cast<IRP*>(irp)->Cancel).load())
        return control & SL_INVOKE_ON_CANCEL;
    // Cancellation is checked first and needs SL_INVOKE_ON_CANCEL whatever the status. Otherwise a
    // routine runs on success only with SL_INVOKE_ON_SUCCESS, and on failure only with
    // SL_INVOKE_ON_ERROR.
    return NT_SUCCESS(irp->IoStatus.Status) ? (control & SL_INVOKE_ON_SUCCESS)
                                            : (control & SL_INVOKE_ON_ERROR);
}

// The end of completion: report to the requester and, for requests the I/O manager built, free.
void FinishCompletion(PIRP irp) {
    ++finalCompletions;
    if (irp->UserIosb)
        *irp->UserIosb = irp->IoStatus;
    // The event is read before the IRP may be freed and set only afterwards, so a waiter woken by
    // it finds the request finished.
    KEVENT* event = irp->UserEvent;
    // Only IRPs carrying this flag are freed here; any other IRP stays with whoever allocated it.
    bool freeIt = irp->Flags & IRP_FREE_ON_COMPLETION;
    if (freeIt)
        IoFreeIrp(irp);
    if (event)
        KeSetEvent(event, IO_NO_INCREMENT, FALSE);
}

} // namespace

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN) {
    if (stackSize < 1)
        KeBugCheckEx("INVALID_IRP", "an IRP needs at least one stack location");
    // The stack locations follow the IRP in the same allocation: a stack of 3 takes sizeof(IRP)
    // plus three locations.
    size_t bytes = sizeof(IRP) + size_t(stackSize) * sizeof(IO_STACK_LOCATION);
    auto* irp = static_cast<PIRP>(ExAllocatePoolWithTag(NonPagedPool, bytes, kIrpTag));
    if (!irp)
        return nullptr;
    std::memset(irp, 0, bytes);
    irp->Type = kIrpType;
    irp->Size = USHORT(bytes);
    irp->StackCount = stackSize;
    // One past the last location means no current location yet; the first IofCallDriver moves it
    // to StackCount.
    irp->CurrentLocation = CCHAR(stackSize + 1);
    ++irpsAllocated;
    return irp;
}

void IoFreeIrp(PIRP irp) {
    if (irp->Type != kIrpType)
        KeBugCheckEx("INVALID_IRP", "free of something that is not an IRP");
    // Clearing Type lets the type checks catch a second free or a completion of a freed IRP.
    irp->Type = 0;
    ++irpsFreed;
    ExFreePoolWithTag(irp, kIrpTag);
}

void IoReuseIrp(PIRP irp, NTSTATUS status) {
    CCHAR stackCount = irp->StackCount;
    // Only IRP_FREE_ON_COMPLETION survives reuse. The stack locations, status, cancel state and
    // tail are reset as they are on allocation.
    ULONG keepFlags = irp->Flags & IRP_FREE_ON_COMPLETION;
    std::memset(irp->Stack(), 0, size_t(stackCount) * sizeof(IO_STACK_LOCATION));
    irp->MdlAddress = nullptr;
    irp->Flags = keepFlags;
    irp->IoStatus = {status, 0};
    irp->CurrentLocation = CCHAR(stackCount + 1);
    irp->PendingReturned = FALSE;
    std::atomic_ref(irp->Cancel).store(FALSE);
    std::atomic_ref(irp->CancelRoutine).store(nullptr);
    irp->Tail = {};
}

PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT device, PVOID inputBuffer,
                                   ULONG inputLength, PVOID outputBuffer, ULONG outputLength,
                                   BOOLEAN internal, KEVENT* event, IO_STATUS_BLOCK* ioStatus) {
    PIRP irp = IoAllocateIrp(device->StackSize, FALSE);
    if (!irp)
        return nullptr;
    // The I/O manager owns this IRP: completion copies the status to `ioStatus`, frees the IRP and
    // then sets `event`.
    irp->Flags = IRP_FREE_ON_COMPLETION;
    irp->UserEvent = event;
    irp->UserIosb = ioStatus;
    // The request goes into the next location, which becomes the target's current location once
    // IofCallDriver moves down.
    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = internal ? IRP_MJ_INTERNAL_DEVICE_CONTROL : IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = ioControlCode;
    next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
    next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
    next->Parameters.DeviceIoControl.Type3InputBuffer = inputBuffer;
    (void)outputBuffer;
    return irp;
}

void IoSetNextIrpStackLocation(PIRP irp) {
    if (--irp->CurrentLocation < 1)
        KeBugCheckEx("NO_MORE_IRP_STACK_LOCATIONS");
}

NTSTATUS IofCallDriver(PDEVICE_OBJECT device, PIRP irp) {
    // Example: with StackSize 2 a fresh IRP is at 3; the first call makes location 2 current, a
    // second call location 1, and a third bug checks.
    if (--irp->CurrentLocation < 1)
        KeBugCheckEx("NO_MORE_IRP_STACK_LOCATIONS");
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    location->DeviceObject = device;
    // The dispatch routine is chosen by the major function of the location just made current.
    PDRIVER_DISPATCH dispatch = device->DriverObject->MajorFunction[location->MajorFunction];
    if (!dispatch)
        KeBugCheckEx("DRIVER_NO_DISPATCH", "request for a major function the driver does not handle");
    return dispatch(device, irp);
}

void IofCompleteRequest(PIRP irp, CCHAR) {
    // A freed IRP has Type 0 and fails this check. A CurrentLocation beyond StackCount+1 cannot
    // come from a valid stack walk.
    if (irp->Type != kIrpType || irp->CurrentLocation > irp->StackCount + 1)
        KeBugCheckEx("MULTIPLE_IRP_COMPLETE_REQUESTS");
    if (irp->IoStatus.Status == STATUS_PENDING)
        KeBugCheckEx("INVALID_IRP", "completed with STATUS_PENDING");
    if (std::atomic_ref(irp->CancelRoutine).load() != nullptr)
        KeBugCheckEx("CANCEL_STATE_IN_COMPLETED_IRP");

    // Walk up the stack: each location's routine was set by the driver above it. A routine
    // clears itself before it runs, so resuming a halted completion never calls it twice.
    while (irp->CurrentLocation <= irp->StackCount) {
        IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
        PIO_COMPLETION_ROUTINE routine = location->CompletionRoutine;
        PVOID context = location->Context;
        UCHAR control = location->Control;
        // PendingReturned reflects whether the driver below marked this location pending, so the
        // routine about to run sees it.
        irp->PendingReturned = (control & SL_PENDING_RETURNED) != 0;
        location->CompletionRoutine = nullptr;
        location->Control = 0;
        ++irp->CurrentLocation;
        // The routine receives the device of the driver that set it, which owns the location now
        // current. It gets null when the routine belongs to the originator above the top location.
        PDEVICE_OBJECT upper = irp->CurrentLocation <= irp->StackCount
                                   ? IoGetCurrentIrpStackLocation(irp)->DeviceObject
                                   : nullptr;
        if (routine && ShouldInvoke(control, irp)) {
            ++completionRoutineCalls;
            // STATUS_MORE_PROCESSING_REQUIRED hands the IRP back to the routine's owner with the
            // walk halted at this location. A later IofCompleteRequest resumes it from here.
            if (routine(upper, irp, context) == STATUS_MORE_PROCESSING_REQUIRED)
                return;
        } else if (irp->PendingReturned && irp->CurrentLocation <= irp->StackCount) {
            // When no routine has run, the pending mark passes up to the next location, so the
            // driver above sees PendingReturned in turn.
            IoMarkIrpPending(irp);
        }
    }
    FinishCompletion(irp);
}

PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine) {
    // The exchange returns the previous routine, so when IoCancelIrp and a driver both swap in
    // null, exactly one of them gets the routine.
    return std::atomic_ref(irp->CancelRoutine).exchange(routine);
}

void IoAcquireCancelSpinLock(KIRQL* irql) {
    KeAcquireSpinLock(&cancelSpinLock, irql);
}
void IoReleaseCancelSpinLock(KIRQL irql) {
    KeReleaseSpinLock(&cancelSpinLock, irql);
}

BOOLEAN IoCancelIrp(PIRP irp) {
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    // Cancel is set even when no routine is installed, so a driver that checks it later sees the
    // request as cancelled.
    std::atomic_ref(irp->Cancel).store(TRUE);
    PDRIVER_CANCEL routine = IoSetCancelRoutine(irp, nullptr);
    // With no routine installed, the IRP cannot be cancelled now: the lock is released here and
    // the call returns FALSE.
    if (!routine) {
        IoReleaseCancelSpinLock(irql);
        return FALSE;
    }
    // The routine releases the cancel lock with CancelIrql, the level saved when the lock was
    // taken.
    irp->CancelIrql = irql;
    // The routine runs with the cancel lock held and releases it itself.
    routine(IoGetCurrentIrpStackLocation(irp)->DeviceObject, irp);
    return TRUE;
}

PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN, BOOLEAN, PIRP irp) {
    auto* mdl = static_cast<PMDL>(ExAllocatePoolWithTag(NonPagedPool, sizeof(MDL), kMdlTag));
    if (!mdl)
        return nullptr;
    *mdl = MDL{nullptr, 0, virtualAddress, length, nullptr};
    // When an IRP is given, the new MDL becomes its MdlAddress and replaces any MDL already there.
    if (irp)
        irp->MdlAddress = mdl;
    return mdl;
}

void IoFreeMdl(PMDL mdl) {
    // An MDL must be unlocked with MmUnlockPages before it is freed.
    if (mdl->MdlFlags & MDL_PAGES_LOCKED)
        KeBugCheckEx("PFN_LIST_CORRUPT", "MDL freed with its pages still locked");
    ExFreePoolWithTag(mdl, kMdlTag);
}

void MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE, LOCK_OPERATION) {
    // A pending failure from FailNextProbeAndLock comes first and uses up one count. The exception
    // is how a failed probe is reported to the caller.
    if (probeFailures > 0 && probeFailures.fetch_sub(1) > 0)
        throw KernelException{STATUS_ACCESS_VIOLATION};
    // A null start address fails only with a nonzero length; an empty MDL over null locks without
    // error.
    if (!mdl->StartVa && mdl->ByteCount != 0)
        throw KernelException{STATUS_ACCESS_VIOLATION};
    if (mdl->MdlFlags & MDL_PAGES_LOCKED)
        KeBugCheckEx("PFN_LIST_CORRUPT", "pages locked twice");
    mdl->MdlFlags |= MDL_PAGES_LOCKED;
}

void MmUnlockPages(PMDL mdl) {
    if (!(mdl->MdlFlags & MDL_PAGES_LOCKED))
        KeBugCheckEx("PFN_LIST_CORRUPT", "unlock of pages that are not locked");
    // Unlocking also ends any mapping made by MmMapLockedPagesSpecifyCache.
    mdl->MdlFlags &= USHORT(~(MDL_PAGES_LOCKED | MDL_MAPPED_TO_SYSTEM_VA));
    mdl->MappedSystemVa = nullptr;
}

void MmBuildMdlForNonPagedPool(PMDL mdl) {
    if (mdl->MdlFlags & MDL_PAGES_LOCKED)
        KeBugCheckEx("PFN_LIST_CORRUPT", "non-paged MDL built over locked pages");
    mdl->MdlFlags |= MDL_SOURCE_IS_NONPAGED_POOL;
    // Non-paged memory needs no locking here, so its system address is set at once.
    mdl->MappedSystemVa = mdl->StartVa;
}

PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, MM_PAGE_PRIORITY) {
    // Returns the buffer address for an MDL that is locked or built for non-paged pool, and null
    // for any other.
    return (mdl->MdlFlags & (MDL_PAGES_LOCKED | MDL_SOURCE_IS_NONPAGED_POOL)) ? mdl->StartVa : nullptr;
}

PVOID MmMapLockedPagesSpecifyCache(PMDL mdl, KPROCESSOR_MODE, MEMORY_CACHING_TYPE, PVOID, ULONG, MM_PAGE_PRIORITY) {
    if (!(mdl->MdlFlags & MDL_PAGES_LOCKED))
        return nullptr;
    // Checked only after the lock test, so a call on an unlocked MDL does not use up a failure.
    if (mappingFailures > 0 && mappingFailures.fetch_sub(1) > 0)
        return nullptr;
    // One address space here: the system address of a locked buffer is the buffer itself.
    mdl->MappedSystemVa = mdl->StartVa;
    mdl->MdlFlags |= MDL_MAPPED_TO_SYSTEM_VA;
    return mdl->MappedSystemVa;
}

namespace iomgr {

void FailNextMapping(int count) {
    // The next `count` mappings of locked pages return null; 0 or less cancels any failures still
    // pending.
    mappingFailures = count;
}

Stats ReadStats() {
    // Counts since process start; allocated minus freed is the number of IRPs still live.
    return {irpsAllocated, irpsFreed, completionRoutineCalls, finalCompletions};
}

void FailNextProbeAndLock(int count) {
    // The next `count` calls to MmProbeAndLockPages throw STATUS_ACCESS_VIOLATION.
    probeFailures = count;
}

} // namespace iomgr
