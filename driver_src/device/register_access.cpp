#include "driver_src/device/register_access.h"

#include "driver_src/device/bus_requests.h"

namespace {

void ToBusOrder(ULONG value, UCHAR (&bytes)[4]) {
    bytes[0] = UCHAR(value >> 24);
    bytes[1] = UCHAR(value >> 16);
    bytes[2] = UCHAR(value >> 8);
    bytes[3] = UCHAR(value);
}

ULONG FromBusOrder(const UCHAR (&bytes)[4]) {
    return ULONG(bytes[0]) << 24 | ULONG(bytes[1]) << 16 | ULONG(bytes[2]) << 8 | bytes[3];
}

} // namespace

NTSTATUS ReadRegister(DeviceExtension* device, ULONG address, ULONG* value) {
    UCHAR bytes[4];
    NTSTATUS status = ReadBlock(device, address, bytes, sizeof(bytes));
    if (NT_SUCCESS(status))
        *value = FromBusOrder(bytes);
    return status;
}

NTSTATUS WriteRegister(DeviceExtension* device, ULONG address, ULONG value) {
    UCHAR bytes[4];
    ToBusOrder(value, bytes);
    return WriteBlock(device, address, bytes, sizeof(bytes));
}
