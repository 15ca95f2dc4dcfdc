/*
 * Stores a sensor's defect pixel list as a compact record. Coordinates are filtered to the usable
 * area, sorted into raster order, and each is written as its raster distance from the one before,
 * after a 4-byte count. A distance below 0xFFFF takes one little-endian 16-bit word; a larger one
 * takes the 0xFFFF marker, then its high and low words. FitDefectList drops coordinates until the
 * encoding fits a capacity, and DecodeDefectList walks the distances back into coordinates.
 */
#include "driver_src/imaging/defect_list_codec.h"

#include <algorithm>
#include <cstring>

#include "driver_src/imaging/defect_pixel_map.h"

namespace {

constexpr USHORT kLongCode = 0xFFFF;
constexpr ULONG kCountBytes = 4;

// The distance of a coordinate from the one before it, in raster order.
ULONGLONG Distance(ULONG previous, ULONG next, ULONG width) {
    const LONGLONG rows = LONGLONG(DefectY(next)) - LONGLONG(DefectY(previous));
    const LONGLONG columns = LONGLONG(DefectX(next)) - LONGLONG(DefectX(previous));
    // Sorted input keeps this non-negative even when the column falls: with width 640, going from
    // (10,2) to (5,200) gives 198*640-5 = 126715.
    return ULONGLONG(rows * LONGLONG(width) + columns);
}

ULONG CodeBytes(ULONGLONG distance) {
    // 0xFFFF is itself the marker, so that distance also needs the 6-byte form.
    return distance < kLongCode ? 2 : 6;
}

void PutWord(UCHAR* out, USHORT word) {
    out[0] = UCHAR(word);
    out[1] = UCHAR(word >> 8);
}

USHORT WordAt(const UCHAR* at) {
    return USHORT(at[0] | (at[1] << 8));
}

} // namespace

ULONG FilterAndSortDefects(ULONG* coordinates, ULONG count, ULONG sensorWidth, ULONG sensorHeight) {
    ULONG kept = 0;
    for (ULONG i = 0; i < count; ++i) {
        const ULONG x = DefectX(coordinates[i]), y = DefectY(coordinates[i]);
        // Drops the four edge columns on each side and any row beyond the sensor, so with width
        // 640 only x from 4 to 635 is kept. The 64-bit sum keeps x+4 from wrapping.
        if (x <= 3 || ULONGLONG(x) + 4 >= sensorWidth || y >= sensorHeight)
            continue;
        coordinates[kept++] = coordinates[i];
    }
    // Row in the high half, column in the low: the raster order is the numeric order.
    std::stable_sort(coordinates, coordinates + kept);
    return kept;
}

ULONGLONG EncodedDefectBytes(const ULONG* sorted, ULONG count, ULONG sensorWidth) {
    ULONGLONG bytes = kCountBytes;
    // Starting from coordinate 0 makes the first code the first defect's own raster offset.
    ULONG previous = 0;
    for (ULONG i = 0; i < count; ++i) {
        bytes += CodeBytes(Distance(previous, sorted[i], sensorWidth));
        previous = sorted[i];
    }
    return bytes;
}

ULONG EncodeDefectList(const ULONG* sorted, ULONG count, ULONG sensorWidth, UCHAR* out, ULONG capacity) {
    if (capacity < kCountBytes)
        return 0;
    ULONG used = kCountBytes, coded = 0, previous = 0;
    for (; coded < count; ++coded) {
        const ULONGLONG distance = Distance(previous, sorted[coded], sensorWidth);
        // Stops at the first code that does not fit, so the record holds a prefix of the sorted
        // list.
        if (used + CodeBytes(distance) > capacity)
            break;
        if (distance < kLongCode) {
            PutWord(out + used, USHORT(distance));
        } else {
            PutWord(out + used, kLongCode);
            PutWord(out + used + 2, USHORT(distance >> 16));
            PutWord(out + used + 4, USHORT(distance & 0xFFFF));
        }
        used += CodeBytes(distance);
        previous = sorted[coded];
    }
    // The count is written last, once it is known, in native byte order.
    std::memcpy(out, &coded, sizeof(coded));
    return used;
}

ULONG DecodedDefectCount(const UCHAR* record, ULONG length) {
    ULONG count = 0;
    if (length >= kCountBytes)
        std::memcpy(&count, record, sizeof(count));
    return count;
}

bool DecodeDefectList(const UCHAR* record, ULONG length, ULONG sensorWidth, ULONG* out, ULONG* count) {
    const ULONG capacity = *count;
    *count = 0;
    if (length == 0)
        return true;
    if (length < kCountBytes || sensorWidth == 0)
        return false;
    const ULONG announced = DecodedDefectCount(record, length);
    if (announced == 0)
        return true; // an empty list, as a save of no defects writes it
    // One code is the least a coordinate takes; a count the record cannot hold is no list.
    if (length < kCountBytes + 2 || announced > length || announced > capacity)
        return false;
    // Every announced slot is zeroed first, so a slot that the codes do not reach holds 0.
    std::fill(out, out + announced, 0);
    ULONG x = 0; // below the width
    USHORT y = 0;
    ULONG at = kCountBytes, decoded = 0;
    while (decoded < announced && at + 2 <= length) {
        ULONG distance = WordAt(record + at);
        at += 2;
        if (distance == kLongCode) {
            if (at + 4 > length)
                return false;
            distance = ULONG(WordAt(record + at)) << 16 | WordAt(record + at + 2);
            at += 4;
        }
        // Column and row advance separately, with a carry. From (10,2), a distance of 126715 adds
        // 635 columns and 197 rows; the column 645 wraps to 5 and the row becomes 200.
        x += distance % sensorWidth;
        y = USHORT(y + distance / sensorWidth);
        if (x >= sensorWidth) {
            x -= sensorWidth;
            y = USHORT(y + 1);
        }
        out[decoded++] = DefectCoordinate(x, y);
    }
    *count = announced;
    return true;
}

ULONG FitDefectList(const ULONG* list, ULONG count, ULONG sensorWidth, ULONG sensorHeight, ULONG* scratch,
                    UCHAR* out, ULONG capacity) {
    // Each round filters a fresh copy of the first kept entries in their given order, so entries
    // are dropped from the end of the unsorted list. A count of 0 returns 0.
    ULONG kept = count;
    while (kept > 0) {
        std::memcpy(scratch, list, sizeof(ULONG) * kept);
        const ULONG sorted = FilterAndSortDefects(scratch, kept, sensorWidth, sensorHeight);
        const ULONGLONG bytes = EncodedDefectBytes(scratch, sorted, sensorWidth);
        if (bytes <= capacity)
            return EncodeDefectList(scratch, sorted, sensorWidth, out, capacity);
        // Drop as many from the end as the excess suggests, one at least.
        const ULONGLONG fraction = ULONGLONG(capacity) * 1024 / bytes;
        ULONG remove = kept - ULONG(ULONGLONG(kept) * fraction / 1024);
        remove = std::max<ULONG>(remove, 1);
        if (remove >= kept)
            return 0;
        kept -= remove;
    }
    return 0;
}
