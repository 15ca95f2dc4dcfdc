// Requests to the 1394 bus driver: a synchronous submission with a time-out and a race-free
// cancel, a submission with retries and generation refresh, block reads and writes of camera
// address space, and the bus-reset notification registration. All must be called at passive level.
#pragma once

#include "driver_src/device/device_extension.h"

// Sends one IRB to `target` and waits up to `timeoutMs`. Returns the bus driver's status, or
// STATUS_TIMEOUT when the request had to be cancelled. Never returns while the bus still owns it.
NTSTATUS SubmitIrb(PDEVICE_OBJECT target, IRB* irb, ULONG timeoutMs);

// Up to five submissions to the camera's bus device object (200 ms each), retrying busy and
// time-out answers and refreshing the generation count after a generation mismatch.
NTSTATUS SubmitIrbWithRetry(DeviceExtension* device, IRB* irb);

// Reads `length` bytes at a camera address into `buffer`, in bus byte order.
NTSTATUS ReadBlock(DeviceExtension* device, ULONG address, PVOID buffer, ULONG length);
// Writes `length` bytes from `buffer` unchanged. Refused after surprise removal.
NTSTATUS WriteBlock(DeviceExtension* device, ULONG address, const void* buffer, ULONG length);

// Registers (or deregisters) the bus-reset routine with the camera's device extension as context.
NTSTATUS SetBusResetNotification(DeviceExtension* device, bool registerRoutine);
