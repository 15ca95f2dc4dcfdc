// The Gain item's data: the camera's raw gain as the standard video value, the gain in
// decibels, and automatic gain.
#pragma once

#include "core/tarnbase/item_descriptor.h"
#include "plugin/driver_properties.h"

namespace VCDAdapter {

using VCDAdapterHelper::DataId;

// Data ids of the Gain item.
enum GainData : VCDAdapterHelper::DataId {
    kGainValue = 0,    // raw gain value
    kGainDecibels = 1, // gain in dB
    kGainAuto = 2,     // automatic gain on/off
};

class CUVCGain final : public VCDAdapterHelper::CVCDItemDataImpl<CUVCGain> {
public:
    // Decides once, from what the device offers, which values are available.
    explicit CUVCGain(ComPtr<IKsPropertySet> filter);

    bool IsAvailable(DataId id) override;
    HRESULT IsEnabled(DataId id, bool* enabled) override;
    HRESULT GetRange(DataId id, VCDAdapterHelper::RangeInfo* range) override;
    HRESULT GetValue(DataId id, LONG* value) override;
    HRESULT SetValue(DataId id, LONG value) override;
    HRESULT GetAbsRange(DataId id, VCDAdapterHelper::AbsRangeInfo* range) override;
    HRESULT GetAbsValue(DataId id, double* value) override;
    HRESULT SetAbsValue(DataId id, double value) override;
    HRESULT GetSwitch(DataId id, bool* on) override;
    HRESULT SetSwitch(DataId id, bool on) override;
    HRESULT GetUnit(DataId id, BSTR* unit, LONG* scale) override;

private:
    DriverProperties driver_;
    ComPtr<IAMVideoProcAmp> videoProcAmp_; // null when the filter has none
    // Decided at construction:
    bool autoAvailable_ = false; // the decibel record reports automatic capability
    bool rawAvailable_ = false;  // the video control offers manual gain
};

// The Gain item's creation function: item data for a device of this driver that offers the gain
// in decibels, else null.
VCDAdapterHelper::CVCDItemDataBase* CreateGainItemData(IUnknown* deviceContext,
                                                       const tarnbase::ItemDescriptor& descriptor);

} // namespace VCDAdapter
