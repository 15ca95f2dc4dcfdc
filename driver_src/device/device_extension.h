// The driver's two context records: DeviceExtension, one per camera, allocated zero-filled by the
// stream class; StreamExtension (stream/stream_extension.h), one per open capture pin.
#pragma once

#include <atomic>

#include "platform/bus1394/irb.h"
#include "platform/kernel/kernel.h"
#include "platform/streamclass/stream_class.h"

struct StreamExtension;

// A counted 8-bit string; the count includes the terminating zero.
struct CountedString {
    ULONG Count;
    char Buffer[128];
};

struct DeviceExtension {
    // Device objects (start-up): every IRB goes to BusDeviceObject; RegistryDeviceObject opens the
    // device's registry key and allocates work items.
    PDEVICE_OBJECT ClassDeviceObject;
    PDEVICE_OBJECT BusDeviceObject;
    PDEVICE_OBJECT RegistryDeviceObject;

    // Bus state. GenerationCount is read and replaced as a whole, atomically, by any thread
    // (CurrentGeneration / StoreGeneration); no lock.
    ULONG GenerationCount;
    GET_LOCAL_HOST_INFO2 HostCapabilities;
    GET_LOCAL_HOST_INFO7 HostDmaCapabilities;
    ULONG MaxSpeed;

    // Camera identity (start-up).
    ULONG CommandRegisterBase; // low 32 bits of the command registers' address; 0 until found
    CountedString VendorName;
    CountedString ModelName;
    ULONG NodeVendorId;
    ULONGLONG SerialNumber;
    ULONG ModelFlags;
    ULONG InstanceNumber;

    // Locks. No path holds both.
    KMUTEX DeviceMutex;   // guards OpenStream, the stream's state, DevicePowerState, and the
                          // removal, dropped-frames, Format_7 position and reset-recovery paths
    KMUTEX RegisterMutex; // guards read-modify-write sequences on camera registers by properties

    // Power and removal.
    DEVICE_POWER_STATE DevicePowerState; // guarded by DeviceMutex
    LONG DeviceRemoved; // set once by surprise removal, never cleared; read atomically without a lock

    // The open capture pin, or null. Written under DeviceMutex; the time-out handler reads it once
    // without the lock (OpenStreamOf).
    StreamExtension* OpenStream;

    // Formats: the stream format list published with the stream information.
    KSDATAFORMAT** StreamFormats;
    ULONG StreamFormatCount;

    // Properties: the per-device property-set table published with the stream information.
    KSPROPERTY_SET* PropertySets;
    ULONG PropertySetCount;
    ULONG PropertySetCapacity;
};

inline ULONG CurrentGeneration(DeviceExtension* device) {
    return std::atomic_ref(device->GenerationCount).load(std::memory_order_acquire);
}
inline void StoreGeneration(DeviceExtension* device, ULONG generation) {
    std::atomic_ref(device->GenerationCount).store(generation, std::memory_order_release);
}
inline bool IsDeviceRemoved(DeviceExtension* device) {
    return std::atomic_ref(device->DeviceRemoved).load(std::memory_order_acquire) != 0;
}
inline StreamExtension* OpenStreamOf(DeviceExtension* device) {
    return std::atomic_ref(device->OpenStream).load(std::memory_order_acquire);
}

// The two mutexes are waited for without a bound and released without a following wait.
inline void AcquireMutex(KMUTEX* mutex) {
    KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, nullptr);
}
inline void ReleaseMutex(KMUTEX* mutex) {
    KeReleaseMutex(mutex, FALSE);
}
