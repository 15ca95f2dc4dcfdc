// How the items reach the camera: the capture filter's IKsPropertySet for the driver's own
// property sets. Every record goes out as both instance data and property data, zero-filled
// before a get, so the driver sees exactly what an application would send.
#pragma once

#include <type_traits>

#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_records.h"
#include "platform/com/com_ptr.h"
#include "platform/streamclass/filter_interfaces.h"

namespace VCDAdapter {

class DriverProperties {
public:
    explicit DriverProperties(ComPtr<IKsPropertySet> filter) : filter_(std::move(filter)) {}

    // Whether the driver answers `id` of `set` for gets or sets.
    bool Supports(const GUID& set, ULONG id) const;

    // One record of the driver's control set. A failed get leaves *record zeroed.
    template <class Record> HRESULT Get(ULONG id, Record* record) const {
        static_assert(std::is_trivially_copyable_v<Record>);
        *record = Record{};
        return Exchange(kGet, id, record, sizeof(Record));
    }
    // Gets the record and, on success, hands it to `use` (which fills the caller's out values).
    template <class Record, class Use> HRESULT Read(ULONG id, Use&& use) const {
        Record record;
        const HRESULT hr = Get(id, &record);
        if (SUCCEEDED(hr)) {
            use(static_cast<const Record&>(record));
        }
        return hr;
    }
    template <class Record> HRESULT Set(ULONG id, Record record) const {
        static_assert(std::is_trivially_copyable_v<Record>);
        return Exchange(kSet, id, &record, sizeof(Record));
    }

    IKsPropertySet* Filter() const { return filter_.Get(); }
    // The filter's standard interface `iid` (IAMCameraControl, IAMVideoProcAmp), if it has one.
    template <class Face> ComPtr<Face> Standard(REFIID iid) const { return filter_.As<Face>(iid); }

private:
    enum Direction { kGet, kSet };
    HRESULT Exchange(Direction direction, ULONG id, void* record, ULONG bytes) const;

    ComPtr<IKsPropertySet> filter_;
};

// The capture filter of the host's device, if the device is driven by this driver and offers
// the control `featureId` of its control set; null otherwise (the device gets no such item).
ComPtr<IKsPropertySet> OpenDriverFilter(IUnknown* deviceContext, ULONG featureId);

} // namespace VCDAdapter
