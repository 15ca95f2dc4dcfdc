// Bus-reset recovery: after a reset, with a stream open, a timer gives the bus 100 ms to settle, its
// DPC queues a work item, and the work item re-establishes the stream at passive level under
// DeviceMutex. The record lives from start-up to shutdown; teardown waits for every holder of a
// reference (generation requests in flight, queued work items) and for a timer routine in flight
// before it frees the record.
#pragma once

#include "driver_src/device/device_extension.h"

struct ResetRecovery {
    // Teardown's wait: Rundown is 1 while the record lives, plus one per generation request in
    // flight and per queued work item; Drained is set when it drops to 0. Stopping is set once by
    // teardown. All three change only atomically.
    KEVENT Drained;
    LONG Rundown;
    LONG Stopping;

    PDEVICE_OBJECT RegistryDeviceObject; // work items are allocated on it
    KDPC Dpc;                            // queues the work item; context: the DeviceExtension
    KTIMER Timer;                        // one shot, re-armed by each reset: a burst gives one recovery
    LONG Busy;                           // set while a recovery runs; atomic

    // What the recoveries did, for diagnostics; atomic, read without a lock.
    LONG Recoveries; // recoveries that re-established an open stream
    LONG Deferrals;  // work items that met a recovery still running and armed the timer again
};

// Allocates and initialises the record. Without memory start-up goes on without it, and bus resets
// are then left alone (a later request's generation mismatch refreshes the count).
void CreateResetRecovery(DeviceExtension* device);
// Disarms the timer, waits for a timer routine and for every reference, frees the record.
// Passive level. Nothing to do without a record.
void TeardownResetRecovery(DeviceExtension* device);
// Arms (or re-arms) the 100 ms timer when a stream is open and teardown has not begun. Any level up
// to dispatch; the caller holds a reference (HoldResetRecovery).
void ArmResetRecovery(DeviceExtension* device);
// A reference that keeps teardown waiting (for a generation request in flight, say). False when
// there is no record or teardown has begun. Any level up to dispatch.
bool HoldResetRecovery(DeviceExtension* device);
void ReleaseResetRecovery(DeviceExtension* device);
