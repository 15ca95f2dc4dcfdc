#include "driver_src/controls/maker_info_properties.h"

#include "driver_src/controls/property_buffers.h"
#include "driver_src/stream/frame_delivery.h"
#include "include/zeldcam/property_ids.h"

namespace {

using namespace zeldcam::ids;

// ---- INFO records: a word at offset 24, then a name or a text ----
constexpr ULONG kInfoRecordBytes = 288;
constexpr ULONG kVersionRecordBytes = 296;
constexpr ULONG kInfoWordOffset = 24;
constexpr ULONG kInfoNameOffset = 28;      // vendor records
constexpr ULONG kInfoModelNameOffset = 32; // after the 64-bit serial number
constexpr ULONG kInfoMaxNameBytes = 256;   // a longer name is left out
constexpr ULONG kVersionTextOffset = 36;   // the two words before it stay zero
constexpr ULONG kVersionTextMaxCharacters = 255;
constexpr ULONG kExtendedFeaturesFlag = 8; // this driver answers the maker's extended sets
constexpr ULONG kVendorNameMarker = 66;    // leads the record that holds only the vendor name
static_assert(sizeof(kDriverVersionText) <= kVersionTextMaxCharacters + 1);

// ---- DESCRIPTOR records ----
constexpr ULONG kDriverRecordBytes = 144;
constexpr ULONG kDriverVersionOffset = 8;
constexpr ULONG kBuildKindOffset = 16;
constexpr ULONG kBuildKindMaxCharacters = 64;
constexpr char16_t kBuildKind[] = u"fre"; // a release build
static_assert(sizeof(kBuildKind) <= kBuildKindMaxCharacters * sizeof(char16_t));

constexpr ULONG kCameraRecordBytes = 424;
constexpr ULONG kCameraVendorIdOffset = 0;
constexpr ULONG kCameraVendorNameOffset = 4;
constexpr ULONG kCameraModelNameOffset = 132;
constexpr ULONG kCameraWideNameBytes = 128; // each UTF-16 name field, terminator included
constexpr ULONG kCameraSerialOffset = 264;
constexpr ULONG kCameraFamilyOffset = 276;
constexpr ULONG kCameraSensorOffset = 280;
constexpr ULONG kCameraFirmwareOffset = 288;
constexpr ULONG kCameraDescriptionOffset = 296;
static_assert(kCameraDescriptionOffset + kCameraWideNameBytes == kCameraRecordBytes);

// Camera kinds in the camera record.
constexpr ULONG kKindMakerFamily = 1;
constexpr ULONG kKindBinning = 2;
constexpr ULONG kKindOther = 0;
constexpr ULONG kSensorColour = 4;
constexpr ULONG kSensorMonochrome = 1;

// The version text as four 16-bit fields, most significant first ("5.0.13.327").
constexpr ULONGLONG PackedVersion(const char* text) {
    ULONGLONG packed = 0, field = 0;
    for (; *text; ++text) {
        if (*text == '.') {
            packed = packed << 16 | field;
            field = 0;
        } else {
            field = field * 10 + ULONGLONG(*text - '0');
        }
    }
    return packed << 16 | field;
}
constexpr ULONGLONG kPackedDriverVersion = PackedVersion(kDriverVersionText);
static_assert(kPackedDriverVersion == 0x0005'0000'000D'0147);

// The characters of a counted name before its terminator, or none when the count does not fit its
// own buffer. The record is zero-filled, so the terminator is always there behind them.
ULONG NameCharacters(const CountedString& name) {
    if (name.Count == 0 || name.Count > sizeof(name.Buffer))
        return 0;
    return name.Count - 1;
}

// An 8-bit name as it stands, when it fits `room` bytes with its terminator.
void PutName(UCHAR* record, ULONG offset, const CountedString& name, ULONG room) {
    if (name.Count <= room)
        std::memcpy(record + offset, name.Buffer, NameCharacters(name));
}

// An 8-bit name widened to UTF-16, when it fits `room` bytes with its terminator; the ROM's text
// leaves and the description are plain ASCII.
void PutWideName(UCHAR* record, ULONG offset, const CountedString& name, ULONG room) {
    if (ULONGLONG(name.Count) * sizeof(char16_t) > room)
        return;
    const ULONG characters = NameCharacters(name);
    for (ULONG i = 0; i < characters; ++i)
        StoreField(record, offset + i * sizeof(char16_t), char16_t(UCHAR(name.Buffer[i])));
}

// The request's data buffer, zero-filled, when it holds a record of `bytes`; else nothing is
// written and the request is answered STATUS_BUFFER_TOO_SMALL.
UCHAR* ZeroedRecord(PropertyRequest& request, ULONG bytes) {
    if (!DataHolds(request, bytes)) {
        FinishRequest(request, STATUS_BUFFER_TOO_SMALL, 0);
        return nullptr;
    }
    std::memset(request.Data, 0, bytes);
    return DataBytes(request);
}

ULONG InfoRecordBytes(ULONG id) {
    switch (id) {
    case kInfoVendor:
    case kInfoModel:
    case kInfoVendorName:
        return kInfoRecordBytes;
    case kInfoDriverVersion:
        return kVersionRecordBytes;
    default:
        return 0;
    }
}

void FillInfoRecord(const DeviceExtension* device, ULONG id, UCHAR* record) {
    switch (id) {
    case kInfoVendor:
        StoreField<ULONG>(record, kInfoWordOffset, device->NodeVendorId);
        PutName(record, kInfoNameOffset, device->VendorName, kInfoMaxNameBytes);
        break;
    case kInfoModel:
        StoreField<ULONGLONG>(record, kInfoWordOffset, device->SerialNumber);
        PutName(record, kInfoModelNameOffset, device->ModelName, kInfoMaxNameBytes);
        break;
    case kInfoDriverVersion:
        StoreField<ULONG>(record, kInfoWordOffset, kExtendedFeaturesFlag);
        std::memcpy(record + kVersionTextOffset, kDriverVersionText, sizeof(kDriverVersionText));
        break;
    case kInfoVendorName:
        StoreField<ULONG>(record, kInfoWordOffset, kVendorNameMarker);
        PutName(record, kInfoNameOffset, device->VendorName, kInfoMaxNameBytes);
        break;
    }
}

void FillDriverRecord(UCHAR* record) {
    StoreField<ULONGLONG>(record, kDriverVersionOffset, kPackedDriverVersion);
    std::memcpy(record + kBuildKindOffset, kBuildKind, sizeof(kBuildKind));
}

ULONG CameraKind(const DeviceExtension* device) {
    if (IsMakerFamily(device))
        return kKindMakerFamily;
    return (device->ModelFlags & kFamilyBinning) ? kKindBinning : kKindOther;
}

void FillCameraRecord(const DeviceExtension* device, UCHAR* record) {
    StoreField<ULONG>(record, kCameraVendorIdOffset, device->NodeVendorId);
    PutWideName(record, kCameraVendorNameOffset, device->VendorName, kCameraWideNameBytes);
    PutWideName(record, kCameraModelNameOffset, device->ModelName, kCameraWideNameBytes);
    StoreField<ULONGLONG>(record, kCameraSerialOffset, device->SerialNumber);
    StoreField<ULONG>(record, kCameraFamilyOffset, CameraKind(device));
    StoreField<ULONG>(record, kCameraSensorOffset,
                      (device->ModelFlags & kFlagColour) ? kSensorColour : kSensorMonochrome);
    StoreField<ULONGLONG>(record, kCameraFirmwareOffset, device->FirmwareVersion);
    PutWideName(record, kCameraDescriptionOffset, device->CameraDescription, kCameraWideNameBytes);
}

} // namespace

void GetMakerInfo(PropertyRequest& request) {
    const ULONG id = request.Property->Id;
    const ULONG bytes = InfoRecordBytes(id);
    if (bytes == 0) {
        FinishRequest(request, STATUS_NOT_IMPLEMENTED, 0);
        return;
    }
    UCHAR* record = ZeroedRecord(request, bytes);
    if (!record)
        return;
    FillInfoRecord(request.Device, id, record);
    FinishRequest(request, STATUS_SUCCESS, bytes);
}

void GetMakerDescriptor(PropertyRequest& request) {
    switch (request.Property->Id) {
    case kDescriptorDriver:
        if (UCHAR* record = ZeroedRecord(request, kDriverRecordBytes)) {
            FillDriverRecord(record);
            FinishRequest(request, STATUS_SUCCESS, kDriverRecordBytes);
        }
        break;
    case kDescriptorCamera:
        if (UCHAR* record = ZeroedRecord(request, kCameraRecordBytes)) {
            FillCameraRecord(request.Device, record);
            FinishRequest(request, STATUS_SUCCESS, kCameraRecordBytes);
        }
        break;
    default:
        FinishRequest(request, STATUS_NOT_IMPLEMENTED, 0);
        break;
    }
}
