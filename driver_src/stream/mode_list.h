// The camera's video modes as discovery found them, and the catalogue of output formats made
// from them. Both lists are built once at start-up; afterwards only the Format_7 measurement
// caches inside a mode change, under the device's Format7Mutex.
#pragma once

#include "driver_src/device/growable_array.h"
#include "platform/streamclass/ks_video.h"

// An {items, count, capacity} array from paged pool (growable_array.h says how it grows).
template <typename T> struct GrowableList {
    T* Items;
    ULONG Count;
    ULONG Capacity;
};

// Appends a copy of `item`; false (the list unchanged) when the pool is exhausted.
template <typename T> bool AppendToList(GrowableList<T>& list, const T& item, ULONG tag) {
    if (!MakeRoomForOne(list.Items, list.Count, list.Capacity, PagedPool, tag))
        return false;
    list.Items[list.Count++] = item;
    return true;
}

// Gives an empty list room for `capacity` elements in one block, for lists whose length is known
// before they are filled (appending one by one regrows the block every two elements). False when
// the pool is exhausted.
template <typename T> bool ReserveList(GrowableList<T>& list, ULONG capacity, ULONG tag) {
    if (list.Items || capacity == 0)
        return true;
    auto* block = static_cast<T*>(ExAllocatePoolWithTag(PagedPool, sizeof(T) * capacity, tag));
    if (!block)
        return false;
    list = {block, 0, capacity};
    return true;
}

template <typename T> void FreeList(GrowableList<T>& list, ULONG tag) {
    FreeArray(list.Items, list.Count, list.Capacity, tag);
}

// One usable packet size of a Format_7 mode at one image size, and the frame interval it gives.
struct PacketSweepItem {
    LONGLONG Interval; // 100 ns units
    ULONG BytesPerPacket;
};

// The two ends of the attainable frame intervals at one image size, found by a probe.
struct IntervalProbeEntry {
    ULONG Width;
    ULONG Height;
    LONGLONG Longest;
    LONGLONG Shortest;
};
inline constexpr ULONG kIntervalProbeCacheLimit = 32;

// One camera video mode: a mode of Formats 0 to 2, or one colour coding of a Format_7 mode.
struct ModeEntry {
    ULONG Format; // 0, 1, 2 or 7
    ULONG Mode;

    // Formats 0 to 2: the V_RATE_INQ word and the intervals of its codes, slowest first, 0 after.
    ULONG RateBits;
    LONGLONG Intervals[8];

    // Format_7: where the mode's registers are, its geometry, and its colour coding.
    ULONG CsrAddress;
    ULONG MaxWidth;
    ULONG MaxHeight;
    ULONG UnitWidth;
    ULONG UnitHeight;
    ULONG PositionUnitX;
    ULONG PositionUnitY;
    ULONG ColorCodingId; // IIDC colour coding 0..10
    ULONG Fourcc;
    BOOLEAN ValueSettingPresent; // the mode latches new settings with VALUE_SETTING

    // Format_7 measurement caches, guarded by Format7Mutex. IntervalProbeCache grows to
    // kIntervalProbeCacheLimit sizes and is never pruned; the sweep cache holds the last full
    // packet-size sweep (ascending by interval) and the size it was made for.
    GrowableList<IntervalProbeEntry> IntervalProbeCache;
    ULONG SweepWidth;
    ULONG SweepHeight;
    GrowableList<PacketSweepItem> SweepCache;
};

inline bool IsFormat7(const ModeEntry& entry) {
    return entry.Format == 7;
}

// One output format the capture pin offers: a data range and the camera mode it comes from. Its
// position in the catalogue is the range index used by intersection, open and frame-rate queries.
struct CatalogueEntry {
    ULONG ModeIndex;
    alignas(8) KS_DATARANGE_VIDEO Range; // its 64-bit intervals on their natural boundary
};
