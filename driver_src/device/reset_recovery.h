// Bus-reset recovery: after a reset, with a stream open, a timer gives the bus 100 ms to settle, its
// DPC queues a work item, and the work item re-establishes the stream at passive level under
// DeviceMutex. The record lives from start-up to shutdown; teardown waits for every queued work
// item and for a timer routine in flight before it frees the record.
#pragma once

#include "driver_src/device/device_extension.h"

struct ResetRecovery {
    KEVENT Drained;                      // set when Rundown drops to 0
    LONG Rundown;                        // 1 while the record lives, plus one per queued work item; atomic
    LONG Stopping;                       // set once by teardown; atomic
    PDEVICE_OBJECT RegistryDeviceObject; // work items are allocated on it
    KDPC Dpc;                            // queues the work item; context: the DeviceExtension
    KTIMER Timer;                        // one shot, re-armed by each reset: a burst gives one recovery
    LONG Busy;                           // set while a recovery runs; atomic
};

// Allocates and initialises the record. Without memory start-up goes on without it (a reset then
// only refreshes the generation count).
void CreateResetRecovery(DeviceExtension* device);
// Disarms the timer, waits for a timer routine and for queued work items, frees the record.
// Passive level. Nothing to do without a record.
void TeardownResetRecovery(DeviceExtension* device);
// Arms (or re-arms) the 100 ms timer unless teardown has begun. Any level up to dispatch; the
// caller holds a reference (HoldResetRecovery).
void ArmResetRecovery(DeviceExtension* device);
// A reference that keeps teardown waiting (for a generation request in flight, say). False when
// there is no record or teardown has begun. Any level up to dispatch.
bool HoldResetRecovery(DeviceExtension* device);
void ReleaseResetRecovery(DeviceExtension* device);
