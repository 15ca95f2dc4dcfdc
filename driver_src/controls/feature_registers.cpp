#include "driver_src/controls/feature_registers.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "driver_src/controls/settings_persistence.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"

namespace {

using regs::HasBit;
namespace inquiry = regs::inquiry;
namespace control = regs::control;

// The three singles a feature's absolute offset register designates.
constexpr ULONG kAbsoluteMinimum = 0x0;
constexpr ULONG kAbsoluteMaximum = 0x4;
constexpr ULONG kAbsoluteValue = 0x8;
// The highest address such a block of three quadlets may start at.
constexpr ULONG kLastAbsoluteBlock = 0xFFFFFFFF - (kAbsoluteValue + 3);

// A maker's-family shutter that reports a value below its own minimum at power-up starts from
// this exposure instead, in seconds.
constexpr float kShutterStartupSeconds = 0.03f;

ULONG InquiryAddress(ULONG base, ULONG offset) {
    return base + regs::FEATURE_INQ_BASE + offset;
}
ULONG AbsoluteOffsetAddress(ULONG base, ULONG offset) {
    return base + regs::ABS_CSR_INQ_BASE + offset;
}
ULONG ControlAddress(ULONG base, ULONG offset) {
    return base + regs::FEATURE_CONTROL_BASE + offset;
}

bool IsPresent(const FeatureRecord* record) {
    return HasBit(record->Inquiry, inquiry::kPresent);
}
bool HasAbsoluteControl(const FeatureRecord* record) {
    return IsPresent(record) && HasBit(record->Inquiry, inquiry::kAbsolute) && record->AbsoluteAddress != 0;
}
bool InInquiryRange(ULONG inquiryWord, LONG value) {
    return value >= LONG(inquiry::Minimum(inquiryWord)) && value <= LONG(inquiry::Maximum(inquiryWord));
}

NTSTATUS ReadSingle(DeviceExtension* device, ULONG address, float* value) {
    ULONG bits;
    NTSTATUS status = ReadRegister(device, address, &bits);
    if (NT_SUCCESS(status))
        *value = std::bit_cast<float>(bits);
    return status;
}
NTSTATUS WriteSingle(DeviceExtension* device, ULONG address, float value) {
    return WriteRegister(device, address, std::bit_cast<ULONG>(value));
}

// Reads the control word and keeps it in the record. Caller holds RegisterMutex.
NTSTATUS ReadControl(DeviceExtension* device, ULONG address, FeatureRecord* record, ULONG* word) {
    NTSTATUS status = ReadRegister(device, address, word);
    if (NT_SUCCESS(status))
        record->Control = *word;
    return status;
}
// Writes the control word and, once the camera took it, keeps it in the record. Caller holds
// RegisterMutex (except during set-up, before any property request).
NTSTATUS WriteControl(DeviceExtension* device, ULONG address, FeatureRecord* record, ULONG word) {
    NTSTATUS status = WriteRegister(device, address, word);
    if (NT_SUCCESS(status))
        record->Control = word;
    return status;
}

// ---- Set-up ----------------------------------------------------------------------------------

// A saved control word made to fit the camera: present, no mode the inquiry lacks, no one-push
// left running, and a value inside the range (mid-range otherwise). On/off and the second value
// come back as saved.
ULONG FitSavedControlWord(ULONG inquiryWord, ULONG saved) {
    ULONG word = saved | control::kPresent;
    if (!HasBit(inquiryWord, inquiry::kAutomatic))
        word &= ~control::kAutomatic;
    if (!HasBit(inquiryWord, inquiry::kAbsolute))
        word &= ~control::kAbsoluteInUse;
    word &= ~control::kOnePush;
    const ULONG minimum = inquiry::Minimum(inquiryWord);
    const ULONG maximum = inquiry::Maximum(inquiryWord);
    const ULONG value = control::Value(word);
    if (value < minimum || value > maximum)
        word = control::WithValue(word, (minimum + maximum) / 2);
    return word;
}

// Writes the saved control word back, or keeps the power-up word when none is saved (a new
// camera, or a setting that cannot be read).
NTSTATUS RestoreControlWord(DeviceExtension* device, const WCHAR* name, FeatureRecord* record,
                            ULONG controlAddress, ULONG powerUpWord) {
    ULONG saved;
    if (!NT_SUCCESS(ReadDwordSetting(device->RegistryDeviceObject, name, &saved))) {
        record->Control = powerUpWord;
        return STATUS_SUCCESS;
    }
    return WriteControl(device, controlAddress, record, FitSavedControlWord(record->Inquiry, saved));
}

NTSTATUS ReadAbsoluteRegisters(DeviceExtension* device, ULONG offset, FeatureRecord* record) {
    const ULONG address = record->AbsoluteAddress;
    float current;
    NTSTATUS status = ReadSingle(device, address + kAbsoluteMinimum, &record->AbsoluteMinimum);
    if (NT_SUCCESS(status))
        status = ReadSingle(device, address + kAbsoluteMaximum, &record->AbsoluteMaximum);
    if (NT_SUCCESS(status))
        status = ReadSingle(device, address + kAbsoluteValue, &current);
    if (!NT_SUCCESS(status))
        return status;
    if (IsMakerFamily(device) && offset == regs::feature::SHUTTER && current < record->AbsoluteMinimum)
        current = kShutterStartupSeconds;
    record->AbsoluteAtStartup = current;
    record->AbsoluteLastWritten = current;
    return STATUS_SUCCESS;
}

// Writes the saved absolute value back. One the camera cannot take (outside its range, or not a
// number at all) is replaced in the settings by the camera's own value. Failures lose only the
// restore.
void RestoreAbsoluteValue(DeviceExtension* device, const WCHAR* name, FeatureRecord* record) {
    float saved;
    if (!NT_SUCCESS(ReadAbsoluteSetting(device->RegistryDeviceObject, name, &saved)))
        return;
    if (!std::isfinite(saved) || saved < record->AbsoluteMinimum || saved > record->AbsoluteMaximum) {
        // Stored so that the next start-up does not meet the same value again.
        WriteAbsoluteSetting(device->RegistryDeviceObject, name, record->AbsoluteAtStartup);
        return;
    }
    if (saved == record->AbsoluteLastWritten)
        return;
    // The saved value stays the feature's setting even if the camera does not take it now.
    WriteSingle(device, record->AbsoluteAddress + kAbsoluteValue, saved);
    record->AbsoluteLastWritten = saved;
}

// Puts the feature into absolute mode, reads its absolute registers and restores its saved value.
NTSTATUS SetUpAbsoluteControl(DeviceExtension* device, const WCHAR* name, ULONG offset, FeatureRecord* record,
                              ULONG base) {
    ULONG pointer;
    NTSTATUS status = ReadRegister(device, AbsoluteOffsetAddress(base, offset), &pointer);
    if (!NT_SUCCESS(status))
        return status;
    ULONG address;
    if (!regs::AddressFromPointerRegister(pointer, &address) || address > kLastAbsoluteBlock) {
        // An offset of 0 would designate the node's own CSR core, and a block at the very top
        // would wrap round to address 0: either way the feature is used in register units only.
        record->Inquiry &= ~inquiry::kAbsolute;
        record->AbsoluteAddress = 0;
        return STATUS_SUCCESS;
    }
    record->AbsoluteAddress = address;
    if (!HasBit(record->Control, control::kAbsoluteInUse)) {
        status = WriteControl(device, ControlAddress(base, offset), record,
                              record->Control | control::kAbsoluteInUse);
        if (!NT_SUCCESS(status))
            return status;
    }
    status = ReadAbsoluteRegisters(device, offset, record);
    if (!NT_SUCCESS(status))
        return status;
    if (UsesManualAbsoluteValue(*record))
        RestoreAbsoluteValue(device, name, record);
    return STATUS_SUCCESS;
}

NTSTATUS SetUpFeatureRegisters(DeviceExtension* device, const WCHAR* name, ULONG offset,
                               FeatureRecord* record, ULONG base) {
    NTSTATUS status = ReadRegister(device, InquiryAddress(base, offset), &record->Inquiry);
    if (!NT_SUCCESS(status))
        return status;
    if (!IsPresent(record))
        return STATUS_NOT_SUPPORTED;
    const ULONG controlAddress = ControlAddress(base, offset);
    ULONG powerUpWord;
    status = ReadRegister(device, controlAddress, &powerUpWord);
    if (!NT_SUCCESS(status))
        return status;
    record->ValueAtStartup = control::Value(powerUpWord);
    status = RestoreControlWord(device, name, record, controlAddress, powerUpWord);
    if (!NT_SUCCESS(status) || !HasBit(record->Inquiry, inquiry::kAbsolute))
        return status;
    return SetUpAbsoluteControl(device, name, offset, record, base);
}

// What a bound property item reports from now on: the camera's range and power-up value.
void PublishRange(FeatureRecord* record) {
    record->Minimum = inquiry::Minimum(record->Inquiry);
    record->Maximum = inquiry::Maximum(record->Inquiry);
    record->Stepping.Bounds.SignedMinimum = LONG(record->Minimum);
    record->Stepping.Bounds.SignedMaximum = LONG(record->Maximum);
    record->DefaultValue = LONG(record->ValueAtStartup);
}

// ---- Gets and sets: the *Locked functions run with RegisterMutex held (WithRegisterMutex) ----

ULONG ControlRecordFlags(ULONG word) {
    const bool automatic = HasBit(word, control::kAutomatic);
    const bool absolute = HasBit(word, control::kAbsoluteInUse);
    return (automatic ? kControlFlagAutomatic : 0) | (!automatic && !absolute ? kControlFlagManual : 0) |
           (!HasBit(word, control::kOn) ? kControlFlagOff : 0) |
           (HasBit(word, control::kOnePush) ? kControlFlagOnePush : 0);
}

ULONG AbsoluteRecordFlags(ULONG word) {
    return kAbsoluteFlagInUse | (HasBit(word, control::kAutomatic) ? kAbsoluteFlagAutomatic : 0) |
           (!HasBit(word, control::kOn) ? kAbsoluteFlagOff : 0) |
           (HasBit(word, control::kOnePush) ? kAbsoluteFlagOnePush : 0);
}

// The control word with the requested mode bits: automatic, one-push, and on unless off is asked.
ULONG WithRequestedMode(ULONG word, bool automatic, bool onePush, bool off) {
    word = control::WithBit(word, control::kAutomatic, automatic);
    word = control::WithBit(word, control::kOnePush, onePush);
    return control::WithBit(word, control::kOn, !off);
}

NTSTATUS GetIntegerLocked(DeviceExtension* device, ULONG offset, FeatureRecord* record, LONG* value,
                          ULONG* flags) {
    ULONG word;
    NTSTATUS status = ReadControl(device, ControlAddress(device->CommandRegisterBase, offset), record, &word);
    if (NT_SUCCESS(status)) {
        *value = LONG(control::Value(word));
        *flags = HasBit(word, control::kAutomatic) ? kControlFlagAutomatic : kControlFlagManual;
    }
    return status;
}

NTSTATUS SetIntegerLocked(DeviceExtension* device, ULONG offset, FeatureRecord* record, bool automatic,
                          LONG value) {
    const ULONG address = ControlAddress(device->CommandRegisterBase, offset);
    ULONG word;
    NTSTATUS status = ReadRegister(device, address, &word);
    if (!NT_SUCCESS(status))
        return status;
    if (automatic) {
        word |= control::kPresent | control::kOn | control::kAutomatic;
    } else {
        // Absolute control, one-push and the second value stay as they are.
        word &= ~(control::kPresent | control::kOn | control::kAutomatic | control::kValueMask);
        word |= control::kPresent | control::kOn | (ULONG(value) & control::kValueMask);
    }
    return WriteControl(device, address, record, word);
}

NTSTATUS GetRecordLocked(DeviceExtension* device, ULONG address, FeatureRecord* record,
                         ControlRecord* result) {
    ULONG word;
    NTSTATUS status = ReadControl(device, address, record, &word);
    if (!NT_SUCCESS(status))
        return status;
    result->Value = LONG(control::Value(word));
    result->Flags = ControlRecordFlags(word);
    result->Capabilities = CapabilityMask(record->Inquiry);
    result->Minimum = LONG(record->Minimum);
    result->Maximum = LONG(record->Maximum);
    result->Default = record->DefaultValue;
    return STATUS_SUCCESS;
}

NTSTATUS SetRecordLocked(DeviceExtension* device, ULONG address, FeatureRecord* record,
                         const ControlRecord& request) {
    ULONG current;
    NTSTATUS status = ReadRegister(device, address, &current);
    if (!NT_SUCCESS(status))
        return status;
    const bool automatic = HasBit(request.Flags, kControlFlagAutomatic);
    const ULONG value = ULONG(request.Value) & control::kValueMask;
    ULONG word = current;
    // A value change in an unchanged mode is a manual integer setting: it leaves absolute mode. A
    // mode change takes precedence over a value sent with it.
    if (automatic == HasBit(current, control::kAutomatic) && value != control::Value(current))
        word = control::WithValue(word, value) & ~control::kAbsoluteInUse;
    word = WithRequestedMode(word, automatic, HasBit(request.Flags, kControlFlagOnePush),
                             HasBit(request.Flags, kControlFlagOff));
    if (word == current)
        return STATUS_SUCCESS;
    return WriteControl(device, address, record, word);
}

NTSTATUS GetAbsoluteLocked(DeviceExtension* device, ULONG address, FeatureRecord* record,
                           AbsExposureRecord* result) {
    ULONG word;
    NTSTATUS status = ReadControl(device, address, record, &word);
    if (!NT_SUCCESS(status))
        return status;
    if (!HasBit(word, control::kAbsoluteInUse)) {
        word |= control::kAbsoluteInUse;
        status = WriteControl(device, address, record, word);
        if (!NT_SUCCESS(status))
            return status;
    }
    float value;
    status = ReadSingle(device, record->AbsoluteAddress + kAbsoluteValue, &value);
    if (!NT_SUCCESS(status))
        return status;
    result->Value = value;
    result->Minimum = record->AbsoluteMinimum;
    result->Maximum = record->AbsoluteMaximum;
    result->Default = record->AbsoluteAtStartup;
    result->Flags = AbsoluteRecordFlags(word);
    result->Capabilities = CapabilityMask(record->Inquiry);
    return STATUS_SUCCESS;
}

NTSTATUS SetAbsoluteLocked(DeviceExtension* device, ULONG address, FeatureRecord* record,
                           const AbsExposureRecord& request) {
    ULONG current;
    NTSTATUS status = ReadRegister(device, address, &current);
    if (!NT_SUCCESS(status))
        return status;
    const bool automatic = HasBit(request.Flags, kAbsoluteFlagAutomatic);
    const ULONG word = WithRequestedMode(current | control::kAbsoluteInUse, automatic,
                                         HasBit(request.Flags, kAbsoluteFlagOnePush),
                                         HasBit(request.Flags, kAbsoluteFlagOff));
    if (word != current) {
        status = WriteControl(device, address, record, word);
        if (!NT_SUCCESS(status))
            return status;
    }
    // A request that switches between automatic and manual writes only the mode: once automatic
    // the camera owns the value, and leaving automatic keeps the value it reached.
    if (automatic != HasBit(current, control::kAutomatic))
        return status;
    status = WriteSingle(device, record->AbsoluteAddress + kAbsoluteValue, request.Value);
    if (NT_SUCCESS(status))
        record->AbsoluteLastWritten = request.Value;
    return status;
}

NTSTATUS StartOnePushFocusLocked(DeviceExtension* device, FeatureRecord* focus) {
    const ULONG address = CommandRegister(device, regs::FOCUS);
    ULONG word;
    NTSTATUS status = ReadRegister(device, address, &word);
    if (!NT_SUCCESS(status))
        return status;
    return WriteControl(device, address, focus, (word & ~control::kAutomatic) | control::kOnePush);
}

// Runs `operation` with RegisterMutex held.
template <typename Operation> NTSTATUS WithRegisterMutex(DeviceExtension* device, Operation operation) {
    AcquireMutex(&device->RegisterMutex);
    NTSTATUS status = operation();
    ReleaseMutex(&device->RegisterMutex);
    return status;
}

} // namespace

bool UsesManualAbsoluteValue(const FeatureRecord& record) {
    const bool automatic =
        HasBit(record.Inquiry, inquiry::kAutomatic) && HasBit(record.Control, control::kAutomatic);
    return HasBit(record.Inquiry, inquiry::kAbsolute) && HasBit(record.Control, control::kAbsoluteInUse) &&
           !automatic;
}

NTSTATUS SetUpFeature(DeviceExtension* device, const WCHAR* name, ULONG offset, FeatureRecord* record,
                      ULONG base) {
    NTSTATUS status = SetUpFeatureRegisters(device, name, offset, record, base);
    if (NT_SUCCESS(status))
        PublishRange(record);
    else
        record->Inquiry = 0;
    return status;
}

NTSTATUS GetFeatureInteger(DeviceExtension* device, ULONG offset, FeatureRecord* record, LONG* value,
                           ULONG* flags, ULONG* capabilities) {
    if (!IsPresent(record))
        return STATUS_NOT_SUPPORTED;
    *capabilities = CapabilityMask(record->Inquiry);
    return WithRegisterMutex(device, [&] { return GetIntegerLocked(device, offset, record, value, flags); });
}

NTSTATUS SetFeatureInteger(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG flags,
                           LONG value) {
    if (!IsPresent(record))
        return STATUS_NOT_SUPPORTED;
    const bool automatic = HasBit(flags, kControlFlagAutomatic);
    if (!automatic && !InInquiryRange(record->Inquiry, value))
        return STATUS_INVALID_PARAMETER;
    return WithRegisterMutex(device,
                             [&] { return SetIntegerLocked(device, offset, record, automatic, value); });
}

NTSTATUS GetFeatureRecord(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                          ControlRecord* result) {
    if (!IsPresent(record))
        return STATUS_NOT_SUPPORTED;
    const ULONG address = ControlAddress(base, offset);
    return WithRegisterMutex(device, [&] { return GetRecordLocked(device, address, record, result); });
}

NTSTATUS SetFeatureRecord(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                          const ControlRecord& request) {
    if (!IsPresent(record))
        return STATUS_NOT_SUPPORTED;
    const ULONG address = ControlAddress(base, offset);
    return WithRegisterMutex(device, [&] { return SetRecordLocked(device, address, record, request); });
}

NTSTATUS GetFeatureAbsolute(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                            AbsExposureRecord* result) {
    if (!HasAbsoluteControl(record))
        return STATUS_NOT_SUPPORTED;
    const ULONG address = ControlAddress(base, offset);
    return WithRegisterMutex(device, [&] { return GetAbsoluteLocked(device, address, record, result); });
}

NTSTATUS SetFeatureAbsolute(DeviceExtension* device, ULONG offset, FeatureRecord* record, ULONG base,
                            const AbsExposureRecord& request) {
    if (!HasAbsoluteControl(record))
        return STATUS_NOT_SUPPORTED;
    if (!std::isfinite(request.Value))
        return STATUS_INVALID_PARAMETER;
    // A camera holds a value within its absolute range whatever it is sent; the driver writes and
    // keeps (for the settings of the next start) the value the camera will hold.
    AbsExposureRecord bounded = request;
    if (record->AbsoluteMinimum <= record->AbsoluteMaximum)
        bounded.Value = std::clamp(request.Value, record->AbsoluteMinimum, record->AbsoluteMaximum);
    const ULONG address = ControlAddress(base, offset);
    return WithRegisterMutex(device, [&] { return SetAbsoluteLocked(device, address, record, bounded); });
}

NTSTATUS StartOnePushFocus(DeviceExtension* device) {
    FeatureRecord* focus = &device->Features[kSlotFocus];
    if (!HasBit(focus->Inquiry, inquiry::kOnePush))
        return STATUS_NOT_IMPLEMENTED;
    return WithRegisterMutex(device, [&] { return StartOnePushFocusLocked(device, focus); });
}
