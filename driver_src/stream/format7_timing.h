// What frame intervals a Format_7 mode attains at an image size, learnt by programming the camera
// packet size by packet size: the full sweep, the two-ended probe, and the packet size for a
// requested interval. Results are cached in the mode for the life of the device.
//
// Every operation holds Format7Mutex throughout. While the pin runs (StreamRunning) none of them
// reprograms the camera: they answer from their caches or with STATUS_DEVICE_BUSY.
#pragma once

#include "driver_src/device/device_extension.h"

// Every usable packet size at width x height with its frame interval, ascending by interval. The
// caller owns `sweep` (FreeList with kTagSweep).
NTSTATUS SweepFormat7Packets(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                             GrowableList<PacketSweepItem>* sweep);

// The sweep's shortest and longest interval; both left as the caller set them when the sweep found
// no usable packet size.
NTSTATUS Format7IntervalLimits(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                               LONGLONG* shortest, LONGLONG* longest);

// The same two ends found with as few packet sizes as possible: up from the smallest to the first
// accepted size (longest), down from the largest (shortest). STATUS_NO_MATCH when none is accepted.
NTSTATUS ProbeFormat7Limits(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                            LONGLONG* longest, LONGLONG* shortest);

// The packet size whose interval is nearest the requested one (halfway: the longer interval).
// STATUS_NO_MATCH when the sweep found no usable packet size.
NTSTATUS ChooseFormat7PacketSize(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                                 LONGLONG requestedInterval, ULONG* bytesPerPacket);

// The sweep's intervals in its order, for a frame-rate list: `count` receives their number, and
// they are copied into `intervals` (which may be null) when all of them fit its `capacity`.
NTSTATUS CopyFormat7Intervals(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                              ULONG capacity, LONGLONG* intervals, ULONG* count);

// Sorts ascending by interval: a Shell sort whose gap starts at half the count and halves.
void SortSweepByInterval(PacketSweepItem* items, ULONG count);

// Writes BYTE_PER_PACKET for `bytes` and checks the camera took it: STATUS_INVALID_PARAMETER when
// it raised ErrorFlag_2.
NTSTATUS ProgramFormat7PacketSize(DeviceExtension* device, const ModeEntry& mode, ULONG bytes);
