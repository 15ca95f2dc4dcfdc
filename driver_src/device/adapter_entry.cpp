/*
 * Registers the driver with the stream class. It zeroes a registration record, points the packet,
 * cancel and time-out handlers at the adapter's routines, sizes the device, request and stream
 * extensions, and returns the stream class's status.
 */
#include <cstring>

#include "driver_src/device/adapter.h"
#include "driver_src/device/device_extension.h"
#include "driver_src/stream/stream_extension.h"
#include "driver_src/stream/stream_open.h"

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT driverObject, PVOID registryPath) {
    HW_INITIALIZATION_DATA registration;
    std::memset(&registration, 0, sizeof(registration));
    registration.HwInitializationDataSize = sizeof(HW_INITIALIZATION_DATA);
    registration.HwInterrupt = nullptr;
    registration.HwReceivePacket = AdapterReceivePacket;
    // Cancelled requests go to the stream's read-request cancel routine.
    registration.HwCancelPacket = CancelReadRequest;
    registration.HwRequestTimeoutHandler = AdapterTimeoutHandler;
    registration.DeviceExtensionSize = sizeof(DeviceExtension);
    // Each request carries room for one IRB.
    registration.PerRequestExtensionSize = sizeof(IRB);
    registration.PerStreamExtensionSize = sizeof(StreamExtension);
    registration.FilterInstanceExtensionSize = 0;
    registration.BusMasterDMA = FALSE;
    registration.Dma24BitAddresses = FALSE;
    registration.BufferAlignment = 3;           // data buffers aligned to 4 bytes
    registration.TurnOffSynchronization = TRUE; // the driver serialises itself with its mutexes
    registration.DmaBufferSize = 0;
    registration.NumNameExtensions = 0;
    return StreamClassRegisterAdapter(driverObject, registryPath, &registration);
}
