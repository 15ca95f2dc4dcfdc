// The defect list's forms: filtered and sorted in raster order, and the compressed record the
// camera memory keeps it in (a count, then each coordinate's distance from the one before).
#pragma once

#include "platform/kernel/nt_types.h"

// Drops coordinates within 4 columns of the left or right edge or below the sensor, and sorts the
// rest by row, then column (equal coordinates keep their order). Works in place; the new count.
ULONG FilterAndSortDefects(ULONG* coordinates, ULONG count, ULONG sensorWidth, ULONG sensorHeight);

// Bytes the compressed record of a sorted list takes.
ULONGLONG EncodedDefectBytes(const ULONG* sorted, ULONG count, ULONG sensorWidth);

// Writes the compressed record of a sorted list into `out` (`capacity` bytes), stopping at the
// first code that would not fit; the count written is the coordinates coded. The record length.
ULONG EncodeDefectList(const ULONG* sorted, ULONG count, ULONG sensorWidth, UCHAR* out, ULONG capacity);

// Decodes a compressed record of `length` bytes into `out` (room for `*count` on entry); *count is
// the list's length on success. False for a record that cannot be a list.
bool DecodeDefectList(const UCHAR* record, ULONG length, ULONG sensorWidth, ULONG* out, ULONG* count);
// The coordinates a record announces (0 for none or a record too short to say).
ULONG DecodedDefectCount(const UCHAR* record, ULONG length);

// Fits `list` (count entries, its own order) into `capacity` bytes: filters and sorts, and while the
// encoding is too long drops entries from the end of the list as given. Writes the record into
// `out` (`capacity` bytes); its length, or 0 when not even one coordinate fits. `scratch` holds
// `count` entries.
ULONG FitDefectList(const ULONG* list, ULONG count, ULONG sensorWidth, ULONG sensorHeight, ULONG* scratch,
                    UCHAR* out, ULONG capacity);
