/*
 * Drives a window of camera memory through the kOperations table that InitializeCameraMemoryBlock
 * installs. Every read or write moves Position by the length rounded up to whole quadlets. A
 * length that is not a whole number of quadlets goes through a pool bounce buffer. Writes stay
 * inside the window and go through VerifiedWrite, which writes 256-byte chunks and reads each one
 * back. Reads are only kept below the end of the 32-bit address space.
 */
#include "driver_src/device/camera_memory.h"

#include <algorithm>
#include <cstring>

#include "driver_src/device/bus_requests.h"
#include "driver_src/device/pool_tags.h"

namespace {

constexpr ULONG kChunkBytes = 256;
constexpr int kChunkAttempts = 5;
constexpr ULONGLONG kAddressSpaceEnd = 0x100000000ULL;

// Computed in 64 bits so the largest ULONG rounds without wrapping: 5 gives 8, and 0xFFFFFFFF
// gives 0x100000000.
ULONGLONG RoundUpToQuadlet(ULONG bytes) {
    return (ULONGLONG(bytes) + 3) & ~ULONGLONG(3);
}

// A failing write or read returns at once without a retry. Only a read-back that differs leads to
// another write, and the fifth mismatch returns STATUS_HARDWARE_MEMORY_ERROR. length never exceeds
// kChunkBytes, the size of readBack.
NTSTATUS VerifiedChunk(DeviceExtension* device, ULONG address, const UCHAR* data, ULONG length) {
    UCHAR readBack[kChunkBytes];
    for (int attempt = 1;; ++attempt) {
        NTSTATUS status = WriteBlock(device, address, data, length);
        if (!NT_SUCCESS(status))
            return status;
        status = ReadBlock(device, address, readBack, length);
        if (!NT_SUCCESS(status))
            return status;
        if (std::memcmp(readBack, data, length) == 0)
            return STATUS_SUCCESS;
        if (attempt == kChunkAttempts)
            return STATUS_HARDWARE_MEMORY_ERROR;
    }
}

NTSTATUS Rewind(CameraMemoryBlock* block) {
    block->Position = block->Start;
    return STATUS_SUCCESS;
}

NTSTATUS Skip(CameraMemoryBlock* block, ULONG bytes) {
    ULONGLONG target = ULONGLONG(block->Position) + RoundUpToQuadlet(bytes);
    // Position 0x100, End 0x108, Skip 10: 10 rounds to 12, and target 0x10C exceeds End. Position
    // therefore stops at 0x108 and the call fails.
    if (target > block->End) {
        block->Position = block->End;
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    block->Position = target;
    return STATUS_SUCCESS;
}

// A bounce buffer for lengths that are not whole quadlets. Null when the pool is exhausted.
UCHAR* AllocateBounce(ULONGLONG bytes) {
    return static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, size_t(bytes), kTagTransferBuffer));
}

NTSTATUS Read(CameraMemoryBlock* block, PVOID buffer, ULONG bytes) {
    const ULONGLONG rounded = RoundUpToQuadlet(bytes);
    // Reads may run past the window (the camera answers for its own memory), but never past the
    // end of the address space, where the position would wrap.
    if (block->Position >= kAddressSpaceEnd || block->Position + rounded > kAddressSpaceEnd)
        return STATUS_INVALID_PARAMETER;
    // Position is below 2^32 here, so the cast keeps every bit.
    const ULONG address = ULONG(block->Position);
    NTSTATUS status;
    if (rounded == bytes) {
        status = ReadBlock(block->Device, address, buffer, bytes);
    } else {
        UCHAR* bounce = AllocateBounce(rounded);
        if (!bounce)
            return STATUS_INSUFFICIENT_RESOURCES;
        status = ReadBlock(block->Device, address, bounce, ULONG(rounded));
        if (NT_SUCCESS(status))
            std::memcpy(buffer, bounce, bytes);
        ExFreePoolWithTag(bounce, kTagTransferBuffer);
    }
    // The position moves by the rounded length even when ReadBlock failed, so a 5-byte read
    // consumes 8 bytes of the window.
    block->Position += rounded;
    return status;
}

NTSTATUS Write(CameraMemoryBlock* block, const void* buffer, ULONG bytes) {
    const ULONGLONG rounded = RoundUpToQuadlet(bytes);
    // Nothing outside the window is ever written.
    if (block->Position + rounded > block->End)
        return STATUS_INSUFFICIENT_RESOURCES;
    const ULONG address = ULONG(block->Position);
    NTSTATUS status;
    if (rounded == bytes) {
        status = VerifiedWrite(block->Device, address, buffer, bytes);
    } else {
        UCHAR* bounce = AllocateBounce(rounded);
        if (!bounce)
            return STATUS_INSUFFICIENT_RESOURCES;
        std::memcpy(bounce, buffer, bytes);
        // The spare bytes of the last quadlet are written as zeros and verified like the rest.
        std::memset(bounce + bytes, 0, size_t(rounded - bytes));
        status = VerifiedWrite(block->Device, address, bounce, ULONG(rounded));
        ExFreePoolWithTag(bounce, kTagTransferBuffer);
    }
    block->Position += rounded;
    return status;
}

ULONG Size(CameraMemoryBlock* block) {
    return ULONG(block->End - block->Start);
}

constexpr CameraMemoryOperations kOperations{Rewind, Skip, Read, Write, Size};

} // namespace

void InitializeCameraMemoryBlock(CameraMemoryBlock* block, DeviceExtension* device, ULONG start,
                                 ULONG length) {
    block->Operations = &kOperations;
    block->Device = device;
    block->Start = start;
    // Start 0xFFFFFF00 with length 0x200 gives End 2^32 and a Size of 0x100.
    block->End = std::min<ULONGLONG>(ULONGLONG(start) + length, kAddressSpaceEnd);
    block->Position = start;
}

NTSTATUS VerifiedWrite(DeviceExtension* device, ULONG address, const void* data, ULONG length) {
    if (address % 4 != 0 || length % 4 != 0)
        return STATUS_INVALID_PARAMETER;
    const auto* bytes = static_cast<const UCHAR*>(data);
    NTSTATUS status = STATUS_SUCCESS;
    // 600 bytes go as chunks of 256, 256 and 88. A zero length returns success without touching
    // the bus.
    for (ULONG done = 0; done < length; done += kChunkBytes) {
        status = VerifiedChunk(device, address + done, bytes + done, std::min(kChunkBytes, length - done));
        if (!NT_SUCCESS(status))
            return status;
    }
    return status;
}
