#include "driver_src/device/bus_reset.h"

#include <cstring>

#include "driver_src/device/device_extension.h"
#include "driver_src/device/pool_tags.h"
#include "driver_src/device/reset_recovery.h"

namespace {

// Runs at dispatch level in the bus driver's completion context.
NTSTATUS ResetGenerationCompletion(PDEVICE_OBJECT, PIRP irp, PVOID context) {
    auto* request = static_cast<GenerationRequest*>(context);
    DeviceExtension* device = request->Device;
    if (NT_SUCCESS(irp->IoStatus.Status)) {
        std::atomic_ref(device->GenerationCount).exchange(request->Irb.u.GetGenerationCount.GenerationCount);
        // With a stream open, the isochronous resources come back 100 ms after the last reset.
        ArmResetRecovery(device);
    }
    UntrackGenerationRequest(device, request); // the request may be gone from here on
    ReleaseResetRecovery(device);              // and the device too
    // The IRP is freed with its request: the I/O manager must not touch it again.
    return STATUS_MORE_PROCESSING_REQUIRED;
}

} // namespace

void BusResetRoutine(PVOID context) {
    auto* device = static_cast<DeviceExtension*>(context);
    // Without a record, or once teardown has begun, nothing would wait for the request's
    // completion: the reset is left to the next generation mismatch.
    if (!HoldResetRecovery(device))
        return;
    PIRP irp = IoAllocateIrp(device->BusDeviceObject->StackSize, FALSE);
    auto* request = static_cast<GenerationRequest*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(GenerationRequest), kTagResetRequest));
    if (!irp || !request) {
        // Without memory this reset has no effect; the next mismatch answer refreshes the count.
        if (irp)
            IoFreeIrp(irp);
        if (request)
            ExFreePoolWithTag(request, kTagResetRequest);
        ReleaseResetRecovery(device);
        return;
    }
    std::memset(request, 0, sizeof(*request));
    request->Device = device;
    request->Irp = irp;
    request->Irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
    TrackGenerationRequest(device, request);

    IO_STACK_LOCATION* next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_1394_CLASS;
    next->Parameters.Others.Argument1 = &request->Irb;
    IoSetCompletionRoutine(irp, ResetGenerationCompletion, request, true, true, true);
    IofCallDriver(device->BusDeviceObject, irp);
}
