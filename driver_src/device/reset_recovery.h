// Bus-reset recovery: after a reset, with a stream open, a timer gives the bus 100 ms to settle, its
// DPC queues a work item, and the work item re-establishes the stream at passive level under
// DeviceMutex. The record lives from start-up to shutdown; teardown waits for every holder of a
// reference (generation requests in flight, queued work items) and for a timer routine in flight
// before it frees the record.
#pragma once

#include "driver_src/device/device_extension.h"

// A generation request the reset routine sent and does not wait for. Two references keep it: its
// completion's, and a cancelling teardown's while it cancels; the last one frees the IRP and the
// record (FreeGenerationRequest).
struct GenerationRequest {
    LIST_ENTRY Links; // on the record's Requests while in flight
    DeviceExtension* Device;
    PIRP Irp;
    LONG References;   // atomic
    BOOLEAN Cancelled; // teardown sent its cancel (guarded by RequestsLock)
    IRB Irb;
};

struct ResetRecovery {
    // Teardown's wait: Rundown is 1 while the record lives, plus one per generation request in
    // flight and per queued work item; Drained is set when it drops to 0. Stopping is set once by
    // teardown. All three change only atomically.
    KEVENT Drained;
    LONG Rundown;
    LONG Stopping;

    // The generation requests in flight, so that teardown can cancel those a bus never answers.
    KSPIN_LOCK RequestsLock; // guards Requests and each request's Cancelled
    LIST_ENTRY Requests;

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
// Disarms the timer, waits for a timer routine and for every reference, frees the record. A
// generation request the bus has not answered within a bus request's time-out is cancelled (the
// generation then stays as it was) and its completion waited for. Passive level. Nothing to do
// without a record.
void TeardownResetRecovery(DeviceExtension* device);
// A generation request in flight, and its end: `UntrackGenerationRequest` unlinks it and drops the
// completion's reference (freeing it when teardown holds none). Any level up to dispatch; the
// caller holds a recovery reference throughout.
void TrackGenerationRequest(DeviceExtension* device, GenerationRequest* request);
void UntrackGenerationRequest(DeviceExtension* device, GenerationRequest* request);
// Arms (or re-arms) the 100 ms timer when a stream is open and teardown has not begun. Any level up
// to dispatch; the caller holds a reference (HoldResetRecovery).
void ArmResetRecovery(DeviceExtension* device);
// A reference that keeps teardown waiting (for a generation request in flight, say). False when
// there is no record or teardown has begun. Any level up to dispatch.
bool HoldResetRecovery(DeviceExtension* device);
void ReleaseResetRecovery(DeviceExtension* device);
