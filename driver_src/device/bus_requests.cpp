#include "driver_src/device/bus_requests.h"

#include "driver_src/device/bus_reset.h"
#include "driver_src/device/register_map.h"

namespace {

constexpr int kMaxSubmissions = 5;
constexpr int kMaxGenerationQueries = 3;
constexpr ULONG kRetryTimeoutMs = 200;
constexpr ULONG kGenerationQueryTimeoutMs = 100;
constexpr ULONG kLongTransferTimeoutMs = 1000;
constexpr ULONG kLongTransferBytes = 1024; // above this a transfer is sent once, without retries

// Pause intervals: positive, so absolute times in the past; the pause returns at once and only
// yields the processor between attempts.
constexpr LONGLONG kRetryPause = 5;
constexpr LONGLONG kQueryPause = 100;

// The cancel state one submission shares with its completion routine; changed only by exchange.
enum CancelState : LONG {
    kPending = 0,    // nobody has acted yet
    kCancelling = 1, // the waiter timed out and is cancelling
    kCancelDone = 2, // the waiter finished its cancel step
    kCompleted = 3,  // the completion routine ran
};

LONG ExchangeCancelState(LONG* state, LONG value) {
    return std::atomic_ref(*state).exchange(value);
}

// Called at dispatch level in the bus driver's completion context.
NTSTATUS SubmitIrbCompletion(PDEVICE_OBJECT, PIRP, PVOID context) {
    LONG previous = ExchangeCancelState(static_cast<LONG*>(context), kCompleted);
    // A waiter in the middle of cancelling still needs the request: it finishes the completion.
    return previous == kCancelling ? STATUS_MORE_PROCESSING_REQUIRED : STATUS_SUCCESS;
}

NTSTATUS Pause(LONGLONG interval) {
    LARGE_INTEGER value;
    value.QuadPart = interval;
    return KeDelayExecutionThread(KernelMode, FALSE, &value);
}

bool IsTransientFailure(NTSTATUS status) {
    return status == STATUS_DEVICE_BUSY || status == STATUS_IO_TIMEOUT || status == STATUS_TIMEOUT;
}

bool IsAsyncTransfer(const IRB* irb) {
    return irb->FunctionNumber == REQUEST_ASYNC_READ || irb->FunctionNumber == REQUEST_ASYNC_WRITE;
}

// Reads and writes share the layout of their generation field.
ULONG& GenerationOf(IRB* irb) {
    return irb->u.AsyncRead.ulGeneration;
}

// After a generation mismatch: makes sure the device extension holds a generation newer than the
// one the request was sent with, querying the bus when no other thread has refreshed it yet, and
// stamps a read or write with it.
NTSTATUS RefreshGeneration(DeviceExtension* device, IRB* irb) {
    const ULONG requestGeneration = IsAsyncTransfer(irb) ? GenerationOf(irb) : CurrentGeneration(device);
    auto adopt = [&] {
        if (IsAsyncTransfer(irb))
            GenerationOf(irb) = CurrentGeneration(device);
        return STATUS_SUCCESS;
    };
    if (CurrentGeneration(device) != requestGeneration)
        return adopt();

    for (int query = 0; query < kMaxGenerationQueries; ++query) {
        IRB generationIrb{};
        generationIrb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
        NTSTATUS status = SubmitIrb(device->BusDeviceObject, &generationIrb, kGenerationQueryTimeoutMs);
        if (status == STATUS_TIMEOUT || status == STATUS_IO_TIMEOUT) {
            NTSTATUS pause = Pause(kQueryPause);
            if (!NT_SUCCESS(pause))
                return pause;
        } else if (NT_SUCCESS(status)) {
            StoreGeneration(device, generationIrb.u.GetGenerationCount.GenerationCount);
        } else {
            return status;
        }
        if (CurrentGeneration(device) != requestGeneration)
            return adopt();
    }
    return STATUS_IO_TIMEOUT;
}

// Describes the caller's buffer with a locked MDL and sends a read or write of it.
NTSTATUS TransferBlock(DeviceExtension* device, ULONG function, ULONG address, PVOID buffer, ULONG length) {
    PMDL mdl = IoAllocateMdl(buffer, length, FALSE, FALSE, nullptr);
    if (!mdl)
        return STATUS_INSUFFICIENT_RESOURCES;
    try {
        // A read fills the buffer (write access); a write only reads it.
        MmProbeAndLockPages(mdl, KernelMode, function == REQUEST_ASYNC_READ ? IoWriteAccess : IoReadAccess);
    } catch (const KernelException&) {
        IoFreeMdl(mdl);
        return STATUS_INVALID_PARAMETER;
    }

    IRB irb{};
    irb.FunctionNumber = function;
    auto& transfer = irb.u.AsyncRead; // the write request has the same layout
    transfer.DestinationAddress.IA_Destination_Offset.Off_High = regs::kAddressHigh;
    transfer.DestinationAddress.IA_Destination_Offset.Off_Low = address;
    transfer.nNumberOfBytesToRead = length;
    transfer.Mdl = mdl;
    transfer.ulGeneration = CurrentGeneration(device);

    NTSTATUS status;
    if (length <= kLongTransferBytes) {
        status = SubmitIrbWithRetry(device, &irb);
    } else {
        status = SubmitIrb(device->BusDeviceObject, &irb, kLongTransferTimeoutMs);
        // A long transfer is not retried; its time-out must read as the error it is, never as a
        // success-class code that would let a caller take an unfilled buffer for data.
        if (status == STATUS_TIMEOUT)
            status = STATUS_IO_TIMEOUT;
    }
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    return status;
}

} // namespace

NTSTATUS SubmitIrb(PDEVICE_OBJECT target, IRB* irb, ULONG timeoutMs) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "SubmitIrb waits");
    IO_STATUS_BLOCK ioStatus{};
    LONG cancelState = kPending;
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);

    PIRP irp = IoBuildDeviceIoControlRequest(IOCTL_1394_CLASS, target, nullptr, 0, nullptr, 0, TRUE, &event,
                                             &ioStatus);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = irb;
    IoSetCompletionRoutine(irp, SubmitIrbCompletion, &cancelState, true, true, true);

    NTSTATUS status = IofCallDriver(target, irp);
    if (status != STATUS_PENDING)
        return status;

    LARGE_INTEGER timeout;
    timeout.QuadPart = -LONGLONG(timeoutMs) * 10'000;
    if (KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout) != STATUS_TIMEOUT)
        return ioStatus.Status;

    const LONG before = ExchangeCancelState(&cancelState, kCancelling);
    if (before == kPending) {
        IoCancelIrp(irp);
        // If the completion ran while we cancelled, it left the request to us: finish it.
        if (ExchangeCancelState(&cancelState, kCancelDone) == kCompleted)
            IofCompleteRequest(irp, IO_NO_INCREMENT);
    }
    KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);

    // A request that finished on its own (before or despite the cancel) keeps its result, so that
    // a request that succeeded — a channel allocation, say — is not sent again and its result lost.
    if (before == kCompleted || ioStatus.Status != STATUS_CANCELLED)
        return ioStatus.Status;
    return STATUS_TIMEOUT;
}

NTSTATUS SubmitIrbWithRetry(DeviceExtension* device, IRB* irb) {
    for (int submission = 1;; ++submission) {
        NTSTATUS status = SubmitIrb(device->BusDeviceObject, irb, kRetryTimeoutMs);
        const bool last = submission == kMaxSubmissions;
        if (IsTransientFailure(status)) {
            if (last)
                return STATUS_IO_TIMEOUT;
            NTSTATUS pause = Pause(kRetryPause);
            if (!NT_SUCCESS(pause))
                return pause;
        } else if (status == STATUS_GENERATION_MISMATCH_1394) {
            if (last)
                return STATUS_IO_TIMEOUT;
            NTSTATUS refresh = RefreshGeneration(device, irb);
            if (!NT_SUCCESS(refresh))
                return refresh;
        } else {
            return status;
        }
    }
}

NTSTATUS ReadBlock(DeviceExtension* device, ULONG address, PVOID buffer, ULONG length) {
    return TransferBlock(device, REQUEST_ASYNC_READ, address, buffer, length);
}

NTSTATUS WriteBlock(DeviceExtension* device, ULONG address, const void* buffer, ULONG length) {
    if (IsDeviceRemoved(device))
        return STATUS_DEVICE_REMOVED;
    // The bus only reads a write's buffer; the MDL records it without a const qualifier.
    return TransferBlock(device, REQUEST_ASYNC_WRITE, address, const_cast<PVOID>(buffer), length);
}

NTSTATUS SetBusResetNotification(DeviceExtension* device, bool registerRoutine) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
    irb.u.BusResetNotification.fulFlags =
        registerRoutine ? REGISTER_NOTIFICATION_ROUTINE : DEREGISTER_NOTIFICATION_ROUTINE;
    irb.u.BusResetNotification.ResetRoutine = BusResetRoutine;
    irb.u.BusResetNotification.ResetContext = device;
    return SubmitIrbWithRetry(device, &irb);
}
