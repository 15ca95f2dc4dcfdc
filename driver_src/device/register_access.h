// Quadlet access to camera registers. Neither operation takes a lock: a caller that reads,
// modifies and writes a register holds RegisterMutex around the sequence.
#pragma once

#include "driver_src/device/device_extension.h"

// Reads the quadlet at `address` and converts it to host order. `value` is written only on
// success, so a caller's previous value survives a failed read.
NTSTATUS ReadRegister(DeviceExtension* device, ULONG address, ULONG* value);

// Converts a host-order value to bus order and writes it. Refused after surprise removal.
NTSTATUS WriteRegister(DeviceExtension* device, ULONG address, ULONG value);

// Address of a command register at `offset` from the command register base.
inline ULONG CommandRegister(const DeviceExtension* device, ULONG offset) {
    return device->CommandRegisterBase + offset;
}
