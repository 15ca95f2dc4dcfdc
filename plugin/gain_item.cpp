/*
 * Serves the Gain item's values: the raw gain through the filter's IAMVideoProcAmp, and the gain
 * in decibels and the automatic switch through one control record of the driver. That record is
 * kept in integer units and converted with HundredthsToDecibels and DecibelsToHundredths. The
 * constructor decides once whether the switch and the raw value are offered; every value get and
 * set reads or writes the device again. The switch lives in the record's Flags, so switching it
 * rewrites the same record that carries the decibel value.
 */
#include "plugin/gain_item.h"

#include <new>

#include "core/tarnbase/object_helpers.h"
#include "include/zeldcam/property_ids.h"
#include "plugin/standard_control.h"
#include "plugin/unit_conversions.h"

namespace VCDAdapter {

using namespace zeldcam::ids;
using VCDAdapterHelper::AbsRangeInfo;
using VCDAdapterHelper::RangeInfo;

CUVCGain::CUVCGain(ComPtr<IKsPropertySet> filter)
    : driver_(std::move(filter)), videoProcAmp_(driver_.Standard<IAMVideoProcAmp>(IID_IAMVideoProcAmp)) {
    ControlRecord decibels;
    // Get zero-fills the record, so a failed read cannot leave stale capability bits; both a
    // successful read and the automatic capability are needed.
    autoAvailable_ = SUCCEEDED(driver_.Get(kControlGainHundredthsDb, &decibels)) &&
                     (decibels.Capabilities & kCapabilityAutomatic) != 0;
    long caps = 0;
    rawAvailable_ = SUCCEEDED(ReadStandardRange(videoProcAmp_.Get(), VideoProcAmp_Gain, nullptr, &caps)) &&
                    (caps & VideoProcAmp_Flags_Manual) != 0;
}

bool CUVCGain::IsAvailable(DataId id) {
    switch (id) {
    case kGainValue:
        return rawAvailable_;
    case kGainDecibels:
        // Always available, because creation required the driver to support the decibel control.
        return true;
    case kGainAuto:
        return autoAvailable_;
    default:
        return false;
    }
}

HRESULT CUVCGain::IsEnabled(DataId id, bool* enabled) {
    if (enabled == nullptr) {
        return E_POINTER;
    }
    const bool governed = id == kGainValue || id == kGainDecibels;
    // Without the switch, and for any id other than the two gain values, nothing is read and the
    // value stays enabled.
    if (!governed || !autoAvailable_) {
        *enabled = true;
        return S_OK;
    }
    bool on = false;
    // If reading the switch fails, the failure is answered and *enabled is left as it was.
    const HRESULT hr = GetSwitch(kGainAuto, &on);
    if (SUCCEEDED(hr)) {
        *enabled = !on;
    }
    return hr;
}

HRESULT CUVCGain::GetRange(DataId id, RangeInfo* range) {
    if (range == nullptr) {
        return E_POINTER;
    }
    // Only the raw value has an integer range; GetAbsRange serves the decibel form.
    return id == kGainValue ? ReadStandardRange(videoProcAmp_.Get(), VideoProcAmp_Gain, range) : E_NOTIMPL;
}

HRESULT CUVCGain::GetValue(DataId id, LONG* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    return id == kGainValue ? ReadStandardValue(videoProcAmp_.Get(), VideoProcAmp_Gain, value) : E_NOTIMPL;
}

HRESULT CUVCGain::SetValue(DataId id, LONG value) {
    return id == kGainValue ? WriteStandardValue(videoProcAmp_.Get(), VideoProcAmp_Gain, value) : E_NOTIMPL;
}

HRESULT CUVCGain::GetAbsRange(DataId id, AbsRangeInfo* range) {
    if (range == nullptr) {
        return E_POINTER;
    }
    if (id != kGainDecibels) {
        return E_NOTIMPL;
    }
    return driver_.Read<ControlRecord>(kControlGainHundredthsDb, [range](const ControlRecord& record) {
        *range = {HundredthsToDecibels(record.Minimum), HundredthsToDecibels(record.Maximum),
                  HundredthsToDecibels(record.Default)};
    });
}

HRESULT CUVCGain::GetAbsValue(DataId id, double* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    if (id != kGainDecibels) {
        return E_NOTIMPL;
    }
    return driver_.Read<ControlRecord>(kControlGainHundredthsDb, [value](const ControlRecord& record) {
        *value = HundredthsToDecibels(record.Value);
    });
}

HRESULT CUVCGain::SetAbsValue(DataId id, double value) {
    if (id != kGainDecibels) {
        return E_NOTIMPL;
    }
    // An empty result is refused with E_INVALIDARG before anything is sent.
    const auto hundredths = DecibelsToHundredths(value);
    if (!hundredths) {
        return E_INVALIDARG;
    }
    ControlRecord record{};
    record.Value = *hundredths;
    // The value is sent with the manual flag and no automatic flag, the same Flags that SetSwitch
    // writes to turn automatic gain off.
    record.Flags = kControlFlagManual;
    return driver_.Set(kControlGainHundredthsDb, record);
}

HRESULT CUVCGain::GetSwitch(DataId id, bool* on) {
    if (on == nullptr) {
        return E_POINTER;
    }
    if (id != kGainAuto) {
        return E_NOTIMPL;
    }
    return driver_.Read<ControlRecord>(kControlGainHundredthsDb, [on](const ControlRecord& record) {
        *on = (record.Flags & kControlFlagAutomatic) != 0;
    });
}

// Writes only when the mode changes, with the rest of the record as the driver gave it.
HRESULT CUVCGain::SetSwitch(DataId id, bool on) {
    if (id != kGainAuto) {
        return E_NOTIMPL;
    }
    ControlRecord record;
    // Get zero-fills and then loads the record, so Value, range and capabilities go back unchanged
    // and only Flags is replaced.
    const HRESULT hr = driver_.Get(kControlGainHundredthsDb, &record);
    // If the record is already in the requested mode, the successful read's hr is answered without
    // a write.
    if (FAILED(hr) || ((record.Flags & kControlFlagAutomatic) != 0) == on) {
        return hr;
    }
    record.Flags = on ? kControlFlagAutomatic : kControlFlagManual;
    return driver_.Set(kControlGainHundredthsDb, record);
}

HRESULT CUVCGain::GetUnit(DataId id, BSTR* unit, LONG* scale) {
    if (unit == nullptr || scale == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = tarnbase::NewSystemString(u"dB", unit);
    // Every id gets "dB" as its unit; scale is written only for the decibel id.
    if (SUCCEEDED(hr) && id == kGainDecibels) {
        *scale = 1; // decibels
    }
    return hr;
}

VCDAdapterHelper::CVCDItemDataBase* CreateGainItemData(IUnknown* deviceContext,
                                                       const tarnbase::ItemDescriptor& /*descriptor*/) {
    // A device without the decibel control gets no Gain item.
    ComPtr<IKsPropertySet> filter = OpenDriverFilter(deviceContext, kControlGainHundredthsDb);
    if (!filter) {
        return nullptr;
    }
    // A failed allocation answers null, just as an unsupported device does.
    return new (std::nothrow) CUVCGain(std::move(filter));
}

} // namespace VCDAdapter
