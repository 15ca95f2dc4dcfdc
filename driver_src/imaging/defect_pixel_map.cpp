/*
 * Keeps a camera's defect pixel list in step with a memory block on the camera and applies it to
 * frames. A load rewinds the block, checks its header, reads every keyed record into RecordStore,
 * and takes the list from the last plain or compressed record. A save encodes the list into a
 * compressed record and rewrites the whole block. A clear zeroes the block. Each change of the
 * list rebuilds one filtered correction list per binning factor, and CorrectDefects walks the list
 * for the stream's factor under CorrectionLock while the property operations are serialized by
 * PropertyMutex. A save is refused until a load or clear has completed, because RecordStoreValid
 * stays false until then.
 */
#include "driver_src/imaging/defect_pixel_map.h"

#include <atomic>
#include <cstring>

#include "driver_src/device/bus_requests.h"
#include "driver_src/device/camera_memory.h"
#include "driver_src/device/pool_tags.h"
#include "driver_src/imaging/defect_list_codec.h"
#include "driver_src/stream/format7_registers.h"
#include "driver_src/stream/stream_extension.h"

namespace {

// Header of the block as the driver writes it: format version 1, then 0, 0xFF, 0x00.
constexpr UCHAR kBlockHeader[4] = {0x01, 0x00, 0xFF, 0x00};
// Its first two bytes read as key 0xFFFF, which ReadRecords accepts as kRecordEndAlternative.
constexpr UCHAR kTerminator[4] = {0xFF, 0xFF, 0xFF, 0xFF};
// Header, terminator, the list's record header and a quadlet the driver keeps free.
constexpr ULONG kBlockOverhead = 16;
// More coordinates than any client may hand over at once.
constexpr ULONG kMaxDefects = 1000000;

// Holds PropertyMutex for the enclosing scope. Copying is deleted so the mutex is released exactly
// once.
class MapGuard {
public:
    explicit MapGuard(DefectPixelMap* map) : mutex_(&map->PropertyMutex) { AcquireMutex(mutex_); }
    ~MapGuard() { ReleaseMutex(mutex_); }
    MapGuard(const MapGuard&) = delete;
    MapGuard& operator=(const MapGuard&) = delete;

private:
    KMUTEX* mutex_;
};

// Pool blocks that may not have been made.
void FreeBlock(void* block, ULONG tag) {
    if (block)
        ExFreePoolWithTag(block, tag);
}

// The camera memory window of the map, at its start.
NTSTATUS OpenMemory(DefectPixelMap* map, CameraMemoryBlock* block) {
    InitializeCameraMemoryBlock(block, map->Device, map->MemoryAddress, map->MemorySize);
    // Rewinding puts the position at the block's start, so the first read or write meets the block
    // header.
    return block->Operations->Rewind(block);
}

ULONG Padded(ULONG bytes) {
    // Rounds up to a whole quadlet: 5 gives 8 and 8 stays 8, which is how record data is laid out
    // in the block.
    return (bytes + 3) & ~ULONG(3);
}

template <typename T> T* AllocateArray(POOL_TYPE pool, ULONG count, ULONG tag) {
    // A zero count allocates nothing and returns null, so callers test for null only when count >
    // 0.
    if (count == 0)
        return nullptr;
    return static_cast<T*>(ExAllocatePoolWithTag(pool, sizeof(T) * size_t(count), tag));
}

// Frees each record's data, then the list itself. Resetting to {} leaves an empty list that can be
// reused.
void FreeRecords(GrowableList<MemoryRecord>& records) {
    for (ULONG i = 0; i < records.Count; ++i)
        FreeBlock(records.Items[i].Data, kTagMemoryRecord);
    FreeList(records, kTagMemoryRecord);
    records = {};
}

// ---- correction lists ----

void SwapCorrectionLists(DefectPixelMap* map, CorrectionList (&lists)[kCorrectionListCount]) {
    // Only the pointer swap happens under the spinlock; the displaced lists come back in `lists`.
    KIRQL irql;
    KeAcquireSpinLock(&map->CorrectionLock, &irql);
    for (ULONG i = 0; i < kCorrectionListCount; ++i) {
        const CorrectionList old = map->CorrectionLists[i];
        map->CorrectionLists[i] = lists[i];
        lists[i] = old;
    }
    KeReleaseSpinLock(&map->CorrectionLock, irql);
    // The old lists are freed after the lock is released, so a correction holding the lock still
    // sees the lists it started with. The caller's array ends up empty.
    for (CorrectionList& list : lists) {
        FreeBlock(list.Items, kTagDefectLists);
        list = {};
    }
}

// A sensor coordinate as the binned mode of `factor` sees it: the Bayer cell divided by the
// factor, the place inside the cell kept.
ULONG Binned(ULONG coordinate, ULONG factor) {
    const ULONG x = DefectX(coordinate), y = DefectY(coordinate);
    // Halving cell indices keeps the colour parity. For x=13 and factor 2, 2*(13/4)+1 = 7; for
    // y=6, 2*(6/4)+0 = 2.
    return DefectCoordinate(2 * (x / (2 * factor)) + (x % 2), 2 * (y / (2 * factor)) + (y % 2));
}

// After every change of the defect list. Without memory for new lists the old ones stay.
NTSTATUS RebuildCorrectionLists(DefectPixelMap* map) {
    const ULONG count = map->DefectList.Count;
    CorrectionList lists[kCorrectionListCount] = {};
    // Everything is allocated before anything is swapped. On a failure all made lists are freed
    // and the current ones stay in use. With count 0 nothing is allocated and empty lists are
    // swapped in.
    for (ULONG i = 0; i < kCorrectionListCount && count > 0; ++i) {
        lists[i].Items = AllocateArray<ULONG>(NonPagedPool, count, kTagDefectLists);
        if (!lists[i].Items) {
            for (CorrectionList& made : lists)
                FreeBlock(made.Items, kTagDefectLists);
            return STATUS_INSUFFICIENT_RESOURCES;
        }
    }
    if (count > 0) {
        std::memcpy(lists[0].Items, map->DefectList.Items, sizeof(ULONG) * count);
        // Filtering can only shrink the list, so the arrays sized for `count` hold every derived
        // list.
        lists[0].Count = FilterAndSortDefects(lists[0].Items, count, map->SensorWidth, map->SensorHeight);
        for (ULONG i = 1; i < kCorrectionListCount; ++i) {
            // i=1 gives factor 2 and i=2 gives factor 4, the same slots ListForFactor hands out.
            const ULONG factor = 1u << i;
            for (ULONG k = 0; k < lists[0].Count; ++k)
                lists[i].Items[k] = Binned(lists[0].Items[k], factor);
            lists[i].Count = lists[0].Count;
        }
    }
    SwapCorrectionLists(map, lists);
    return STATUS_SUCCESS;
}

NTSTATUS SetList(DefectPixelMap* map, const ULONG* coordinates, ULONG count) {
    // The count drops to 0 first, so a failed allocation leaves an empty list rather than a stale
    // one.
    map->DefectList.Count = 0;
    // The list is reallocated only to grow; a shorter list reuses the existing capacity.
    if (count > map->DefectList.Capacity) {
        FreeList(map->DefectList, kTagDefectList);
        map->DefectList = {};
        if (!ReserveList(map->DefectList, count, kTagDefectList))
            return STATUS_INSUFFICIENT_RESOURCES;
    }
    if (count > 0)
        std::memcpy(map->DefectList.Items, coordinates, sizeof(ULONG) * count);
    map->DefectList.Count = count;
    // If the rebuild fails, the defect list is already replaced but the previous correction lists
    // stay.
    return RebuildCorrectionLists(map);
}

// ---- the camera memory block ----

// Reads every record up to the end key. STATUS_UNSUCCESSFUL when a header or its data would pass
// the block's end; a failed read gives its own status.
NTSTATUS ReadRecords(CameraMemoryBlock& block, GrowableList<MemoryRecord>& records) {
    const auto& io = *block.Operations;
    for (;;) {
        // The 4-byte header itself must lie inside the block.
        if (block.Position + 4 > block.End)
            return STATUS_UNSUCCESSFUL;
        UCHAR header[4];
        NTSTATUS status = io.Read(&block, header, sizeof(header));
        if (!NT_SUCCESS(status))
            return status;
        // Key and length are little-endian 16-bit values.
        const USHORT key = USHORT(header[0] | header[1] << 8);
        const USHORT length = USHORT(header[2] | header[3] << 8);
        if (key == kRecordEnd || key == kRecordEndAlternative)
            return STATUS_SUCCESS;
        // The record's data, rounded up to a quadlet, must also fit, or the block is taken as
        // corrupt.
        if (block.Position + Padded(length) > block.End)
            return STATUS_UNSUCCESSFUL;
        if (key == kRecordPlaceholder) {
            status = io.Skip(&block, length);
            if (!NT_SUCCESS(status))
                return status;
            continue;
        }
        // Data lives in paged pool and is null for a zero-length record.
        MemoryRecord record{key, length, AllocateArray<UCHAR>(PagedPool, length, kTagMemoryRecord)};
        if (length > 0 && !record.Data)
            return STATUS_INSUFFICIENT_RESOURCES;
        status = length > 0 ? io.Read(&block, record.Data, length) : STATUS_SUCCESS;
        // The record being read is freed on failure. Earlier records stay in `records` for the
        // caller to free.
        if (NT_SUCCESS(status) && !AppendToList(records, record, kTagMemoryRecord))
            status = STATUS_INSUFFICIENT_RESOURCES;
        if (!NT_SUCCESS(status)) {
            FreeBlock(record.Data, kTagMemoryRecord);
            return status;
        }
    }
}

const MemoryRecord* LastRecord(const GrowableList<MemoryRecord>& records, USHORT key) {
    // The walk runs backward, so the last record with the key wins.
    for (ULONG i = records.Count; i-- > 0;)
        if (records.Items[i].Key == key)
            return &records.Items[i];
    return nullptr;
}

// The defect list of the records: the last plain list, else the last compressed one.
NTSTATUS TakeListFromRecords(DefectPixelMap* map) {
    if (const MemoryRecord* plain = LastRecord(map->RecordStore, kRecordPlainList)) {
        // Four bytes per coordinate, and trailing bytes are ignored: a length of 10 gives 2.
        const ULONG count = plain->Length / 4;
        ULONG* coordinates = AllocateArray<ULONG>(PagedPool, count, kTagDefectList);
        if (count > 0 && !coordinates)
            return STATUS_INSUFFICIENT_RESOURCES;
        if (count > 0)
            std::memcpy(coordinates, plain->Data, sizeof(ULONG) * count);
        const NTSTATUS status = SetList(map, coordinates, count);
        FreeBlock(coordinates, kTagDefectList);
        return status;
    }
    const MemoryRecord* compressed = LastRecord(map->RecordStore, kRecordCompressedList);
    if (!compressed)
        return STATUS_NOT_FOUND;
    ULONG count = DecodedDefectCount(compressed->Data, compressed->Length);
    // A count larger than the record's byte length is rejected before allocating, so the
    // allocation stays bounded by the record's size.
    if (count > compressed->Length)
        return STATUS_UNSUCCESSFUL;
    ULONG* coordinates = AllocateArray<ULONG>(PagedPool, count, kTagDefectList);
    if (count > 0 && !coordinates)
        return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    // On success, DecodeDefectList replaces `count` with the list's actual length.
    if (DecodeDefectList(compressed->Data, compressed->Length, map->SensorWidth, coordinates, &count))
        status = SetList(map, coordinates, count);
    FreeBlock(coordinates, kTagDefectList);
    return status;
}

NTSTATUS LoadLocked(DefectPixelMap* map) {
    CameraMemoryBlock block;
    NTSTATUS status = OpenMemory(map, &block);
    const auto& io = *block.Operations;
    UCHAR header[4] = {};
    if (NT_SUCCESS(status))
        status = io.Read(&block, header, sizeof(header));
    if (!NT_SUCCESS(status))
        return STATUS_UNSUCCESSFUL;
    const bool cleared = header[0] == 0 && header[1] == 0 && header[2] == 0 && header[3] == 0;
    if (cleared) {
        // What a clear leaves: a valid block without records, so a list can be saved again.
        FreeRecords(map->RecordStore);
        map->RecordStoreValid = TRUE;
        return STATUS_NOT_FOUND;
    }
    // Bytes 2 and 3 must be FF 00, as kBlockHeader writes them.
    if (header[2] != 0xFF || header[3] != 0x00)
        return STATUS_UNSUCCESSFUL;
    // A marked block with version byte 0 is refused.
    if (header[0] == 0)
        return STATUS_NOT_SUPPORTED;

    GrowableList<MemoryRecord> records{};
    status = ReadRecords(block, records);
    // The old store is dropped whatever the outcome. On failure RecordStoreValid turns false and
    // saves are refused.
    FreeRecords(map->RecordStore);
    if (!NT_SUCCESS(status)) {
        // Records not read must never be dropped by a save: none is held until a complete load.
        FreeRecords(records);
        map->RecordStoreValid = FALSE;
        return status;
    }
    map->RecordStore = records;
    map->RecordStoreValid = TRUE;
    // Without any list record this answers STATUS_NOT_FOUND and leaves the defect list as it was,
    // while the store stays valid.
    return TakeListFromRecords(map);
}

// Bytes the records other than `replaced` take in the block.
ULONGLONG OtherRecordsBytes(const GrowableList<MemoryRecord>& records, const MemoryRecord* replaced) {
    ULONGLONG bytes = 0;
    for (ULONG i = 0; i < records.Count; ++i)
        if (&records.Items[i] != replaced)
            bytes += 4 + Padded(records.Items[i].Length);
    return bytes;
}

// Puts the encoded list into the last compressed-list record, or a new one.
NTSTATUS StoreEncoding(DefectPixelMap* map, MemoryRecord* replaced, UCHAR* encoding, ULONG length) {
    // An existing record takes ownership of `encoding` in place of its old data.
    if (replaced) {
        FreeBlock(replaced->Data, kTagMemoryRecord);
        replaced->Data = encoding;
        // length is at most 0xFFFF, because EncodeIntoRecords caps the buffer there.
        replaced->Length = USHORT(length);
        return STATUS_SUCCESS;
    }
    const MemoryRecord record{kRecordCompressedList, USHORT(length), encoding};
    if (!AppendToList(map->RecordStore, record, kTagMemoryRecord)) {
        ExFreePoolWithTag(encoding, kTagMemoryRecord);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

// Encodes the defect list into the records. Nothing changes on failure.
NTSTATUS EncodeIntoRecords(DefectPixelMap* map) {
    MemoryRecord* replaced = const_cast<MemoryRecord*>(LastRecord(map->RecordStore, kRecordCompressedList));
    // The room left for the list. For example, a 512-byte block with one other record of 6 bytes
    // gives 512 - 16 - 12 = 484.
    const LONGLONG capacity =
        LONGLONG(map->MemorySize) - kBlockOverhead - LONGLONG(OtherRecordsBytes(map->RecordStore, replaced));
    // The cap of 0xFFFF is the most a record's 16-bit length field can hold.
    const LONGLONG limit = capacity > 0xFFFF ? 0xFFFF : capacity;
    if (limit < 4 + 2)
        return STATUS_BUFFER_OVERFLOW; // not even one coordinate would fit
    const ULONG count = map->DefectList.Count;
    ULONG* scratch = AllocateArray<ULONG>(PagedPool, count, kTagDefectList);
    UCHAR* encoding = AllocateArray<UCHAR>(PagedPool, ULONG(limit), kTagMemoryRecord);
    NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
    if (scratch && encoding) {
        const ULONG length = FitDefectList(map->DefectList.Items, count, map->SensorWidth, map->SensorHeight,
                                           scratch, encoding, ULONG(limit));
        // A length of 0 means FitDefectList could not fit even one coordinate.
        status = length == 0 ? STATUS_BUFFER_OVERFLOW : StoreEncoding(map, replaced, encoding, length);
        if (NT_SUCCESS(status))
            encoding = nullptr; // the record holds it now
    }
    FreeBlock(scratch, kTagDefectList);
    FreeBlock(encoding, kTagMemoryRecord);
    return status;
}

// Writes the header, the records in store order without placeholders, and then the terminator, all
// from the block's start.
NTSTATUS WriteRecords(DefectPixelMap* map) {
    CameraMemoryBlock block;
    NTSTATUS status = OpenMemory(map, &block);
    const auto& io = *block.Operations;
    if (NT_SUCCESS(status))
        status = io.Write(&block, kBlockHeader, sizeof(kBlockHeader));
    for (ULONG i = 0; i < map->RecordStore.Count && NT_SUCCESS(status); ++i) {
        const MemoryRecord& record = map->RecordStore.Items[i];
        if (record.Key == kRecordPlaceholder)
            continue;
        const UCHAR header[4] = {UCHAR(record.Key), UCHAR(record.Key >> 8), UCHAR(record.Length),
                                 UCHAR(record.Length >> 8)};
        status = io.Write(&block, header, sizeof(header));
        if (NT_SUCCESS(status) && record.Length > 0)
            status = io.Write(&block, record.Data, record.Length);
    }
    if (NT_SUCCESS(status))
        status = io.Write(&block, kTerminator, sizeof(kTerminator));
    return status;
}

NTSTATUS SaveLocked(DefectPixelMap* map) {
    // Without a complete load or clear, records in the block might not be in the store, and
    // rewriting the block would lose them.
    if (!map->RecordStoreValid)
        return STATUS_INVALID_DEVICE_STATE;
    // The driver never writes a plain list, and must not destroy one it does not maintain.
    if (LastRecord(map->RecordStore, kRecordPlainList))
        return STATUS_NOT_SUPPORTED;
    // An empty list encodes nothing, so any compressed record already in the store is written back
    // unchanged.
    if (map->DefectList.Count > 0) {
        const NTSTATUS status = EncodeIntoRecords(map);
        if (!NT_SUCCESS(status))
            return status;
    }
    return WriteRecords(map);
}

NTSTATUS ClearLocked(DefectPixelMap* map) {
    // The store becomes valid and empty, so the next save writes just the header, any new record
    // and the terminator.
    FreeRecords(map->RecordStore);
    map->RecordStoreValid = TRUE;
    map->DefectList.Count = 0;
    // With a count of 0 the rebuild allocates nothing and cannot fail; it swaps in empty lists.
    RebuildCorrectionLists(map);
    // An all-zero block is what LoadLocked recognizes as cleared. A MemorySize of 0 allocates
    // nothing and answers STATUS_INSUFFICIENT_RESOURCES.
    UCHAR* zeros = AllocateArray<UCHAR>(PagedPool, map->MemorySize, kTagMemoryRecord);
    if (!zeros)
        return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(zeros, 0, map->MemorySize);
    const NTSTATUS status = WriteBlock(map->Device, map->MemoryAddress, zeros, map->MemorySize);
    ExFreePoolWithTag(zeros, kTagMemoryRecord);
    return status;
}

// ---- correction ----

// The correction list for the open stream's mode: its binning factor fixed at open.
// The binning factor of the open stream's mode, fixed at open (1 without a stream).
ULONG StreamBinningFactor(DeviceExtension* device) {
    // Without an open stream, or with a mode index outside the list, the factor is 1.
    StreamExtension* stream = OpenStreamOf(device);
    if (!stream || stream->ModeIndex >= device->ModeList.Count)
        return 1;
    return BinningFactorOfMode(device, device->ModeList.Items[stream->ModeIndex]);
}

// Only factors 1, 2 and 4 have lists; any other factor gets null, and the frame is left
// uncorrected.
const CorrectionList* ListForFactor(DefectPixelMap* map, ULONG factor) {
    switch (factor) {
    case 1:
        return &map->CorrectionLists[0];
    case 2:
        return &map->CorrectionLists[1];
    case 4:
        return &map->CorrectionLists[2];
    default:
        return nullptr;
    }
}

bool IsRawBayerFourcc(uint32_t fourcc) {
    return fourcc == zeldcam::kFourccBy8 || fourcc == zeldcam::MakeFourcc("BA81") ||
           fourcc == zeldcam::MakeFourcc("RGGB") || fourcc == zeldcam::MakeFourcc("GRBG") ||
           fourcc == zeldcam::MakeFourcc("GBRG");
}

// Bayer neighbours of the same colour sit 2 and 4 bytes away, mono neighbours 1 and 2. The mean
// truncates: 10, 20, 30 and 40 give 25. Both need 4 valid bytes on each side, which CorrectDefects
// checks.
void CorrectOne(uint8_t* b, bool show, bool bayer) {
    if (show)
        *b = 255;
    else if (bayer)
        *b = uint8_t((b[-4] + b[4] + b[-2] + b[2]) / 4);
    else
        *b = uint8_t((b[-2] + b[2] + b[-1] + b[1]) / 4);
}

} // namespace

// Zeroing leaves RecordStoreValid false, so saves are refused until a load or clear. A block of 16
// bytes or fewer gives a ListCapacity of 0.
NTSTATUS CreateDefectPixelMap(DeviceExtension* device, ULONG address, ULONG bytes) {
    auto* map = static_cast<DefectPixelMap*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(DefectPixelMap), kTagDefectMap));
    if (!map)
        return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(map, 0, sizeof(*map));
    map->MemoryAddress = address;
    map->MemorySize = bytes;
    KeInitializeMutex(&map->PropertyMutex, 0);
    map->Enabled = TRUE;
    map->Show = FALSE;
    map->SensorWidth = device->Format7MaxWidth;
    map->SensorHeight = device->Format7MaxHeight;
    map->ListCapacity = bytes > kBlockOverhead ? bytes - kBlockOverhead : 0;
    KeInitializeSpinLock(&map->CorrectionLock);
    map->Device = device;
    // The map is published on the device only once all its fields are set.
    device->DefectPixelMap = map;
    return STATUS_SUCCESS;
}

void FreeDefectPixelMap(DeviceExtension* device) {
    DefectPixelMap* map = device->DefectPixelMap;
    if (!map)
        return;
    device->DefectPixelMap = nullptr;
    CorrectionList none[kCorrectionListCount] = {};
    // Swapping in empty lists frees the correction lists under the same locking rule as a rebuild.
    SwapCorrectionLists(map, none);
    FreeRecords(map->RecordStore);
    FreeList(map->DefectList, kTagDefectList);
    ExFreePoolWithTag(map, kTagDefectMap);
}

NTSTATUS LoadDefects(DeviceExtension* device) {
    // The device must already have a map, because the guard dereferences it.
    MapGuard guard(device->DefectPixelMap);
    return LoadLocked(device->DefectPixelMap);
}

NTSTATUS SaveDefects(DeviceExtension* device) {
    MapGuard guard(device->DefectPixelMap);
    return SaveLocked(device->DefectPixelMap);
}

NTSTATUS ClearDefects(DeviceExtension* device) {
    MapGuard guard(device->DefectPixelMap);
    return ClearLocked(device->DefectPixelMap);
}

NTSTATUS ReplaceDefectList(DeviceExtension* device, const ULONG* coordinates, ULONG count) {
    // The limit is checked before taking the mutex.
    if (count > kMaxDefects)
        return STATUS_BUFFER_OVERFLOW;
    MapGuard guard(device->DefectPixelMap);
    return SetList(device->DefectPixelMap, coordinates, count);
}

ULONG CopyDefectList(DeviceExtension* device, ULONG* out, ULONG capacity) {
    DefectPixelMap* map = device->DefectPixelMap;
    MapGuard guard(map);
    const ULONG count = map->DefectList.Count;
    // The list is copied only when all of it fits; otherwise nothing is copied. The length is
    // returned either way, so the caller can size its buffer.
    if (count > 0 && capacity >= count)
        std::memcpy(out, map->DefectList.Items, sizeof(ULONG) * count);
    return count;
}

void CorrectDefects(DeviceExtension* device, const zeldcam::ImageDescriptor& image) {
    DefectPixelMap* map = device->DefectPixelMap;
    // Relaxed atomic loads, because these flags are read without any lock.
    if (!map || !std::atomic_ref(map->Enabled).load(std::memory_order_relaxed))
        return;
    const bool show = std::atomic_ref(map->Show).load(std::memory_order_relaxed);
    const bool bayer = IsRawBayerFourcc(image.FourCC);
    // While Show is on, frames of any format are painted.
    if (!show && !bayer && image.FourCC != zeldcam::kFourccY800)
        return;
    // Every row of Width bytes must fit the buffer, since each pixel is one byte here.
    if (image.Stride <= 0 || !zeldcam::RowsFitInImage(image, image.Width))
        return;
    // The lists hold binned pixels and the region's offset is in sensor pixels: it is scaled down
    // alike, or a binned frame would be corrected beside its defects.
    const ULONG factor = StreamBinningFactor(device);
    // Without an adjustable position the offset is 0. Otherwise CurrentLeft 100 at factor 2
    // becomes 50.
    const LONGLONG left = device->Format7PositionAdjustable ? device->CurrentLeft / factor : 0;
    const LONGLONG top = device->Format7PositionAdjustable ? device->CurrentTop / factor : 0;
    KIRQL irql;
    KeAcquireSpinLock(&map->CorrectionLock, &irql);
    // The list is picked under the lock, so a rebuild cannot free it while it is being walked.
    if (const CorrectionList* list = ListForFactor(map, factor)) {
        for (ULONG k = 0; k < list->Count; ++k) {
            // In 64 bits: a frame narrower than 9 pixels takes no coordinate at all.
            const LONGLONG x = DefectX(list->Items[k]) - left, y = DefectY(list->Items[k]) - top;
            // Keeps 4 bytes on each side for CorrectOne: at width 640, x runs from 4 to 635.
            if (x < 4 || x + 4 >= LONGLONG(image.Width) || y < 0 || y >= LONGLONG(image.Height))
                continue;
            // One byte per pixel, so the pixel's byte sits at y*Stride + x.
            CorrectOne(image.Data + y * image.Stride + x, show, bayer);
        }
    }
    KeReleaseSpinLock(&map->CorrectionLock, irql);
}
