/*
 * Serves the defect pixel ids for a device that has a DefectPixelMap. The two switches are BOOLEAN
 * fields of the map, read and written through relaxed atomic_ref. The coordinate list goes out
 * through CopyDefectList into a temporary paged-pool buffer and comes in through
 * ReplaceDefectList. Save and load run as commands. GetDefectProperty and SetDefectProperty check
 * for the map first, then choose by id. The switch paths finish the request themselves; the other
 * set paths return a status, which the dispatcher finishes with the bytes consumed on success and
 * zero on failure.
 */
#include "driver_src/controls/defect_properties.h"

#include <atomic>

#include "driver_src/controls/property_buffers.h"
#include "driver_src/device/pool_tags.h"
#include "driver_src/imaging/defect_pixel_map.h"
#include "include/zeldcam/property_ids.h"

namespace {

using namespace zeldcam::ids;

constexpr ULONG kRecordBytes = sizeof(ControlRecord);
constexpr ULONG kCountBytes = 4;
// More coordinates than any client may hand over at once.
constexpr ULONG kMaxDefects = 1000000;

// Any id other than the enable id selects Show, so callers must pass only the two switch ids.
BOOLEAN* SwitchOf(DefectPixelMap* map, ULONG id) {
    return id == kImageProcDefectEnable ? &map->Enabled : &map->Show;
}

// A set reads no more than both the input and the data buffer hold.
ULONG SetBytes(const PropertyRequest& request) {
    // With no data buffer a set consumes zero bytes, so SetSwitch rejects it and ReplaceList
    // clears the list.
    return request.Data ? std::min(request.InputSize, request.DataSize) : 0;
}

void GetSwitch(PropertyRequest& request) {
    if (!DataHolds(request, kRecordBytes)) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    DefectPixelMap* map = request.Device->DefectPixelMap;
    const ULONG id = request.Property->Id;
    const bool on = std::atomic_ref(*SwitchOf(map, id)).load(std::memory_order_relaxed);
    // The answer is the switch as 0 or 1, in manual mode with the manual capability, over the
    // range 0..1. The default is 1 for correction and 0 for show.
    FillRecord(static_cast<ControlRecord*>(request.Data), on ? 1 : 0, kControlFlagManual, kCapabilityManual,
               0, 1, id == kImageProcDefectEnable ? 1 : 0);
    FinishRequest(request, STATUS_SUCCESS, kRecordBytes);
}

void SetSwitch(PropertyRequest& request) {
    const ULONG bytes = SetBytes(request);
    if (bytes < kRecordBytes) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const ULONG flags = LoadField<ULONG>(DataBytes(request), offsetof(ControlRecord, Flags));
    // A record without the manual flag changes nothing, yet still succeeds and reports its bytes
    // as consumed.
    if (flags & kControlFlagManual) {
        const LONG value = LoadField<LONG>(DataBytes(request), offsetof(ControlRecord, Value));
        std::atomic_ref(*SwitchOf(request.Device->DefectPixelMap, request.Property->Id))
            .store(BOOLEAN(value != 0 ? TRUE : FALSE), std::memory_order_relaxed);
    }
    FinishRequest(request, STATUS_SUCCESS, bytes);
}

// A count, then that many coordinates; a buffer too small for them gets the count alone and
// STATUS_BUFFER_OVERFLOW, so the client can ask again with room.
void GetList(PropertyRequest& request) {
    if (!DataHolds(request, kCountBytes)) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    // This is how many 4-byte coordinates fit after the count. DataSize 4 gives 0, so nothing is
    // allocated; DataSize 18 gives 14 / 4 = 3, and the 2 spare bytes are ignored.
    const ULONG room = (request.DataSize - kCountBytes) / 4;
    ULONG* coordinates =
        room > 0 ? static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, sizeof(ULONG) * room, kTagDefectList))
                 : nullptr;
    if (room > 0 && !coordinates) {
        FinishRequest(request, STATUS_INSUFFICIENT_RESOURCES, 0);
        return;
    }
    // The returned count is compared with room, and a larger count means the coordinates did not
    // fit.
    const ULONG count = CopyDefectList(request.Device, coordinates, room);
    // The count is written on both paths, so a client whose buffer was too small still learns how
    // much room to ask for.
    StoreField<ULONG>(DataBytes(request), 0, count);
    if (count > room) {
        request.Status = STATUS_BUFFER_OVERFLOW;
        request.Returned = kCountBytes;
    } else {
        if (count > 0)
            std::memcpy(DataBytes(request) + kCountBytes, coordinates, sizeof(ULONG) * count);
        FinishRequest(request, STATUS_SUCCESS, kCountBytes + 4 * count);
    }
    // The temporary buffer is freed on every path after a successful allocation, whether or not
    // the list fitted.
    if (coordinates)
        ExFreePoolWithTag(coordinates, kTagDefectList);
}

NTSTATUS ReplaceList(PropertyRequest& request, ULONG bytes) {
    // Fewer than 4 bytes, including a set without a data buffer, clears the list instead of
    // failing.
    if (bytes < kCountBytes)
        return ClearDefects(request.Device);
    const ULONG count = LoadField<ULONG>(DataBytes(request), 0);
    // The count is bounded before anything is allocated, and the 64-bit product keeps count * 4
    // from wrapping. For example, count 3 needs 16 bytes, so a 12-byte set gets
    // STATUS_BUFFER_OVERFLOW.
    if (count > kMaxDefects || bytes < kCountBytes + ULONGLONG(count) * 4)
        return STATUS_BUFFER_OVERFLOW;
    if (count == 0)
        return ClearDefects(request.Device);
    // The coordinates are copied out of the request into their own buffer, which is freed after
    // ReplaceDefectList whatever status it returns.
    ULONG* coordinates =
        static_cast<ULONG*>(ExAllocatePoolWithTag(PagedPool, sizeof(ULONG) * count, kTagDefectList));
    if (!coordinates)
        return STATUS_INSUFFICIENT_RESOURCES;
    std::memcpy(coordinates, DataBytes(request) + kCountBytes, sizeof(ULONG) * count);
    const NTSTATUS status = ReplaceDefectList(request.Device, coordinates, count);
    ExFreePoolWithTag(coordinates, kTagDefectList);
    return status;
}

// Save and load act on a non-zero value.
NTSTATUS Command(PropertyRequest& request, ULONG bytes, NTSTATUS (*operation)(DeviceExtension*)) {
    if (bytes < kCountBytes)
        return STATUS_INVALID_PARAMETER;
    // A zero value succeeds without running the operation.
    return LoadField<ULONG>(DataBytes(request), 0) != 0 ? operation(request.Device) : STATUS_SUCCESS;
}

} // namespace

void GetDefectProperty(PropertyRequest& request) {
    const ULONG id = request.Property->Id;
    // The map is checked first, so no helper reads through a null map.
    if (!request.Device->DefectPixelMap) {
        FinishRequest(request, STATUS_NOT_IMPLEMENTED, 0);
    } else if (id == kImageProcDefectEnable || id == kImageProcDefectShow) {
        GetSwitch(request);
    } else if (id == kImageProcDefectListData) {
        GetList(request);
    } else {
        FinishRequest(request, STATUS_NOT_IMPLEMENTED, 0);
    }
}

void SetDefectProperty(PropertyRequest& request) {
    const ULONG id = request.Property->Id;
    const ULONG bytes = SetBytes(request);
    NTSTATUS status = STATUS_NOT_IMPLEMENTED;
    if (!request.Device->DefectPixelMap) {
        status = STATUS_NOT_IMPLEMENTED;
    } else if (id == kImageProcDefectEnable || id == kImageProcDefectShow) {
        // SetSwitch finishes the request itself, so the shared FinishRequest below must be
        // skipped.
        SetSwitch(request);
        return;
    } else if (id == kImageProcDefectListData) {
        status = ReplaceList(request, bytes);
    } else if (id == kImageProcDefectSave) {
        status = Command(request, bytes, SaveDefects);
    } else if (id == kImageProcDefectLoad) {
        status = Command(request, bytes, LoadDefects);
    }
    // On success the reply reports every byte the set consumed, not only the bytes used. A
    // 2-coordinate list sent in a 20-byte buffer reports 20, not 12.
    FinishRequest(request, status, NT_SUCCESS(status) ? bytes : 0);
}
