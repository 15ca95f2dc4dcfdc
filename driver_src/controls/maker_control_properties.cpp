// The maker's control set: the id table, the register pass-through and the maker's two control
// registers. The pass-through takes no lock: a client reading or writing raw registers owns the
// consequences.
#include "driver_src/controls/maker_control_properties.h"

#include <algorithm>
#include <cstring>

#include "driver_src/controls/maker_control_items.h"
#include "driver_src/controls/property_buffers.h"
#include "driver_src/device/bus_requests.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "include/zeldcam/property_ids.h"

namespace maker_control {
namespace {

namespace ids = zeldcam::ids;

// The write-block record is 192 bytes with its data from byte 32, so at most 192 − 32 = 160 bytes
// go to the camera in one set. Register 122 answers a 40-byte record (the 24-byte header and four
// words) and register 123 a 56-byte one (the header and eight words), in which 63 is reported
// three times as a limit.
constexpr ULONG kWriteBlockRecordBytes = 192;
constexpr ULONG kWriteBlockDataOffset = 32;
constexpr ULONG kWriteBlockMaxBytes = kWriteBlockRecordBytes - kWriteBlockDataOffset;
constexpr ULONG kControl122Bytes = 40;
constexpr ULONG kControl123Bytes = 56;
constexpr ULONG kControl123Limit = 63;

// One id of the set and its two handlers. GetMakerControl and SetMakerControl find it through
// FindItem and call the handler with the request unchanged.
struct Item {
    ULONG Id;
    ItemHandler Get; // null: the item cannot be read
    ItemHandler Set; // null: the item cannot be written
};

// Several ids share one handler (white balance, image placement), which gets the same request for
// each and must tell the ids apart by request.Property->Id itself. Every entry has a Set handler;
// only the write block lacks a Get.
constexpr Item kItems[] = {
    {ids::kControlRegisterOffset, &GetRegisterOffset, &SetRegisterOffset},
    {ids::kControlRegisterValue, &GetRegisterValue, &SetRegisterValue},
    {ids::kControlAbsoluteBase, &GetAbsoluteBase, &SetAbsoluteBase},
    {ids::kControlAbsoluteValue, &GetAbsoluteValue, &SetAbsoluteValue},
    {ids::kControlWhiteBalanceUB, &GetWhiteBalance, &SetWhiteBalance},
    {ids::kControlWhiteBalanceVR, &GetWhiteBalance, &SetWhiteBalance},
    {ids::kControlWhiteBalanceThird, &GetWhiteBalance, &SetWhiteBalance},
    {ids::kControlOnePushWhiteBalance, &GetWhiteBalance, &SetWhiteBalance},
    {ids::kControlAutoExposureReference, &GetAutoExposureReference, &SetAutoExposureReference},
    {ids::kControlExposureKey, &GetExposureKeyRecord, &SetExposureKeyRecord},
    {ids::kControlShutterRegister, &GetShutterRegister, &SetShutterRegister},
    {ids::kControlShutterSeconds, &GetShutterSeconds, &SetShutterSeconds},
    {ids::kControlTriggerDelay, &GetTriggerDelayMicroseconds, &SetTriggerDelayMicroseconds},
    {ids::kControlGainHundredthsDb, &GetGainHundredths, &SetGainHundredths},
    {ids::kControlExposureAutoMaxSeconds, &GetExposureAutoMaxSeconds, &SetExposureAutoMaxSeconds},
    {ids::kControlExposureAutoMaxAutomatic, &GetExposureAutoMaxAutomatic, &SetExposureAutoMaxAutomatic},
    {ids::kControlTrigger, &GetTrigger, &SetTrigger},
    {ids::kControlSoftwareTrigger, &GetSoftwareTrigger, &SetSoftwareTrigger},
    {ids::kControlOnePushFocus, &GetOnePushFocus, &SetOnePushFocus},
    {ids::kControlImageLeft, &GetImagePlacement, &SetImagePlacement},
    {ids::kControlImageTop, &GetImagePlacement, &SetImagePlacement},
    {ids::kControlCentreImage, &GetImagePlacement, &SetImagePlacement},
    {ids::kControlBinning, &GetBinning, &SetBinning},
    {ids::kControlWriteBlock, nullptr, &SetWriteBlock},
    {ids::kControlRegister122, &GetControlRegister122, &SetControlRegister122},
    {ids::kControlRegister123, &GetControlRegister123, &SetControlRegister123},
    {ids::kControlAutoFunctions, &GetAutoFunctions, &SetAutoFunctions},
};

// A linear search in table order; the first entry with the id wins. Null means the id is not in
// the set.
const Item* FindItem(ULONG id) {
    for (const Item& item : kItems)
        if (item.Id == id)
            return &item;
    return nullptr;
}

// The client-set RegisterOffset shifts every pass-through access. Unsigned addition wraps: base
// 0x100 with offset 0xFFFFFFFC (a client value of −4) gives 0xFC.
ULONG PassThroughAddress(const DeviceExtension* device, ULONG base) {
    return base + device->RegisterOffset;
}

// ControlAnswer has already set success and the record size; the read's status then replaces that
// success. Since value starts at 0, a failed read fills the record with 0.
void GetPassThrough(PropertyRequest& request, ULONG base, ULONG flags) {
    ControlRecord* record = ControlAnswer(request);
    if (!record)
        return;
    ULONG value = 0;
    request.Status = ReadRegister(request.Device, PassThroughAddress(request.Device, base), &value);
    // The limits 0 and kAnyRegisterValue mark the value as covering the whole register; `flags` is
    // what the caller reports as current.
    FillRecord(record, LONG(value), flags, kCapabilityManual, 0, kAnyRegisterValue, 0);
}

// Writes only when ValueRecord yields a record. The write's status and the record size go to
// FinishSet.
void SetPassThrough(PropertyRequest& request, ULONG base) {
    if (const ControlRecord* record = ValueRecord<ControlRecord>(request))
        FinishSet(request, WriteRegister(request.Device, PassThroughAddress(request.Device, base), ULONG(record->Value)),
                  sizeof(ControlRecord));
}

} // namespace

// Answers the stored offset with flags 0, unlike the register value get.
void GetRegisterOffset(PropertyRequest& request) {
    if (ControlRecord* record = ControlAnswer(request))
        FillRecord(record, LONG(request.Device->RegisterOffset), 0, kCapabilityManual, 0, kAnyRegisterValue, 0);
}

// Stored without a check; the signed value is taken as its bit pattern and applies to every later
// register value and absolute value access, in both directions.
void SetRegisterOffset(PropertyRequest& request) {
    if (const ControlRecord* record = ValueRecord<ControlRecord>(request)) {
        request.Device->RegisterOffset = ULONG(record->Value);
        FinishSet(request, STATUS_SUCCESS, sizeof(ControlRecord));
    }
}

// Reads the register at CommandRegisterBase plus the offset, reported as manual.
void GetRegisterValue(PropertyRequest& request) {
    GetPassThrough(request, request.Device->CommandRegisterBase, kControlFlagManual);
}

void SetRegisterValue(PropertyRequest& request) {
    SetPassThrough(request, request.Device->CommandRegisterBase);
}

// The base is only a stored number; nothing here touches the camera.
void GetAbsoluteBase(PropertyRequest& request) {
    if (ControlRecord* record = ControlAnswer(request))
        FillRecord(record, LONG(request.Device->AbsoluteRegisterBase), kControlFlagManual, kCapabilityManual, 0,
                   kAnyRegisterValue, 0);
}

// Set this before the absolute value, since both of those handlers read the base anew on each
// request.
void SetAbsoluteBase(PropertyRequest& request) {
    if (const ControlRecord* record = ValueRecord<ControlRecord>(request)) {
        request.Device->AbsoluteRegisterBase = ULONG(record->Value);
        FinishSet(request, STATUS_SUCCESS, sizeof(ControlRecord));
    }
}

// The same read as the register value but at the absolute base, with flags 0.
void GetAbsoluteValue(PropertyRequest& request) {
    GetPassThrough(request, request.Device->AbsoluteRegisterBase, 0);
}

void SetAbsoluteValue(PropertyRequest& request) {
    SetPassThrough(request, request.Device->AbsoluteRegisterBase);
}

// Length at 24, the camera address at 28, the bytes from 32; the length is held to the buffer.
void SetWriteBlock(PropertyRequest& request) {
    // The buffer must at least hold the 32-byte head, since the length and address are read from
    // it.
    if (request.DataSize < kWriteBlockDataOffset || !request.Data) {
        FinishSet(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    // The bytes after the head, capped at 160. For example, DataSize 100 gives 68 and DataSize 300
    // gives min(268, 160) = 160; the check above keeps the subtraction from wrapping.
    const ULONG room = std::min(request.DataSize - kWriteBlockDataOffset, kWriteBlockMaxBytes);
    const ULONG length = LoadField<ULONG>(DataBytes(request), 24);
    const ULONG address = LoadField<ULONG>(DataBytes(request), 28);
    // A length past the bytes actually sent is refused before anything is written; a length of 0
    // passes on to WriteBlock.
    if (length > room) {
        FinishSet(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const NTSTATUS status =
        WriteBlock(request.Device, address, static_cast<UCHAR*>(request.Data) + kWriteBlockDataOffset, length);
    // The answer count is the data size capped at the 192-byte record.
    FinishSet(request, status, std::min(request.DataSize, kWriteBlockRecordBytes));
}

// Needs the whole 40-byte record. The answer gives bit 16 at offset 24 and bit 0 at offset 28
// (0x00010001 gives 1 and 1), then two fixed 1s. A failed read leaves value at 0, and the fields
// are still written.
void GetControlRegister122(PropertyRequest& request) {
    if (request.DataSize < kControl122Bytes || !request.Data) {
        request.Status = STATUS_BUFFER_TOO_SMALL;
        return;
    }
    ULONG value = 0;
    request.Status = ReadRegister(request.Device, regs::maker::CONTROL_122, &value);
    StoreField<ULONG>(DataBytes(request), 24, (value >> 16) & 1);
    StoreField<ULONG>(DataBytes(request), 28, value & 1);
    StoreField<ULONG>(DataBytes(request), 32, 1);
    StoreField<ULONG>(DataBytes(request), 36, 1);
    request.Returned = kControl122Bytes;
}

// Only 32 bytes are needed: the word at 28 is the one written. Its low 16 bits go to the register
// and the rest is dropped, so 0x12345 writes 0x2345; the word at 24 is ignored.
void SetControlRegister122(PropertyRequest& request) {
    if (request.DataSize < 32 || !request.Data) {
        FinishSet(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    const ULONG flags = LoadField<ULONG>(DataBytes(request), 28) & 0xFFFF;
    FinishSet(request, WriteRegister(request.Device, regs::maker::CONTROL_122, flags),
              std::min(request.DataSize, kControl122Bytes));
}

// Offset 24 answers 1 for any nonzero register value, offsets 40 to 48 the limit 63, and every
// other word 0.
void GetControlRegister123(PropertyRequest& request) {
    if (request.DataSize < kControl123Bytes || !request.Data) {
        request.Status = STATUS_BUFFER_TOO_SMALL;
        return;
    }
    ULONG value = 0;
    request.Status = ReadRegister(request.Device, regs::maker::CONTROL_123, &value);
    StoreField<ULONG>(DataBytes(request), 24, value != 0 ? 1 : 0);
    StoreField<ULONG>(DataBytes(request), 28, 0);
    StoreField<ULONG>(DataBytes(request), 32, 0);
    StoreField<ULONG>(DataBytes(request), 36, 0);
    StoreField<ULONG>(DataBytes(request), 40, kControl123Limit);
    StoreField<ULONG>(DataBytes(request), 44, kControl123Limit);
    StoreField<ULONG>(DataBytes(request), 48, kControl123Limit);
    StoreField<ULONG>(DataBytes(request), 52, 0);
    request.Returned = kControl123Bytes;
}

// Needs only the word at 24, which goes to the register whole.
void SetControlRegister123(PropertyRequest& request) {
    if (request.DataSize < 28 || !request.Data) {
        FinishSet(request, STATUS_INVALID_PARAMETER, 0);
        return;
    }
    FinishSet(request, WriteRegister(request.Device, regs::maker::CONTROL_123, LoadField<ULONG>(DataBytes(request), 24)),
              std::min(request.DataSize, kControl123Bytes));
}

} // namespace maker_control

// An unknown id gives STATUS_NOT_IMPLEMENTED; a known id with no getter (the write block) gives
// STATUS_NOT_SUPPORTED.
void GetMakerControl(PropertyRequest& request) {
    const maker_control::Item* item = maker_control::FindItem(request.Property->Id);
    if (!item)
        request.Status = STATUS_NOT_IMPLEMENTED;
    else if (!item->Get)
        request.Status = STATUS_NOT_SUPPORTED;
    else
        item->Get(request);
}

// Calls Set without a null check, which holds because every entry in kItems has one.
void SetMakerControl(PropertyRequest& request) {
    const maker_control::Item* item = maker_control::FindItem(request.Property->Id);
    if (!item)
        request.Status = STATUS_NOT_IMPLEMENTED;
    else
        item->Set(request);
}
