// A sequential reader and writer over a window of camera memory, with verified writes. Belongs to
// one thread at a time; its creator owns its storage.
#pragma once

#include "driver_src/device/device_extension.h"

struct CameraMemoryBlock;

// The block's operations, in their fixed order.
struct CameraMemoryOperations {
    NTSTATUS (*Rewind)(CameraMemoryBlock* block);
    NTSTATUS (*Skip)(CameraMemoryBlock* block, ULONG bytes);
    NTSTATUS (*Read)(CameraMemoryBlock* block, PVOID buffer, ULONG bytes);
    NTSTATUS (*Write)(CameraMemoryBlock* block, const void* buffer, ULONG bytes);
    ULONG (*Size)(CameraMemoryBlock* block);
};

struct CameraMemoryBlock {
    const CameraMemoryOperations* Operations;
    ULONG Start;    // first byte of the window (bus address, low 32 bits)
    ULONG End;      // one past the last byte; never wraps past 0xFFFFFFFF
    ULONG Position; // next byte to read or write
    DeviceExtension* Device;
};

// Sets the block over [start, start + length). A window that would run past the end of the
// address space is cut at its end.
void InitializeCameraMemoryBlock(CameraMemoryBlock* block, DeviceExtension* device, ULONG start,
                                 ULONG length);

// Writes `length` bytes and reads each chunk of at most 256 bytes back until it matches, five
// attempts a chunk. Address and length must be multiples of 4.
NTSTATUS VerifiedWrite(DeviceExtension* device, ULONG address, const void* data, ULONG length);
