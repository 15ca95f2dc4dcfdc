/*
 * Serves the Exposure item's values from two sources: records of the driver's control set through
 * DriverProperties, and the filter's standard IAMCameraControl. The constructor probes both once
 * and keeps flags that IsAvailable and IsEnabled answer from. Every value get and set goes to the
 * device again, so nothing read is cached. The exposure time and its automatic limit travel as
 * AbsExposureRecord seconds, and the limit is also offered as an integer in ten-thousandths.
 * Automatic exposure is switched through the seconds record's flags when that record reports
 * automatic capability, otherwise through the camera control's flags.
 */
#include "plugin/exposure_item.h"

#include <new>

#include "core/tarnbase/object_helpers.h"
#include "include/zeldcam/property_ids.h"
#include "plugin/standard_control.h"
#include "plugin/unit_conversions.h"

namespace VCDAdapter {

using namespace zeldcam::ids;
using VCDAdapterHelper::AbsRangeInfo;
using VCDAdapterHelper::RangeInfo;

namespace {

// The flags a set sends: a manual value in the record's unit.
constexpr ULONG kManualSet = kControlFlagManual;
// Absolute records mark a manual value with their in-use flag rather than with kControlFlagManual.
constexpr ULONG kManualAbsoluteSet = kAbsoluteFlagInUse;

} // namespace

exposure_item::exposure_item(ComPtr<IKsPropertySet> filter)
    : driver_(std::move(filter)), cameraControl_(driver_.Standard<IAMCameraControl>(IID_IAMCameraControl)) {
    AbsExposureRecord seconds;
    if (SUCCEEDED(driver_.Get(kControlShutterSeconds, &seconds))) {
        autoThroughRecord_ = (seconds.Capabilities & kCapabilityAutomatic) != 0;
        // The switch is offered as soon as this record reads, even without automatic capability;
        // in that case reads and writes of the switch go through the camera control instead.
        autoSwitchAvailable_ = true;
    }
    long caps = 0;
    if (SUCCEEDED(ReadStandardRange(cameraControl_.Get(), CameraControl_Exposure, nullptr, &caps))) {
        // The value needs the camera control's manual capability; its automatic capability alone
        // is enough to offer the switch.
        manualAvailable_ = (caps & CameraControl_Flags_Manual) != 0;
        autoSwitchAvailable_ = autoSwitchAvailable_ || (caps & CameraControl_Flags_Auto) != 0;
    }
    // This is probed once here, unlike the reference and limit records, which IsAvailable asks the
    // driver about on every call.
    autoLimitSwitchAvailable_ = driver_.Supports(PROPSETID_ORVEX_CONTROL, kControlExposureAutoMaxAutomatic);
}

ULONG exposure_item::SecondsRecordOf(DataId id) {
    // Any other id maps to the limit record; every caller checks for the two seconds ids first.
    return id == kExposureSeconds ? kControlShutterSeconds : kControlExposureAutoMaxSeconds;
}

bool exposure_item::IsAvailable(DataId id) {
    switch (id) {
    case kExposureValue:
        return manualAvailable_;
    case kExposureSeconds:
        // Always available, because creation required the driver to support the shutter-seconds
        // control.
        return true;
    case kExposureAuto:
        return autoSwitchAvailable_;
    case kAutoReference:
        return driver_.Supports(PROPSETID_ORVEX_CONTROL, kControlAutoExposureReference);
    case kAutoMaxValue:
    case kAutoMaxSeconds:
        // Both forms of the limit share one record, so one support check covers them.
        return driver_.Supports(PROPSETID_ORVEX_CONTROL, kControlExposureAutoMaxSeconds);
    case kAutoMaxAuto:
        return autoLimitSwitchAvailable_;
    default:
        return false;
    }
}

HRESULT exposure_item::NotAutomatic(DataId switchId, bool* enabled) {
    const bool offered = switchId == kExposureAuto ? autoSwitchAvailable_ : autoLimitSwitchAvailable_;
    // The exposure switch may be offered with neither the automatic record nor a camera control
    // behind it: there is nothing to read, and the value stays usable.
    const bool readable = switchId != kExposureAuto || autoThroughRecord_ || cameraControl_;
    // For the limit switch readable is always true. For the exposure switch, a readable seconds
    // record without automatic capability and no camera control makes offered true but readable
    // false, so the values stay enabled.
    if (!offered || !readable) {
        *enabled = true;
        return S_OK;
    }
    bool on = false;
    const HRESULT hr = GetSwitch(switchId, &on);
    if (SUCCEEDED(hr)) {
        *enabled = !on;
    }
    return hr;
}

HRESULT exposure_item::IsEnabled(DataId id, bool* enabled) {
    if (enabled == nullptr) {
        return E_POINTER;
    }
    switch (id) {
    case kExposureValue:
    case kExposureSeconds:
        // The exposure value and seconds are locked while automatic exposure is on.
        return NotAutomatic(kExposureAuto, enabled);
    case kAutoMaxValue:
    case kAutoMaxSeconds:
        // The limit in either form is locked while the camera chooses the limit itself.
        return NotAutomatic(kAutoMaxAuto, enabled);
    default:
        *enabled = true;
        return S_OK;
    }
}

HRESULT exposure_item::GetRange(DataId id, RangeInfo* range) {
    if (range == nullptr) {
        return E_POINTER;
    }
    switch (id) {
    case kExposureValue:
        return ReadStandardRange(cameraControl_.Get(), CameraControl_Exposure, range);
    case kAutoReference:
        // The reference level is an integer record passed through as it is, with a step of 1.
        return driver_.Read<ControlRecord>(kControlAutoExposureReference,
                                           [range](const ControlRecord& record) {
                                               *range = {record.Minimum, record.Maximum, record.Default, 1};
                                           });
    case kAutoMaxValue:
        // The limit's range and value are converted from seconds to ten-thousandths, so the
        // integer and seconds forms describe the same record.
        return driver_.Read<AbsExposureRecord>(
            kControlExposureAutoMaxSeconds, [range](const AbsExposureRecord& record) {
                *range = {SecondsToTenThousandths(record.Minimum), SecondsToTenThousandths(record.Maximum),
                          SecondsToTenThousandths(record.Default), 1};
            });
    default:
        return E_NOTIMPL;
    }
}

HRESULT exposure_item::GetValue(DataId id, LONG* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    switch (id) {
    case kExposureValue:
        // The seconds ids have only absolute values and fall through to E_NOTIMPL here.
        return ReadStandardValue(cameraControl_.Get(), CameraControl_Exposure, value);
    case kAutoReference:
        return driver_.Read<ControlRecord>(kControlAutoExposureReference,
                                           [value](const ControlRecord& record) { *value = record.Value; });
    case kAutoMaxValue:
        return driver_.Read<AbsExposureRecord>(
            kControlExposureAutoMaxSeconds,
            [value](const AbsExposureRecord& record) { *value = SecondsToTenThousandths(record.Value); });
    default:
        return E_NOTIMPL;
    }
}

HRESULT exposure_item::SetValue(DataId id, LONG value) {
    switch (id) {
    case kExposureValue:
        return WriteStandardValue(cameraControl_.Get(), CameraControl_Exposure, value);
    case kAutoReference: {
        ControlRecord record{};
        record.Value = value;
        // Only Value and Flags are filled; the driver receives the zeroed remainder as it is.
        record.Flags = kManualSet;
        return driver_.Set(kControlAutoExposureReference, record);
    }
    case kAutoMaxValue: {
        AbsExposureRecord record{};
        // Converted back to seconds, the inverse of the reads above.
        record.Value = TenThousandthsToSeconds(value);
        record.Flags = kManualAbsoluteSet;
        return driver_.Set(kControlExposureAutoMaxSeconds, record);
    }
    default:
        return E_NOTIMPL;
    }
}

HRESULT exposure_item::GetAbsRange(DataId id, AbsRangeInfo* range) {
    if (range == nullptr) {
        return E_POINTER;
    }
    if (id != kExposureSeconds && id != kAutoMaxSeconds) {
        return E_NOTIMPL;
    }
    return driver_.Read<AbsExposureRecord>(SecondsRecordOf(id), [range](const AbsExposureRecord& record) {
        *range = {record.Minimum, record.Maximum, record.Default};
    });
}

HRESULT exposure_item::GetAbsValue(DataId id, double* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    if (id != kExposureSeconds && id != kAutoMaxSeconds) {
        return E_NOTIMPL;
    }
    return driver_.Read<AbsExposureRecord>(
        SecondsRecordOf(id), [value](const AbsExposureRecord& record) { *value = record.Value; });
}

HRESULT exposure_item::SetAbsValue(DataId id, double value) {
    if (id != kExposureSeconds && id != kAutoMaxSeconds) {
        return E_NOTIMPL;
    }
    const auto seconds = ToSingle(value);
    // An empty result from ToSingle is refused before anything is sent to the driver.
    if (!seconds) {
        return E_INVALIDARG;
    }
    AbsExposureRecord record{};
    record.Value = *seconds;
    record.Flags = kManualAbsoluteSet;
    return driver_.Set(SecondsRecordOf(id), record);
}

HRESULT exposure_item::GetSwitch(DataId id, bool* on) {
    if (on == nullptr) {
        return E_POINTER;
    }
    // The limit switch is a control record whose Value is nonzero when on.
    if (id == kAutoMaxAuto) {
        return driver_.Read<ControlRecord>(kControlExposureAutoMaxAutomatic,
                                           [on](const ControlRecord& record) { *on = record.Value != 0; });
    }
    if (id != kExposureAuto) {
        return E_NOTIMPL;
    }
    // The switch is read from the same record that SetAutomaticExposure writes, so reads and
    // writes use one source.
    if (autoThroughRecord_) {
        return driver_.Read<AbsExposureRecord>(kControlShutterSeconds, [on](const AbsExposureRecord& record) {
            *on = (record.Flags & kAbsoluteFlagAutomatic) != 0;
        });
    }
    // Without a camera control this answers E_NOINTERFACE and calls nothing.
    long flags = 0;
    const HRESULT hr = ReadStandardValue(cameraControl_.Get(), CameraControl_Exposure, nullptr, &flags);
    if (SUCCEEDED(hr)) {
        *on = (flags & CameraControl_Flags_Auto) != 0;
    }
    return hr;
}

HRESULT exposure_item::SetSwitch(DataId id, bool on) {
    if (id == kAutoMaxAuto) {
        ControlRecord record{};
        record.Value = on ? 1 : 0;
        record.Flags = kManualSet;
        return driver_.Set(kControlExposureAutoMaxAutomatic, record);
    }
    if (id != kExposureAuto) {
        return E_NOTIMPL;
    }
    return SetAutomaticExposure(on);
}

// Writes only when the mode changes; a value regulated by the camera stays as it is.
HRESULT exposure_item::SetAutomaticExposure(bool on) {
    if (autoThroughRecord_) {
        // Read-modify-write: Get zero-fills and then loads the record, so Value and the other
        // fields go back as the driver gave them and only Flags changes.
        AbsExposureRecord record;
        const HRESULT hr = driver_.Get(kControlShutterSeconds, &record);
        // On no change, hr is the successful read, so the call succeeds without writing.
        if (FAILED(hr) || ((record.Flags & kAbsoluteFlagAutomatic) != 0) == on) {
            return hr;
        }
        // Switching off sets the in-use flag, so the value the camera reached becomes the manual
        // value.
        record.Flags = on ? kAbsoluteFlagAutomatic : kManualAbsoluteSet;
        return driver_.Set(kControlShutterSeconds, record);
    }
    if (!cameraControl_) {
        return E_NOINTERFACE;
    }
    const long mode = on ? CameraControl_Flags_Auto : CameraControl_Flags_Manual;
    long value = 0, flags = 0;
    const HRESULT hr = cameraControl_->Get(CameraControl_Exposure, &value, &flags);
    // The flags must equal the mode exactly; if any other bit is set, the write happens.
    if (FAILED(hr) || flags == mode) {
        return hr;
    }
    // The current value is written back with the new mode.
    return cameraControl_->Set(CameraControl_Exposure, value, mode);
}

HRESULT exposure_item::GetUnit(DataId id, BSTR* unit, LONG* scale) {
    if (unit == nullptr || scale == nullptr) {
        return E_POINTER;
    }
    // Every id gets "sec" as its unit; scale is written only for the seconds ids and is otherwise
    // left as the caller had it.
    const HRESULT hr = tarnbase::NewSystemString(u"sec", unit);
    if (SUCCEEDED(hr) && (id == kExposureSeconds || id == kAutoMaxSeconds)) {
        *scale = 2; // seconds
    }
    return hr;
}

VCDAdapterHelper::CVCDItemDataBase* CreateExposureItemData(IUnknown* deviceContext,
                                                           const tarnbase::ItemDescriptor& /*descriptor*/) {
    // A device without the shutter-seconds control gets no Exposure item at all.
    ComPtr<IKsPropertySet> filter = OpenDriverFilter(deviceContext, kControlShutterSeconds);
    if (!filter) {
        return nullptr;
    }
    // A failed allocation answers null, just as an unsupported device does.
    return new (std::nothrow) exposure_item(std::move(filter));
}

} // namespace VCDAdapter
