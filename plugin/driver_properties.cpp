/*
 * Finds the capture filter behind a host device and checks that this driver runs it before an item
 * is created for it. FilterOfDevice asks the host context for its device-context interface, then
 * asks that for the device's IKsPropertySet. IsThisDriver reads the descriptor set's driver
 * record. OpenDriverFilter chains the two with a support check for the item's control. Every later
 * get or set of an item goes through DriverProperties::Supports and Exchange on the same filter.
 */
#include "plugin/driver_properties.h"

#include <cstring>

#include "include/zeldcam/property_ids.h"
#include "platform/mirolib/host_services.h"

namespace VCDAdapter {
namespace {

using zeldcam::ids::PROPSETID_ORVEX_CONTROL;
using zeldcam::ids::PROPSETID_ORVEX_DESCRIPTOR;

// The driver record's size; its first field is 0 for this driver.
constexpr ULONG kDriverRecordBytes = 144;

ComPtr<IKsPropertySet> FilterOfDevice(IUnknown* deviceContext) {
    if (deviceContext == nullptr) {
        return {};
    }
    ComPtr<Mirolib::IDeviceContext> context;
    if (FAILED(deviceContext->QueryInterface(Mirolib::IID_DeviceContext,
                                             reinterpret_cast<void**>(context.Out()))) ||
        !context) {
        // A QueryInterface that succeeds but still leaves the pointer null is also treated as a
        // failure.
        return {};
    }
    ComPtr<IKsPropertySet> filter;
    if (FAILED(context->GetDeviceInterface(IID_IKsPropertySet, reinterpret_cast<void**>(filter.Out())))) {
        return {};
    }
    return filter;
}

bool IsThisDriver(const DriverProperties& driver) {
    if (!driver.Supports(PROPSETID_ORVEX_DESCRIPTOR, zeldcam::ids::kDescriptorDriver)) {
        return false;
    }
    // These are two separate zeroed buffers: here the instance data sent and the record received
    // are different bytes, unlike in Exchange.
    alignas(8) UCHAR instance[kDriverRecordBytes] = {};
    alignas(8) UCHAR record[kDriverRecordBytes] = {};
    ULONG returned = 0;
    if (FAILED(driver.Filter()->Get(PROPSETID_ORVEX_DESCRIPTOR, zeldcam::ids::kDescriptorDriver, instance,
                                    kDriverRecordBytes, record, kDriverRecordBytes, &returned))) {
        return false;
    }
    ULONG firstField = 0;
    // The field is copied out rather than cast, so the byte array is never read through a ULONG
    // pointer.
    std::memcpy(&firstField, record, sizeof(firstField));
    return firstField == 0;
}

} // namespace

bool DriverProperties::Supports(const GUID& set, ULONG id) const {
    DWORD support = 0;
    // A control that answers only gets, or only sets, counts as supported.
    return SUCCEEDED(filter_->QuerySupported(set, id, &support)) &&
           (support & (KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET)) != 0;
}

HRESULT DriverProperties::Exchange(Direction direction, ULONG id, void* record, ULONG bytes) const {
    // The record is its own instance data: the driver reads the request from the same bytes.
    if (direction == kSet) {
        return filter_->Set(PROPSETID_ORVEX_CONTROL, id, record, bytes, record, bytes);
    }
    ULONG returned = 0;
    return filter_->Get(PROPSETID_ORVEX_CONTROL, id, record, bytes, record, bytes, &returned);
}

ComPtr<IKsPropertySet> OpenDriverFilter(IUnknown* deviceContext, ULONG featureId) {
    ComPtr<IKsPropertySet> filter = FilterOfDevice(deviceContext);
    if (!filter) {
        return {};
    }
    const DriverProperties driver(filter);
    if (!IsThisDriver(driver) || !driver.Supports(PROPSETID_ORVEX_CONTROL, featureId)) {
        return {};
    }
    return filter;
}

} // namespace VCDAdapter
