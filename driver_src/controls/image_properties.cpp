#include "driver_src/controls/image_properties.h"

#include <atomic>

#include "driver_src/controls/defect_properties.h"
#include "driver_src/controls/property_buffers.h"
#include "include/zeldcam/property_ids.h"
#include "include/zeldcam/property_records.h"

namespace {

using namespace zeldcam::ids;

constexpr ULONG kRecordBytes = sizeof(ControlRecord);
constexpr ULONG kValueEnd = offsetof(ControlRecord, Value) + sizeof(LONG); // a set reads only the value

// What a get reports of each value: manual control only.
constexpr ULONG kFlagsAndCapabilities = kCapabilityManual;
static_assert(kFlagsAndCapabilities == kControlFlagManual);

// Ranges of the values. A coefficient is stored as sent: the conversions read its low 16 bits as
// signed.
constexpr LONG kCoefficientMinimum = -128;
constexpr LONG kCoefficientMaximum = 127;
constexpr LONG kStoredValueMaximum = 16;

bool IsColourValue(ULONG id) {
    return id <= kImageProcStoredValue;
}
bool IsCoefficient(ULONG id) {
    return id >= kImageProcColorMatrixFirst && id <= kImageProcColorMatrixLast;
}

// The values are read by the conversion path on another thread; each is loaded and stored whole.
template <typename T> T Load(T& field) {
    return std::atomic_ref(field).load(std::memory_order_relaxed);
}
template <typename T> void Store(T& field, T value) {
    std::atomic_ref(field).store(value, std::memory_order_relaxed);
}

// A colour record: always manual, the value in its range.
void FillRecord(ControlRecord* record, LONG value, LONG minimum, LONG maximum, LONG defaultValue) {
    FillRecord(record, value, kFlagsAndCapabilities, kFlagsAndCapabilities, minimum, maximum, defaultValue);
}

void FillColourRecord(DeviceExtension* device, ULONG id, ControlRecord* record) {
    if (id == kImageProcColorMatrixEnable) {
        FillRecord(record, Load(device->ColorMatrixEnabled) ? 1 : 0, 0, 1, 1);
    } else if (IsCoefficient(id)) {
        const ULONG k = id - kImageProcColorMatrixFirst;
        FillRecord(record, Load(device->ColorMatrix[k]), kCoefficientMinimum, kCoefficientMaximum,
                   device->ColorMatrixDefaults[k]);
    } else {
        FillRecord(record, LONG(Load(device->ImageProcStoredValue)), 0, kStoredValueMaximum, 0);
    }
}

void StoreColourValue(DeviceExtension* device, ULONG id, LONG value) {
    if (id == kImageProcColorMatrixEnable)
        Store(device->ColorMatrixEnabled, BOOLEAN(value != 0 ? TRUE : FALSE));
    else if (IsCoefficient(id))
        Store(device->ColorMatrix[id - kImageProcColorMatrixFirst], value);
    else
        Store(device->ImageProcStoredValue, ULONG(value));
}

// True for the colour values; any other id goes to the defect pixel handlers.
bool TakesColourValue(PropertyRequest& request, void (*defectHandler)(PropertyRequest&)) {
    if (IsColourValue(request.Property->Id))
        return true;
    defectHandler(request);
    return false;
}

} // namespace

void GetImageProcessing(PropertyRequest& request) {
    const ULONG id = request.Property->Id;
    if (!TakesColourValue(request, GetDefectProperty))
        return;
    // Clients size their buffer from this answer, so a short one is an overflow, not an error.
    if (!DataHolds(request, kRecordBytes)) {
        FinishRequest(request, STATUS_BUFFER_OVERFLOW, 0);
        return;
    }
    FillColourRecord(request.Device, id, static_cast<ControlRecord*>(request.Data));
    FinishRequest(request, STATUS_SUCCESS, kRecordBytes);
}

void SetImageProcessing(PropertyRequest& request) {
    const ULONG id = request.Property->Id;
    if (!TakesColourValue(request, SetDefectProperty))
        return;
    if (request.InputSize < kRecordBytes) {
        FinishRequest(request, STATUS_BUFFER_OVERFLOW, 0);
        return;
    }
    if (!DataHolds(request, kValueEnd)) {
        FinishRequest(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    StoreColourValue(request.Device, id, LoadField<LONG>(DataBytes(request), offsetof(ControlRecord, Value)));
    FinishRequest(request, STATUS_SUCCESS, kRecordBytes);
}
