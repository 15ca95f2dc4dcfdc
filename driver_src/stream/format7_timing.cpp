/*
 * Learns a Format_7 mode's frame intervals by programming each packet size and reading back
 * whether the camera accepted it and what interval it reports. PrepareMeasurement programs the
 * geometry and reads the packet limits. A full sweep then stores every accepted size, sorted by
 * interval, as the mode's single sweep cache. A probe instead walks in from both ends and stores
 * only the two limits in a bounded per-size probe cache. The public functions take Format7Guard;
 * the helpers in the anonymous namespace expect it to be held already.
 */
#include "driver_src/stream/format7_timing.h"

#include "driver_src/device/pool_tags.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/format7_registers.h"

namespace {

constexpr ULONG kErrorFlag2 = 1u << 22; // VALUE_SETTING: the packet size was refused

ULONG Format7Register(const ModeEntry& mode, ULONG offset) {
    return mode.CsrAddress + offset;
}

// Count > 0 matters: an empty sweep is stored but never counts as cached, so a size with no usable
// packet size is measured again on every request.
bool SweepCachedFor(const ModeEntry& mode, ULONG width, ULONG height) {
    return mode.SweepWidth == width && mode.SweepHeight == height && mode.SweepCache.Count > 0;
}

// Linear search through a list that ProbeFormat7Limits never grows beyond kIntervalProbeCacheLimit
// entries.
const IntervalProbeEntry* ProbeCachedFor(const ModeEntry& mode, ULONG width, ULONG height) {
    for (ULONG i = 0; i < mode.IntervalProbeCache.Count; ++i) {
        const IntervalProbeEntry& entry = mode.IntervalProbeCache.Items[i];
        if (entry.Width == width && entry.Height == height)
            return &entry;
    }
    return nullptr;
}

struct PacketRange {
    ULONG Unit;
    ULONG Max;
};

// Programs the geometry, latches it where the mode wants that, and reads the packet sizes the
// camera offers for it. ErrorFlag_1 and inconsistent packet parameters: STATUS_INVALID_PARAMETER.
NTSTATUS PrepareMeasurement(DeviceExtension* device, const ModeEntry& mode, ULONG width, ULONG height,
                            PacketRange* packets) {
    // The latch runs only for modes that have VALUE_SETTING; for other modes the packet parameters
    // are read straight after the writes.
    NTSTATUS status = ProgramFormat7Geometry(device, mode, width, height);
    if (!NT_SUCCESS(status))
        return status;
    if (mode.ValueSettingPresent) {
        bool errorFlag1 = false;
        status = LatchFormat7Settings(device, mode, &errorFlag1);
        if (!NT_SUCCESS(status))
            return status;
        if (errorFlag1)
            return STATUS_INVALID_PARAMETER;
    }
    ULONG parameters = 0;
    status = ReadRegister(device, Format7Register(mode, regs::format7::PACKET_PARA_INQ), &parameters);
    if (!NT_SUCCESS(status))
        return status;
    // PACKET_PARA_INQ holds the unit in its upper half and the maximum in its lower half, so
    // 0x00081000 means unit 8 and maximum 4096. Requiring the maximum to be a multiple of the unit
    // makes both walks land exactly on the unit and the maximum. Because the maximum fits in 16
    // bits, adding a unit never wraps.
    const ULONG unit = parameters >> 16;
    const ULONG max = parameters & 0xFFFF;
    if (max == 0 || unit == 0 || unit > max || max % unit != 0)
        return STATUS_INVALID_PARAMETER;
    *packets = {unit, max};
    return STATUS_SUCCESS;
}

NTSTATUS ReadTotalBytesLow(DeviceExtension* device, const ModeEntry& mode, ULONG* totalBytes) {
    NTSTATUS status = ReadRegister(device, Format7Register(mode, regs::format7::TOTAL_BYTES_LO_INQ), totalBytes);
    // A zero total would make the fallback interval in Format7FrameInterval zero, so it is refused
    // here.
    if (NT_SUCCESS(status) && *totalBytes == 0)
        status = STATUS_FAIL_CHECK;
    return status;
}

// Whether the camera took the packet size just written: false when it raised ErrorFlag_2.
NTSTATUS ReadPacketSizeAccepted(DeviceExtension* device, const ModeEntry& mode, bool* accepted) {
    ULONG setting = 0;
    NTSTATUS status = ReadRegister(device, Format7Register(mode, regs::format7::VALUE_SETTING), &setting);
    if (NT_SUCCESS(status))
        *accepted = !(setting & kErrorFlag2);
    return status;
}

NTSTATUS WritePacketSize(DeviceExtension* device, const ModeEntry& mode, ULONG bytes) {
    return WriteRegister(device, Format7Register(mode, regs::format7::BYTE_PER_PACKET), bytes << 16);
}

// Runs the full sweep at width x height and makes it the mode's sweep cache. A failed sweep leaves
// the previous cache as it was.
NTSTATUS MeasureSweep(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height) {
    PacketRange packets{};
    NTSTATUS status = PrepareMeasurement(device, mode, width, height, &packets);
    if (!NT_SUCCESS(status))
        return status;
    ULONG totalLow = 0;
    ULONG totalHigh = 0;
    status = ReadRegister(device, Format7Register(mode, regs::format7::TOTAL_BYTES_LO_INQ), &totalLow);
    if (NT_SUCCESS(status))
        status = ReadRegister(device, Format7Register(mode, regs::format7::TOTAL_BYTES_HI_INQ), &totalHigh);
    if (!NT_SUCCESS(status))
        return status;
    // The total must fit in 32 bits, because only the low word is passed on as totalBytes.
    if (totalHigh != 0 || totalLow == 0)
        return STATUS_FAIL_CHECK;

    GrowableList<PacketSweepItem> sweep{};
    // Reserves one slot for each packet size the walk can visit: 4096 / 8 gives 512.
    if (!ReserveList(sweep, packets.Max / packets.Unit, kTagSweep))
        return STATUS_INSUFFICIENT_RESOURCES;
    // When the loop ends without a break, status still holds the last successful read, so only a
    // break sends the partial sweep to FreeList.
    for (ULONG bytes = packets.Unit; bytes <= packets.Max; bytes += packets.Unit) {
        if (!NT_SUCCESS(WritePacketSize(device, mode, bytes)))
            continue; // a size the camera would not even take is simply not usable
        bool accepted = false;
        status = ReadPacketSizeAccepted(device, mode, &accepted);
        if (!NT_SUCCESS(status))
            break;
        if (!accepted)
            continue;
        // The interval is read right after this size was accepted, before the next size is
        // written.
        const PacketSweepItem item{Format7FrameInterval(device, mode, totalLow, bytes), bytes};
        if (!AppendToList(sweep, item, kTagSweep)) {
            status = STATUS_INSUFFICIENT_RESOURCES;
            break;
        }
    }
    if (!NT_SUCCESS(status)) {
        FreeList(sweep, kTagSweep);
        return status;
    }
    // Sorted so that items[0] holds the shortest interval and the last item the longest;
    // Format7IntervalLimits, ProbeFormat7Limits and ChooseFormat7PacketSize rely on that order.
    SortSweepByInterval(sweep.Items, sweep.Count);
    // The old cache is released only after the new sweep has fully succeeded.
    FreeList(mode.SweepCache, kTagSweep);
    mode.SweepCache = sweep;
    mode.SweepWidth = width;
    mode.SweepHeight = height;
    return STATUS_SUCCESS;
}

// Makes the mode's sweep cache hold the sweep at width x height. Format7Mutex held.
NTSTATUS EnsureSweep(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height) {
    if (SweepCachedFor(mode, width, height))
        return STATUS_SUCCESS;
    // Measuring would rewrite the geometry and packet size while the pin runs.
    if (device->StreamRunning)
        return STATUS_DEVICE_BUSY;
    return MeasureSweep(device, mode, width, height);
}

// One packet size of the probe: its interval, STATUS_NO_MATCH when refused.
NTSTATUS ProbePacketSize(DeviceExtension* device, const ModeEntry& mode, ULONG totalBytes, ULONG bytes,
                         LONGLONG* interval) {
    NTSTATUS status = WritePacketSize(device, mode, bytes);
    if (!NT_SUCCESS(status))
        return status;
    bool accepted = false;
    status = ReadPacketSizeAccepted(device, mode, &accepted);
    if (!NT_SUCCESS(status))
        return status;
    if (!accepted)
        return STATUS_NO_MATCH;
    *interval = Format7FrameInterval(device, mode, totalBytes, bytes);
    return STATUS_SUCCESS;
}

NTSTATUS MeasureProbe(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height, LONGLONG* longest,
                      LONGLONG* shortest) {
    PacketRange packets{};
    NTSTATUS status = PrepareMeasurement(device, mode, width, height, &packets);
    ULONG totalBytes = 0;
    if (NT_SUCCESS(status))
        status = ReadTotalBytesLow(device, mode, &totalBytes);
    if (!NT_SUCCESS(status))
        return status;

    status = STATUS_NO_MATCH;
    // The smallest accepted packet size gives the longest interval. Any error other than
    // STATUS_NO_MATCH ends the walk and is returned.
    for (ULONG bytes = packets.Unit; bytes <= packets.Max && status == STATUS_NO_MATCH; bytes += packets.Unit)
        status = ProbePacketSize(device, mode, totalBytes, bytes, longest);
    if (!NT_SUCCESS(status))
        return status;
    // The upward walk found an accepted size, so the downward walk ends at the latest there.
    status = STATUS_NO_MATCH;
    for (ULONG bytes = packets.Max; bytes >= packets.Unit && status == STATUS_NO_MATCH; bytes -= packets.Unit)
        status = ProbePacketSize(device, mode, totalBytes, bytes, shortest);
    return status;
}

} // namespace

NTSTATUS ProgramFormat7PacketSize(DeviceExtension* device, const ModeEntry& mode, ULONG bytes) {
    Format7Guard guard(device);
    // Unlike the sweep, which skips a refused size, this function reports it as an error.
    NTSTATUS status = WritePacketSize(device, mode, bytes);
    bool accepted = false;
    if (NT_SUCCESS(status))
        status = ReadPacketSizeAccepted(device, mode, &accepted);
    if (NT_SUCCESS(status) && !accepted)
        status = STATUS_INVALID_PARAMETER;
    return status;
}

void SortSweepByInterval(PacketSweepItem* items, ULONG count) {
    for (ULONG gap = count / 2; gap > 0; gap /= 2) {
        for (ULONG i = gap; i < count; ++i) {
            // Testing j >= gap before using j - gap keeps the unsigned index from wrapping. Shell
            // sort is not stable, so items with equal intervals may change order.
            for (ULONG j = i; j >= gap && items[j].Interval < items[j - gap].Interval; j -= gap) {
                const PacketSweepItem swap = items[j];
                items[j] = items[j - gap];
                items[j - gap] = swap;
            }
        }
    }
}

NTSTATUS SweepFormat7Packets(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                             GrowableList<PacketSweepItem>* sweep) {
    Format7Guard guard(device);
    *sweep = {};
    NTSTATUS status = EnsureSweep(device, mode, width, height);
    if (!NT_SUCCESS(status))
        return status;
    if (!ReserveList(*sweep, mode.SweepCache.Count, kTagSweep))
        return STATUS_INSUFFICIENT_RESOURCES;
    // The caller receives a copy, so a later sweep at another size can replace the cache without
    // affecting it.
    for (ULONG i = 0; i < mode.SweepCache.Count; ++i)
        sweep->Items[sweep->Count++] = mode.SweepCache.Items[i];
    return STATUS_SUCCESS;
}

NTSTATUS Format7IntervalLimits(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                               LONGLONG* shortest, LONGLONG* longest) {
    Format7Guard guard(device);
    NTSTATUS status = EnsureSweep(device, mode, width, height);
    // An empty sweep returns success with both outputs left untouched.
    if (NT_SUCCESS(status) && mode.SweepCache.Count > 0) {
        *shortest = mode.SweepCache.Items[0].Interval;
        *longest = mode.SweepCache.Items[mode.SweepCache.Count - 1].Interval;
    }
    return status;
}

NTSTATUS ProbeFormat7Limits(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                            LONGLONG* longest, LONGLONG* shortest) {
    Format7Guard guard(device);
    // A full sweep at this size takes precedence over a probe result and is read without touching
    // the camera, even while the stream runs.
    if (SweepCachedFor(mode, width, height)) {
        *longest = mode.SweepCache.Items[mode.SweepCache.Count - 1].Interval;
        *shortest = mode.SweepCache.Items[0].Interval;
        return STATUS_SUCCESS;
    }
    if (const IntervalProbeEntry* cached = ProbeCachedFor(mode, width, height)) {
        *longest = cached->Longest;
        *shortest = cached->Shortest;
        return STATUS_SUCCESS;
    }
    if (device->StreamRunning)
        return STATUS_DEVICE_BUSY;
    LONGLONG foundLongest = 0;
    LONGLONG foundShortest = 0;
    NTSTATUS status = MeasureProbe(device, mode, width, height, &foundLongest, &foundShortest);
    if (!NT_SUCCESS(status))
        return status;
    *longest = foundLongest;
    *shortest = foundShortest;
    // A result the cache has no room for (or no memory for) is still a good answer.
    if (mode.IntervalProbeCache.Count < kIntervalProbeCacheLimit)
        AppendToList(mode.IntervalProbeCache, IntervalProbeEntry{width, height, foundLongest, foundShortest},
                     kTagProbeCache);
    return STATUS_SUCCESS;
}

NTSTATUS ChooseFormat7PacketSize(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                                 LONGLONG requestedInterval, ULONG* bytesPerPacket) {
    Format7Guard guard(device);
    NTSTATUS status = EnsureSweep(device, mode, width, height);
    if (!NT_SUCCESS(status))
        return status;
    const PacketSweepItem* items = mode.SweepCache.Items;
    const ULONG count = mode.SweepCache.Count;
    if (count == 0)
        return STATUS_NO_MATCH;
    ULONG next = 0;
    // next becomes the number of intervals not above the request. With intervals 200000, 300000
    // and 400000 and a request of 260000, next is 1. The longer interval, 300000, is 40000 away
    // against 60000 for the shorter, so it wins. A request of 250000 ties and also takes the
    // longer.
    while (next < count && items[next].Interval <= requestedInterval)
        ++next;
    // A request below every interval gets the shortest interval's size, and one above every
    // interval gets the longest's.
    if (next == 0) {
        *bytesPerPacket = items[0].BytesPerPacket;
    } else if (next == count) {
        *bytesPerPacket = items[count - 1].BytesPerPacket;
    } else {
        const PacketSweepItem& shorter = items[next - 1];
        const PacketSweepItem& longer = items[next];
        const bool shorterIsNearer = requestedInterval - shorter.Interval < longer.Interval - requestedInterval;
        *bytesPerPacket = shorterIsNearer ? shorter.BytesPerPacket : longer.BytesPerPacket;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CopyFormat7Intervals(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height,
                              ULONG capacity, LONGLONG* intervals, ULONG* count) {
    Format7Guard guard(device);
    NTSTATUS status = EnsureSweep(device, mode, width, height);
    if (!NT_SUCCESS(status))
        return status;
    *count = mode.SweepCache.Count;
    // count is set even when nothing is copied, so a null or too-small buffer still learns how
    // many intervals there are.
    for (ULONG i = 0; intervals && *count <= capacity && i < *count; ++i)
        intervals[i] = mode.SweepCache.Items[i].Interval;
    return STATUS_SUCCESS;
}
