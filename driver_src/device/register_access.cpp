/*
 * Single-quadlet register access built on ReadBlock and WriteBlock, converting between host order
 * and the bus's byte order in each direction.
 */
#include "driver_src/device/register_access.h"

#include "driver_src/device/bus_requests.h"
#include "platform/common/bus_order.h"

NTSTATUS ReadRegister(DeviceExtension* device, ULONG address, ULONG* value) {
    UCHAR bytes[4];
    // A register is read as one four-byte block transfer at its address.
    NTSTATUS status = ReadBlock(device, address, bytes, sizeof(bytes));
    if (NT_SUCCESS(status))
        *value = LoadBusQuadlet(bytes);
    return status;
}

NTSTATUS WriteRegister(DeviceExtension* device, ULONG address, ULONG value) {
    UCHAR bytes[4];
    StoreBusQuadlet(bytes, value);
    return WriteBlock(device, address, bytes, sizeof(bytes));
}
