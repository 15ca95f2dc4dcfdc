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
    // The window and the position in it. End and Position are kept in 64 bits: a window may end at
    // the very top of the 32-bit address space (End = 2^32) and keep its last quadlet.
    ULONG Start;        // first byte of the window (bus address, low 32 bits)
    ULONGLONG End;      // one past the last byte; at most 2^32
    ULONGLONG Position; // next byte to read or write
    DeviceExtension* Device;
};

// Sets the block over [start, start + length). A window that would run past the end of the
// address space is cut there.
void InitializeCameraMemoryBlock(CameraMemoryBlock* block, DeviceExtension* device, ULONG start,
                                 ULONG length);

// Writes `length` bytes and reads each chunk of at most 256 bytes back until it matches, five
// attempts a chunk. Address and length must be multiples of 4.
NTSTATUS VerifiedWrite(DeviceExtension* device, ULONG address, const void* data, ULONG length);
