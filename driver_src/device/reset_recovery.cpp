#include "driver_src/device/reset_recovery.h"

#include "driver_src/device/pool_tags.h"
#include "driver_src/stream/stream_recovery.h"

namespace {

constexpr LONGLONG kSettleTime = -1'000'000;     // 100 ms, relative
constexpr LONGLONG kRequestTimeout = -2'000'000; // 200 ms, relative: what any bus request is given

// What one queued work item carries.
struct RecoveryWork {
    ResetRecovery* Record;
    PIO_WORKITEM Item;
    DeviceExtension* Device;
    ULONG Generation; // the count when the timer fired
};

LONG Exchange(LONG& word, LONG value) {
    return std::atomic_ref(word).exchange(value);
}

void GiveBackReference(ResetRecovery* record) {
    if (std::atomic_ref(record->Rundown).fetch_sub(1) == 1)
        KeSetEvent(&record->Drained, IO_NO_INCREMENT, FALSE);
}

// At passive level on a system worker thread. A later reset that changed the generation has armed
// the timer again, and its own work item recovers. A reset that came while a recovery ran still
// needs a recovery of its own: the timer is armed again rather than waiting for the mutex here.
void Recover(DeviceExtension* device, ResetRecovery* record, ULONG generation) {
    if (generation != CurrentGeneration(device))
        return;
    if (Exchange(record->Busy, 1) != 0) {
        std::atomic_ref(record->Deferrals).fetch_add(1);
        ArmResetRecovery(device);
        return;
    }
    AcquireMutex(&device->DeviceMutex);
    // A camera that is gone gets nothing on the bus again; closing the pin frees what it held.
    StreamExtension* stream = device->OpenStream;
    if (stream && !IsDeviceRemoved(device)) {
        ReestablishStream(device, stream);
        std::atomic_ref(record->Recoveries).fetch_add(1);
    }
    Exchange(record->Busy, 0);
    ReleaseMutex(&device->DeviceMutex);
}

void RunRecoveryWork(PDEVICE_OBJECT, PVOID context) {
    auto* work = static_cast<RecoveryWork*>(context);
    ResetRecovery* record = work->Record;
    Recover(work->Device, record, work->Generation);
    IoFreeWorkItem(work->Item);
    ExFreePoolWithTag(work, kTagRecoveryWork);
    GiveBackReference(record);
}

void ReleaseRequest(GenerationRequest* request) {
    if (std::atomic_ref(request->References).fetch_sub(1) != 1)
        return;
    IoFreeIrp(request->Irp);
    ExFreePoolWithTag(request, kTagResetRequest);
}

// Cancels, one at a time, every generation request still in flight; each completes (cancelled)
// through its own completion routine. The request is kept alive by a reference while its IRP is
// cancelled outside the lock, since the cancel may complete it on this very thread.
void CancelGenerationRequests(ResetRecovery* record) {
    for (;;) {
        GenerationRequest* found = nullptr;
        KIRQL irql;
        KeAcquireSpinLock(&record->RequestsLock, &irql);
        for (PLIST_ENTRY entry = record->Requests.Flink; entry != &record->Requests; entry = entry->Flink) {
            auto* request = CONTAINING_RECORD(entry, &GenerationRequest::Links);
            if (!request->Cancelled) {
                request->Cancelled = TRUE;
                std::atomic_ref(request->References).fetch_add(1);
                found = request;
                break;
            }
        }
        KeReleaseSpinLock(&record->RequestsLock, irql);
        if (!found)
            return;
        IoCancelIrp(found->Irp);
        ReleaseRequest(found);
    }
}

bool TakeReference(ResetRecovery* record) {
    if (std::atomic_ref(record->Stopping).load())
        return false;
    if (std::atomic_ref(record->Rundown).fetch_add(1) == 0 || std::atomic_ref(record->Stopping).load()) {
        GiveBackReference(record);
        return false;
    }
    return true;
}

// The timer's DPC, at dispatch level: queues the recovery unless teardown has begun.
void QueueRecovery(PKDPC, PVOID context, PVOID, PVOID) {
    auto* device = static_cast<DeviceExtension*>(context);
    ResetRecovery* record = device->Recovery;
    if (!TakeReference(record))
        return;
    auto* work = static_cast<RecoveryWork*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(RecoveryWork), kTagRecoveryWork));
    PIO_WORKITEM item = work ? IoAllocateWorkItem(record->RegistryDeviceObject) : nullptr;
    if (!item) {
        if (work)
            ExFreePoolWithTag(work, kTagRecoveryWork);
        GiveBackReference(record);
        return;
    }
    *work = {record, item, device, CurrentGeneration(device)};
    IoQueueWorkItem(item, RunRecoveryWork, DelayedWorkQueue, work);
}

} // namespace

void CreateResetRecovery(DeviceExtension* device) {
    auto* record = static_cast<ResetRecovery*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(ResetRecovery), kTagResetRecovery));
    device->Recovery = record;
    if (!record)
        return;
    KeInitializeEvent(&record->Drained, NotificationEvent, FALSE);
    KeInitializeSpinLock(&record->RequestsLock);
    InitializeListHead(&record->Requests);
    record->Rundown = 1;
    record->Stopping = 0;
    record->Busy = 0;
    record->Recoveries = 0;
    record->Deferrals = 0;
    record->RegistryDeviceObject = device->RegistryDeviceObject;
    KeInitializeDpc(&record->Dpc, QueueRecovery, device);
    KeInitializeTimer(&record->Timer);
}

void ArmResetRecovery(DeviceExtension* device) {
    ResetRecovery* record = device->Recovery;
    if (!record || std::atomic_ref(record->Stopping).load() || !OpenStreamOf(device))
        return;
    LARGE_INTEGER due;
    due.QuadPart = kSettleTime;
    KeSetTimer(&record->Timer, due, &record->Dpc);
}

bool HoldResetRecovery(DeviceExtension* device) {
    return device->Recovery && TakeReference(device->Recovery);
}

void ReleaseResetRecovery(DeviceExtension* device) {
    GiveBackReference(device->Recovery);
}

void TrackGenerationRequest(DeviceExtension* device, GenerationRequest* request) {
    ResetRecovery* record = device->Recovery;
    request->References = 1;
    request->Cancelled = FALSE;
    KIRQL irql;
    KeAcquireSpinLock(&record->RequestsLock, &irql);
    InsertTailList(&record->Requests, &request->Links);
    KeReleaseSpinLock(&record->RequestsLock, irql);
}

void UntrackGenerationRequest(DeviceExtension* device, GenerationRequest* request) {
    ResetRecovery* record = device->Recovery;
    KIRQL irql;
    KeAcquireSpinLock(&record->RequestsLock, &irql);
    RemoveEntryList(&request->Links);
    KeReleaseSpinLock(&record->RequestsLock, irql);
    ReleaseRequest(request);
}

void TeardownResetRecovery(DeviceExtension* device) {
    ResetRecovery* record = device->Recovery;
    if (!record)
        return;
    KeCancelTimer(&record->Timer);
    if (Exchange(record->Stopping, 1) == 0)
        GiveBackReference(record);
    // A timer routine already running may still queue a work item: let it finish, then wait for
    // every holder of a reference (queued work items, generation requests in flight). A bus that
    // does not answer a generation request in time gets it cancelled; the cancel is waited for.
    KeFlushQueuedDpcs();
    LARGE_INTEGER timeout;
    timeout.QuadPart = kRequestTimeout;
    if (KeWaitForSingleObject(&record->Drained, Executive, KernelMode, FALSE, &timeout) == STATUS_TIMEOUT) {
        CancelGenerationRequests(record);
        KeWaitForSingleObject(&record->Drained, Executive, KernelMode, FALSE, nullptr);
    }
    // A holder may have armed the timer just before teardown began: disarm it for good.
    KeCancelTimer(&record->Timer);
    KeFlushQueuedDpcs();
    ExFreePoolWithTag(record, kTagResetRecovery);
    device->Recovery = nullptr;
}
