// The defect pixel map of a camera that keeps a list of its defective sensor pixels in its own
// memory block: the block's records as the driver holds them, the defect list, and one correction
// list per binning factor that every 8-bit mono or raw Bayer frame is corrected with.
#pragma once

#include "driver_src/device/device_extension.h"
#include "driver_src/imaging/image_descriptor.h"
#include "driver_src/stream/mode_list.h"

// A coordinate: the column in bits 0-15, the row in bits 16-31, in sensor pixels.
inline constexpr ULONG DefectCoordinate(ULONG x, ULONG y) {
    return (y << 16) | (x & 0xFFFF);
}
inline constexpr ULONG DefectX(ULONG coordinate) {
    return coordinate & 0xFFFF;
}
inline constexpr ULONG DefectY(ULONG coordinate) {
    return coordinate >> 16;
}

// One record of the camera memory block; the driver keeps every record it read, interpreted or not.
struct MemoryRecord {
    USHORT Key;
    USHORT Length;
    UCHAR* Data; // Length bytes (paged pool); null when Length is 0
};

// Record keys of the camera memory block.
inline constexpr USHORT kRecordEnd = 0x0000;
inline constexpr USHORT kRecordEndAlternative = 0xFFFF;
inline constexpr USHORT kRecordPlainList = 0x0001;
inline constexpr USHORT kRecordCompressedList = 0x0002;
inline constexpr USHORT kRecordPlaceholder = 0x8FFF;

// The coordinates one binning factor's frames are corrected with (non-paged: the direct delivery
// path reads them).
struct CorrectionList {
    ULONG* Items;
    ULONG Count;
};

// Binning factors 1, 2 and 4.
inline constexpr ULONG kCorrectionListCount = 3;

struct DefectPixelMap {
    // The camera memory block (bus address, low 32 bits) and its length in bytes.
    ULONG MemoryAddress;
    ULONG MemorySize;

    // Property operations run one at a time under PropertyMutex, which guards RecordStore,
    // RecordStoreValid and DefectList, and the camera memory block itself.
    KMUTEX PropertyMutex;
    // The records of the block, as last loaded completely. Not valid before a complete load (or a
    // clear): a save then answers STATUS_INVALID_DEVICE_STATE, so records never read are never
    // dropped.
    GrowableList<MemoryRecord> RecordStore;
    BOOLEAN RecordStoreValid;
    // The defect list as last given or loaded.
    GrowableList<ULONG> DefectList;

    // Read by the correction without a lock: each is loaded and stored whole.
    BOOLEAN Enabled; // correct defects; true after creation
    BOOLEAN Show;    // paint defects white instead; false after creation

    // The frame of reference of every coordinate: the largest Format_7 image.
    ULONG SensorWidth;
    ULONG SensorHeight;
    ULONG ListCapacity; // memory size minus 16: the most an encoded list may take

    // CorrectionLock guards CorrectionLists: a rebuild swaps them in under it and frees the old ones
    // after, so a correction in progress never reads a freed list.
    KSPIN_LOCK CorrectionLock;
    CorrectionList CorrectionLists[kCorrectionListCount];

    DeviceExtension* Device;
};

// Creates the map for the camera memory block at `address` (`bytes` long, at least 16), in the
// frame of reference of the largest Format_7 image. STATUS_INSUFFICIENT_RESOURCES without memory.
NTSTATUS CreateDefectPixelMap(DeviceExtension* device, ULONG address, ULONG bytes);
// Frees the map and everything it holds; nothing to do without one.
void FreeDefectPixelMap(DeviceExtension* device);

// The property operations; each takes PropertyMutex itself. Statuses as the property set answers.
NTSTATUS LoadDefects(DeviceExtension* device);
NTSTATUS SaveDefects(DeviceExtension* device);
NTSTATUS ClearDefects(DeviceExtension* device);
// Replaces the defect list with `count` coordinates and rebuilds the correction lists; nothing is
// written to the camera.
NTSTATUS ReplaceDefectList(DeviceExtension* device, const ULONG* coordinates, ULONG count);
// Copies at most `capacity` coordinates of the defect list to `out`; the list's length.
ULONG CopyDefectList(DeviceExtension* device, ULONG* out, ULONG capacity);

// Replaces the camera's defective pixels in an 8-bit mono or raw Bayer image by the mean of their
// same-colour neighbours in the row (or paints them white while Show is on). Only called when the
// device has a map; never touches a byte outside the image.
void CorrectDefects(DeviceExtension* device, const zeldcam::ImageDescriptor& image);
