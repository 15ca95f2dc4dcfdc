// The Exposure item's data: the exposure as the standard camera-control value, the exposure
// time in seconds, automatic exposure, and the parameters of automatic exposure (reference
// level, upper limit of the exposure time, whether that limit is chosen automatically).
#pragma once

#include "core/tarnbase/item_descriptor.h"
#include "plugin/driver_properties.h"

namespace VCDAdapter {

using VCDAdapterHelper::DataId;

// Data ids of the Exposure item.
enum ExposureData : VCDAdapterHelper::DataId {
    kExposureValue = 0,   // camera control value (the driver's exposure key)
    kExposureSeconds = 1, // exposure time in seconds
    kExposureAuto = 2,    // automatic exposure on/off
    kAutoReference = 3,   // automatic exposure reference level
    kAutoMaxValue = 4,    // automatic exposure time limit, 100 us units
    kAutoMaxSeconds = 5,  // the same limit in seconds
    kAutoMaxAuto = 6,     // the limit chosen automatically
};

class exposure_item final : public VCDAdapterHelper::CVCDItemDataImpl<exposure_item> {
public:
    // Decides once, from what the device offers, which values are available.
    explicit exposure_item(ComPtr<IKsPropertySet> filter);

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
    // The record of the exposure time (200) or of its automatic limit (246).
    static ULONG SecondsRecordOf(DataId id);
    HRESULT SetAutomaticExposure(bool on);
    // "Not under automatic control" as the switch `switchId` says: true when the switch is not
    // offered or has nothing behind it to read; a failed read of it is answered.
    HRESULT NotAutomatic(DataId switchId, bool* enabled);

    DriverProperties driver_;
    ComPtr<IAMCameraControl> cameraControl_; // null when the filter has none
    // Decided at construction:
    bool autoThroughRecord_ = false; // the seconds record reports automatic capability
    bool autoSwitchAvailable_ = false;
    bool manualAvailable_ = false; // the camera control offers manual exposure
    bool autoLimitSwitchAvailable_ = false;
};

// The Exposure item's creation function: item data for a device of this driver that offers the
// exposure time in seconds, else null.
VCDAdapterHelper::CVCDItemDataBase* CreateExposureItemData(IUnknown* deviceContext,
                                                           const tarnbase::ItemDescriptor& descriptor);

} // namespace VCDAdapter
