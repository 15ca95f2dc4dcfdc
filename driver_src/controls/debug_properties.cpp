#include "driver_src/controls/debug_properties.h"

#include <atomic>

#include "driver_src/controls/property_buffers.h"
#include "driver_src/device/bus_requests.h"
#include "driver_src/device/pool_tags.h"
#include "driver_src/device/register_access.h"
#include "driver_src/stream/range_queries.h"
#include "include/zeldcam/property_ids.h"
#include "platform/common/bus_order.h"

namespace {

using namespace zeldcam::ids;

constexpr ULONG kQuadletBytes = 4;
constexpr ULONG kPresenceAnswer = 1;

// ---- Register lists: the address behind the KSPROPERTY, then (for a write) the values ----
constexpr ULONG kListAddressOffset = kPropertyHeaderBytes;
constexpr ULONG kListValuesOffset = kListAddressOffset + kQuadletBytes;
constexpr ULONG kListMinReadInput = kListValuesOffset;                  // the address, no values
constexpr ULONG kListMinWriteBytes = kListValuesOffset + kQuadletBytes; // at least one value
constexpr ULONG kListMaxBytes = 0x100000;

// ---- FRAMERATE: the request behind the KSPROPERTY, and the answer's layout ----
constexpr ULONG kRateRangeIndexOffset = 24;
constexpr ULONG kRateWidthOffset = 28;
constexpr ULONG kRateHeightOffset = 32;
constexpr ULONG kRateInputBytes = 40; // the binning factor at 36 completes the request
constexpr ULONG kRateCountBytes = 4;  // the count, then the 64-bit intervals packed behind it
constexpr ULONG kRangeIndexInvalidBit = 0x80000000;

bool IsBlockTransfer(ULONG id) {
    return id == kDebugRegisterBlock;
}

// A list of `bytes` from `address` stays below 4 GiB: the address never wraps to the bottom of the
// node's space the client did not ask for.
bool ListFitsAddressSpace(ULONG address, ULONG bytes) {
    return ULONGLONG(address) + bytes <= 0x1'0000'0000ULL;
}

// ---- Single words ----

void GetQuadlet(PropertyRequest& request, ULONG value, NTSTATUS shortStatus) {
    if (!DataHolds(request, kQuadletBytes)) {
        FinishRequest(request, shortStatus, 0);
        return;
    }
    StoreField<ULONG>(DataBytes(request), 0, value);
    FinishRequest(request, STATUS_SUCCESS, kQuadletBytes);
}

// The overlay switch is read by the frame path on another thread; it is one byte, stored whole.
BOOLEAN OverlaySwitch(DeviceExtension* device) {
    return std::atomic_ref(device->OverlayEnabled).load(std::memory_order_relaxed);
}
void SetOverlaySwitch(DeviceExtension* device, bool on) {
    std::atomic_ref(device->OverlayEnabled).store(on ? TRUE : FALSE, std::memory_order_relaxed);
}

// ---- Register list reads: into the data buffer, in host order ----

NTSTATUS ReadRegistersOneByOne(DeviceExtension* device, ULONG address, UCHAR* out, ULONG bytes, ULONG* done) {
    NTSTATUS status = STATUS_SUCCESS;
    for (*done = 0; *done < bytes; *done += kQuadletBytes) {
        ULONG value = 0;
        status = ReadRegister(device, address + *done, &value);
        if (!NT_SUCCESS(status))
            break;
        StoreField<ULONG>(out, *done, value);
    }
    return status;
}

NTSTATUS ReadRegisterBlock(DeviceExtension* device, ULONG address, UCHAR* out, ULONG bytes) {
    const NTSTATUS status = ReadBlock(device, address, out, bytes);
    for (ULONG offset = 0; offset < bytes; offset += kQuadletBytes)
        StoreField<ULONG>(out, offset, LoadBusQuadlet(out + offset));
    return status;
}

void GetRegisterList(PropertyRequest& request) {
    if (request.InputSize < kListMinReadInput) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const ULONG address = LoadField<ULONG>(InputBytes(request), kListAddressOffset);
    const ULONG bytes = request.DataSize;
    if (!request.Data || bytes == 0 || bytes % kQuadletBytes != 0 || bytes > kListMaxBytes ||
        !ListFitsAddressSpace(address, bytes)) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    if (IsBlockTransfer(request.Property->Id)) {
        // The whole buffer counts as answered even when the read failed: the status tells.
        request.Status = ReadRegisterBlock(request.Device, address, DataBytes(request), bytes);
        request.Returned = bytes;
        return;
    }
    ULONG done = 0;
    request.Status = ReadRegistersOneByOne(request.Device, address, DataBytes(request), bytes, &done);
    request.Returned = done;
}

// ---- Register list writes: from the data buffer, laid out as the input ----

NTSTATUS WriteRegistersOneByOne(DeviceExtension* device, ULONG address, const UCHAR* values, ULONG bytes) {
    NTSTATUS status = STATUS_SUCCESS;
    for (ULONG offset = 0; offset < bytes && NT_SUCCESS(status); offset += kQuadletBytes)
        status = WriteRegister(device, address + offset, LoadField<ULONG>(values, offset));
    return status;
}

// The values go out in a bus-order copy: the client's buffer is left as it sent it.
NTSTATUS WriteRegisterBlock(DeviceExtension* device, ULONG address, const UCHAR* values, ULONG bytes) {
    auto* copy = static_cast<UCHAR*>(ExAllocatePoolWithTag(PagedPool, bytes, kTagRegisterList));
    if (!copy)
        return STATUS_INSUFFICIENT_RESOURCES;
    for (ULONG offset = 0; offset < bytes; offset += kQuadletBytes)
        StoreBusQuadlet(copy + offset, LoadField<ULONG>(values, offset));
    const NTSTATUS status = WriteBlock(device, address, copy, bytes);
    ExFreePoolWithTag(copy, kTagRegisterList);
    return status;
}

void SetRegisterList(PropertyRequest& request) {
    // The input's size says how many values follow the address; the data buffer must hold them all.
    const ULONG layoutBytes = request.InputSize;
    if (!request.Data || layoutBytes < kListMinWriteBytes || layoutBytes > kListMaxBytes ||
        layoutBytes % kQuadletBytes != 0 || request.DataSize < layoutBytes) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const UCHAR* data = DataBytes(request);
    const ULONG address = LoadField<ULONG>(data, kListAddressOffset);
    const ULONG valueBytes = layoutBytes - kListValuesOffset;
    if (!ListFitsAddressSpace(address, valueBytes)) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    DeviceExtension* device = request.Device;
    AcquireMutex(&device->RegisterMutex);
    const NTSTATUS status =
        IsBlockTransfer(request.Property->Id)
            ? WriteRegisterBlock(device, address, data + kListValuesOffset, valueBytes)
            : WriteRegistersOneByOne(device, address, data + kListValuesOffset, valueBytes);
    ReleaseMutex(&device->RegisterMutex);
    FinishRequest(request, status, layoutBytes);
}

// ---- FRAMERATE ----

// What a frame-rate request asks about: a published range at a size.
struct RateQuery {
    ULONG RangeIndex;
    ULONG Width;
    ULONG Height;
};

NTSTATUS ListIntervals(DeviceExtension* device, const RateQuery& query, ULONG capacity, LONGLONG* intervals,
                       ULONG* count) {
    return GetFrameIntervalList(device, query.RangeIndex, query.Width, query.Height, capacity, intervals,
                                count);
}

// The number of intervals, or false with the request answered by the failure.
bool CountIntervals(PropertyRequest& request, const RateQuery& query, ULONG* count) {
    const NTSTATUS status = ListIntervals(request.Device, query, 0, nullptr, count);
    if (status == STATUS_BUFFER_OVERFLOW)
        return true;
    FinishRequest(request, status, 0);
    return false;
}

// Just the count, for a client sizing its buffer.
void AnswerIntervalCount(PropertyRequest& request, const RateQuery& query) {
    ULONG count = 0;
    if (!CountIntervals(request, query, &count))
        return;
    StoreField<ULONG>(DataBytes(request), 0, count);
    FinishRequest(request, STATUS_SUCCESS, kRateCountBytes);
}

// The count and as many intervals as the buffer has room for. They are gathered in an aligned
// list first: behind the 4-byte count they sit at odd quadlets.
void AnswerIntervals(PropertyRequest& request, const RateQuery& query) {
    ULONG count = 0;
    if (!CountIntervals(request, query, &count))
        return;
    const ULONG room = (request.DataSize - kRateCountBytes) / sizeof(LONGLONG);
    const ULONG capacity = count < room ? count : room;
    auto* intervals = static_cast<LONGLONG*>(
        ExAllocatePoolWithTag(PagedPool, (capacity ? capacity : 1) * sizeof(LONGLONG), kTagIntervalList));
    if (!intervals) {
        FinishRequest(request, STATUS_INSUFFICIENT_RESOURCES, 0);
        return;
    }
    const NTSTATUS status = ListIntervals(request.Device, query, capacity, intervals, &count);
    UCHAR* out = DataBytes(request);
    if (NT_SUCCESS(status)) {
        StoreField<ULONG>(out, 0, count);
        std::memcpy(out + kRateCountBytes, intervals, count * sizeof(LONGLONG));
        FinishRequest(request, status, kRateCountBytes + count * ULONG(sizeof(LONGLONG)));
    } else if (status == STATUS_BUFFER_TOO_SMALL) {
        // The list does not fit: the count alone tells the room needed.
        StoreField<ULONG>(out, 0, count);
        request.Status = status;
        request.Returned = kRateCountBytes;
    } else {
        FinishRequest(request, status, 0);
    }
    ExFreePoolWithTag(intervals, kTagIntervalList);
}

} // namespace

void GetDebugProperty(PropertyRequest& request) {
    DeviceExtension* device = request.Device;
    switch (request.Property->Id) {
    case kDebugPresence:
        GetQuadlet(request, kPresenceAnswer, STATUS_INVALID_PARAMETER);
        break;
    case kDebugOverlay:
        GetQuadlet(request, OverlaySwitch(device) ? 1 : 0, STATUS_BUFFER_TOO_SMALL);
        break;
    case kDebugCommandBase:
        GetQuadlet(request, device->CommandRegisterBase, STATUS_BUFFER_TOO_SMALL);
        break;
    case kDebugRegisterList:
    case kDebugRegisterBlock:
        GetRegisterList(request);
        break;
    default:
        FinishRequest(request, STATUS_NOT_IMPLEMENTED, 0);
        break;
    }
}

void SetDebugProperty(PropertyRequest& request) {
    switch (request.Property->Id) {
    case kDebugPresence:
    case kDebugOverlay:
        if (!DataHolds(request, kQuadletBytes)) {
            FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
            break;
        }
        if (request.Property->Id == kDebugOverlay)
            SetOverlaySwitch(request.Device, LoadField<ULONG>(DataBytes(request), 0) != 0);
        FinishRequest(request, STATUS_SUCCESS, kQuadletBytes);
        break;
    case kDebugCommandBase:
        FinishRequest(request, STATUS_NOT_SUPPORTED, 0);
        break;
    case kDebugRegisterList:
    case kDebugRegisterBlock:
        SetRegisterList(request);
        break;
    default:
        FinishRequest(request, STATUS_NOT_IMPLEMENTED, 0);
        break;
    }
}

void GetFrameRateList(PropertyRequest& request) {
    if (request.Property->Id != kFrameRateIntervals) {
        FinishRequest(request, STATUS_NOT_IMPLEMENTED, 0);
        return;
    }
    if (request.InputSize < kRateInputBytes) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const UCHAR* input = InputBytes(request);
    const ULONG rangeIndex = LoadField<ULONG>(input, kRateRangeIndexOffset);
    if ((rangeIndex & kRangeIndexInvalidBit) || rangeIndex >= request.Device->Catalogue.Count ||
        !DataHolds(request, kRateCountBytes)) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    // The binning factor is not consulted: a range's intervals are those of its own mode.
    const RateQuery query{rangeIndex, LoadField<ULONG>(input, kRateWidthOffset),
                          LoadField<ULONG>(input, kRateHeightOffset)};
    if (request.DataSize == kRateCountBytes)
        AnswerIntervalCount(request, query);
    else
        AnswerIntervals(request, query);
}
