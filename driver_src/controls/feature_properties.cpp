// The maker's control items over camera features: the auto exposure reference, exposure as a key,
// the shutter in register units and in seconds, the trigger delay in microseconds, the gain in
// hundredths of a decibel, the exposure auto maximum, and one-push focus. The feature operations
// take RegisterMutex themselves.
#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/feature_registers.h"
#include "driver_src/controls/feature_slots.h"
#include "driver_src/controls/maker_control_items.h"
#include "driver_src/controls/standard_properties.h"
#include "driver_src/device/float_conversion.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"

namespace maker_control {
namespace {

// Trigger delay is held in seconds: a get multiplies by this and a set divides by it, so 0.0025 s
// reads as 2500.
constexpr float kMicrosecondsPerSecond = 1'000'000.0f;
// Gain travels in decibels times 100, so 6.02 dB is 602.
constexpr float kHundredthsPerDecibel = 100.0f;
// Tables of this kind report 2^-5 s, that is 1/32 s, as the default key.
constexpr LONG kFamilyExposureDefaultKey = -5;

FeatureRecord& RecordOf(DeviceExtension* device, FeatureSlot slot) {
    return device->Features[slot];
}
ULONG BaseOf(DeviceExtension* device, FeatureSlot slot) {
    return FeatureRegisterBase(device, kFeatureSlots[slot]);
}

// These four wrappers pass a slot's register offset, its FeatureRecord and its register base to
// the shared feature operations.
NTSTATUS GetAbsolute(DeviceExtension* device, FeatureSlot slot, AbsExposureRecord* record) {
    return GetFeatureAbsolute(device, kFeatureSlots[slot].Offset, &RecordOf(device, slot),
                              BaseOf(device, slot), record);
}
NTSTATUS SetAbsolute(DeviceExtension* device, FeatureSlot slot, const AbsExposureRecord& record) {
    return SetFeatureAbsolute(device, kFeatureSlots[slot].Offset, &RecordOf(device, slot),
                              BaseOf(device, slot), record);
}
NTSTATUS GetRecord(DeviceExtension* device, FeatureSlot slot, ControlRecord* record) {
    return GetFeatureRecord(device, kFeatureSlots[slot].Offset, &RecordOf(device, slot), BaseOf(device, slot),
                            record);
}
NTSTATUS SetRecord(DeviceExtension* device, FeatureSlot slot, const ControlRecord& record) {
    return SetFeatureRecord(device, kFeatureSlots[slot].Offset, &RecordOf(device, slot), BaseOf(device, slot),
                            record);
}

// The fields after the KSPROPERTY area of an absolute record, leaving the client's area alone.
void CopyAbsolute(AbsExposureRecord* out, const AbsExposureRecord& in) {
    // The KSPROPERTY header at the start of the client's record is left as the client sent it.
    out->Value = in.Value;
    out->Minimum = in.Minimum;
    out->Maximum = in.Maximum;
    out->Default = in.Default;
    out->Flags = in.Flags;
    out->Capabilities = in.Capabilities;
}

// An absolute get of `slot` into the client's 56-byte record, every value times `scale`.
void GetAbsoluteItem(PropertyRequest& request, FeatureSlot slot, float scale) {
    auto* out = AnswerRecord<AbsExposureRecord>(request);
    if (!out)
        return;
    AbsExposureRecord record{};
    request.Status = GetAbsolute(request.Device, slot, &record);
    if (!NT_SUCCESS(request.Status))
        return;
    // Scaling applies to the value and its bounds only; Flags and Capabilities pass through
    // unchanged.
    record.Value *= scale;
    record.Minimum *= scale;
    record.Maximum *= scale;
    record.Default *= scale;
    CopyAbsolute(out, record);
    request.Returned = sizeof(AbsExposureRecord);
}

LONG HundredthsOf(float value) {
    // The product is formed in double and saturated to the LONG range, so even out-of-range floats
    // have a defined result. For example, 24 dB gives 2400.
    return LONG(SaturateToInteger(double(value) * kHundredthsPerDecibel, LONG(0x80000000), 0x7FFFFFFF));
}

} // namespace

void GetAutoExposureReference(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    FeatureRecord& feature = RecordOf(device, kSlotAutoExposure);
    LONG value = 0;
    ULONG flags = 0, capabilities = 0;
    // The range and default come from the FeatureRecord's stored bounds and start-up value, not
    // from this read.
    request.Status = GetFeatureInteger(device, kFeatureSlots[kSlotAutoExposure].Offset, &feature, &value,
                                       &flags, &capabilities);
    if (NT_SUCCESS(request.Status))
        FillRecord(out, value, flags, capabilities, LONG(feature.Minimum), LONG(feature.Maximum),
                   LONG(feature.ValueAtStartup));
}

void SetAutoExposureReference(PropertyRequest& request) {
    if (const ControlRecord* in = ValueRecord<ControlRecord>(request)) {
        DeviceExtension* device = request.Device;
        FinishSet(request,
                  SetFeatureInteger(device, kFeatureSlots[kSlotAutoExposure].Offset,
                                    &RecordOf(device, kSlotAutoExposure), in->Flags, in->Value),
                  sizeof(ControlRecord));
    }
}

void GetExposureKeyRecord(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    // With absolute shutter registers, seconds are turned into keys. A value of 0.3 s and a
    // maximum of 2 s report as keys -1 and 1.
    if (ShutterHasAbsolute(device)) {
        AbsExposureRecord record{};
        request.Status = GetAbsolute(device, kSlotShutter, &record);
        if (NT_SUCCESS(request.Status))
            FillRecord(out, SecondsToExposureKey(record.Value), record.Flags, record.Capabilities,
                       SecondsToExposureKey(record.Minimum), SecondsToExposureKey(record.Maximum),
                       SecondsToExposureKey(record.Default));
        return;
    }
    LONG key = 0;
    ULONG flags = 0, capabilities = 0;
    request.Status = GetExposureKey(device, &key, &flags, &capabilities);
    size_t count = 0;
    const ExposureTableEntry* table = ExposureTableOf(device, &count);
    // The range is taken from the table's two ends through min and max, so it holds in either key
    // order. The family 1 table reports -14..2 with default -5.
    if (NT_SUCCESS(request.Status) && table)
        FillRecord(out, key, flags, capabilities, std::min(table[0].Key, table[count - 1].Key),
                   std::max(table[0].Key, table[count - 1].Key), kFamilyExposureDefaultKey);
}

void SetExposureKeyRecord(PropertyRequest& request) {
    // The value is passed on as a key together with the flags; SetExposureKey does the translation
    // to the register.
    if (const ControlRecord* in = ValueRecord<ControlRecord>(request))
        FinishSet(request, SetExposureKey(request.Device, in->Value, in->Flags), sizeof(ControlRecord));
}

void GetShutterRegister(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    ControlRecord record{};
    request.Status = GetRecord(request.Device, kSlotShutter, &record);
    // The record's own default is the exposure control's (a key or seconds); in register units
    // the default is the value the camera started with.
    if (NT_SUCCESS(request.Status))
        FillRecord(out, record.Value, record.Flags, record.Capabilities, record.Minimum, record.Maximum,
                   LONG(RecordOf(request.Device, kSlotShutter).ValueAtStartup));
}

void SetShutterRegister(PropertyRequest& request) {
    if (const ControlRecord* in = ValueRecord<ControlRecord>(request))
        FinishSet(request, SetRecord(request.Device, kSlotShutter, *in), sizeof(ControlRecord));
}

void GetShutterSeconds(PropertyRequest& request) {
    GetAbsoluteItem(request, kSlotShutter, 1.0f);
}

void SetShutterSeconds(PropertyRequest& request) {
    const auto* in = ValueRecord<AbsExposureRecord>(request);
    if (!in)
        return;
    // Only the set refuses cameras without absolute shutter registers; the get relies on what
    // GetAbsolute returns.
    if (!ShutterHasAbsolute(request.Device)) {
        FinishSet(request, STATUS_NOT_SUPPORTED, 0);
        return;
    }
    FinishSet(request, SetAbsolute(request.Device, kSlotShutter, *in), sizeof(AbsExposureRecord));
}

void GetTriggerDelayMicroseconds(PropertyRequest& request) {
    GetAbsoluteItem(request, kSlotTriggerDelay, kMicrosecondsPerSecond);
}

void SetTriggerDelayMicroseconds(PropertyRequest& request) {
    const auto* in = ValueRecord<AbsExposureRecord>(request);
    if (!in)
        return;
    AbsExposureRecord record = *in;
    // Only Value is converted, so 2500 µs becomes 0.0025 s.
    record.Value = in->Value / kMicrosecondsPerSecond;
    FinishSet(request, SetAbsolute(request.Device, kSlotTriggerDelay, record), sizeof(AbsExposureRecord));
}

void GetGainHundredths(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    AbsExposureRecord record{};
    request.Status = GetAbsolute(request.Device, kSlotGain, &record);
    if (NT_SUCCESS(request.Status))
        FillRecord(out, HundredthsOf(record.Value), record.Flags, record.Capabilities,
                   HundredthsOf(record.Minimum), HundredthsOf(record.Maximum), HundredthsOf(record.Default));
}

void SetGainHundredths(PropertyRequest& request) {
    // A short buffer here answers STATUS_BUFFER_TOO_SMALL instead of ValueRecord's default status.
    const ControlRecord* in = ValueRecord<ControlRecord>(request, STATUS_BUFFER_TOO_SMALL);
    if (!in)
        return;
    AbsExposureRecord record{};
    // Hundredths go back to decibels, so 602 becomes 6.02 dB. Only Value and Flags are set; every
    // other field stays zero.
    record.Value = float(in->Value) / kHundredthsPerDecibel;
    record.Flags = in->Flags;
    FinishSet(request, SetAbsolute(request.Device, kSlotGain, record), sizeof(ControlRecord));
}

void GetExposureAutoMaxSeconds(PropertyRequest& request) {
    GetAbsoluteItem(request, kSlotExposureAutoMax, 1.0f);
}

void SetExposureAutoMaxSeconds(PropertyRequest& request) {
    if (const auto* in = ValueRecord<AbsExposureRecord>(request, STATUS_BUFFER_TOO_SMALL))
        FinishSet(request, SetAbsolute(request.Device, kSlotExposureAutoMax, *in), sizeof(AbsExposureRecord));
}

void GetExposureAutoMaxAutomatic(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    ControlRecord record{};
    request.Status = GetRecord(request.Device, kSlotExposureAutoMax, &record);
    if (NT_SUCCESS(request.Status))
        FillRecord(out, LONG(record.Flags & kControlFlagAutomatic), kControlFlagManual, kCapabilityManual, 0,
                   1, 1);
}

// Only the automatic switch changes: the limit the camera holds stays, and a switch already in the
// asked position writes nothing.
void SetExposureAutoMaxAutomatic(PropertyRequest& request) {
    const ControlRecord* in = ValueRecord<ControlRecord>(request, STATUS_BUFFER_TOO_SMALL);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    ControlRecord current{};
    // The current state is read first. If that read fails, its status is returned and nothing is
    // written.
    NTSTATUS status = GetRecord(device, kSlotExposureAutoMax, &current);
    const bool automatic = in->Value != 0;
    if (NT_SUCCESS(status) && bool(current.Flags & kControlFlagAutomatic) != automatic) {
        ControlRecord change{};
        // Carrying the current value over keeps the camera's limit while only the mode changes.
        change.Value = current.Value;
        change.Flags = automatic ? kControlFlagAutomatic : kControlFlagManual;
        status = SetRecord(device, kSlotExposureAutoMax, change);
    }
    FinishSet(request, status, sizeof(ControlRecord));
}

void GetOnePushFocus(PropertyRequest& request) {
    ControlRecord* out = ControlAnswer(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    ULONG control = 0;
    request.Status = ReadRegister(device, device->CommandRegisterBase + regs::FOCUS, &control);
    // The value is bit 28 of the FOCUS control word, reported as 0 or 1.
    FillRecord(out, LONG((control >> 28) & 1), 0, kCapabilityManual, 0, 1, 0);
}

void SetOnePushFocus(PropertyRequest& request) {
    // Any set starts one push whatever the record holds, and reports at most one ControlRecord as
    // consumed.
    FinishSet(request, StartOnePushFocus(request.Device),
              std::min<ULONG>(request.DataSize, sizeof(ControlRecord)));
}

} // namespace maker_control
