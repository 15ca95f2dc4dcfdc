/*
 * Turns a client's property calls into device property requests for one stream-class device and
 * maps each NT status to an HRESULT. Set, Get and the typed faces' calls all pass through Request.
 * Request lays out the KSPROPERTY and instance data as one input, sends it through the host, and
 * records the status and byte count that LastStatus and LastBytesReturned report. QuerySupported
 * and the range half of TypedRange use the host's own calls and leave those records alone.
 */
#include "platform/streamclass/capture_filter.h"

#include <cstring>
#include <vector>

namespace streamclass {

// Any status NT_SUCCESS accepts, informational ones included, becomes S_OK. The named failures get
// the HRESULTs clients test for, and any other status is wrapped whole.
HRESULT HresultFromStatus(NTSTATUS status) {
    if (NT_SUCCESS(status))
        return S_OK;
    switch (status) {
    case STATUS_BUFFER_OVERFLOW:
        return HRESULT_MORE_DATA;
    case STATUS_BUFFER_TOO_SMALL:
        return HRESULT_INSUFFICIENT_BUFFER;
    case STATUS_NOT_FOUND:
        return E_PROP_ID_UNSUPPORTED;
    case STATUS_NOT_SUPPORTED:
    case STATUS_NOT_IMPLEMENTED:
        return HRESULT_NOT_SUPPORTED;
    case STATUS_INVALID_PARAMETER:
        return E_INVALIDARG;
    default:
        return MakeHresult(0x10000000u | ULONG(status)); // an NT status carried as an HRESULT
    }
}

CaptureFilter* CaptureFilter::Create(StreamClassHost& host, StreamClassHost::Device& device) {
    return new CaptureFilter(host, device);
}

CaptureFilter::CaptureFilter(StreamClassHost& host, StreamClassHost::Device& device)
    : host_(host), device_(device), cameraControl_(*this, PROPSETID_VIDCAP_CAMERACONTROL),
      videoProcAmp_(*this, PROPSETID_VIDCAP_VIDEOPROCAMP) {}

// IUnknown answers with the IKsPropertySet face, and the typed faces forward QueryInterface here,
// so IUnknown from any face is the same pointer. An unknown IID yields null.
void* CaptureFilter::FindFace(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IKsPropertySet)
        return static_cast<IKsPropertySet*>(this);
    if (iid == IID_IAMCameraControl)
        return static_cast<IAMCameraControl*>(&cameraControl_);
    if (iid == IID_IAMVideoProcAmp)
        return static_cast<IAMVideoProcAmp*>(&videoProcAmp_);
    return nullptr;
}

HRESULT CaptureFilter::Request(ULONG flags, REFGUID set, ULONG id, const void* instance, ULONG instanceBytes,
                               void* data, ULONG dataBytes, ULONG* returned) {
    // This is checked before anything is sent, so a bad pointer leaves the recorded status and
    // count as they were. A zero count with a null pointer passes.
    if ((instanceBytes && !instance) || (dataBytes && !data))
        return E_POINTER;
    // The request's input: the KSPROPERTY, then the instance data.
    std::vector<uint8_t> input(sizeof(KSPROPERTY) + size_t(instanceBytes));
    const KSPROPERTY property{set, id, flags};
    std::memcpy(input.data(), &property, sizeof(property));
    if (instanceBytes)
        std::memcpy(input.data() + sizeof(property), instance, instanceBytes);
    // The count is passed back even on failure, so a buffer-too-small answer can still carry
    // whatever size the host reported.
    ULONG bytes = 0;
    const NTSTATUS status = host_.DeviceProperty(device_, input.data(), ULONG(input.size()), data, dataBytes, &bytes);
    lastStatus_ = status;
    lastReturned_ = bytes;
    if (returned)
        *returned = bytes;
    return HresultFromStatus(status);
}

HRESULT CaptureFilter::Set(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes) {
    return Request(KSPROPERTY_TYPE_SET, set, id, instance, instanceBytes, data, dataBytes, nullptr);
}

HRESULT CaptureFilter::Get(REFGUID set, ULONG id, void* instance, ULONG instanceBytes, void* data, ULONG dataBytes,
                           ULONG* returned) {
    if (!returned)
        return E_POINTER;
    return Request(KSPROPERTY_TYPE_GET, set, id, instance, instanceBytes, data, dataBytes, returned);
}

HRESULT CaptureFilter::QuerySupported(REFGUID set, ULONG id, ULONG* support) {
    if (!support)
        return E_POINTER;
    const NTSTATUS status = host_.PropertySupport(device_, set, id, support);
    return status == STATUS_NOT_FOUND ? E_PROP_ID_UNSUPPORTED : HresultFromStatus(status);
}

namespace {

// The typed items take the whole record as their property too: the KSPROPERTY, then the rest of
// the record as instance data.
constexpr ULONG kTypedInstanceBytes = sizeof(KSPROPERTY_VIDEOPROCAMP_S) - sizeof(KSPROPERTY);

// Instance data runs from Value to the record's end. A typed item's input is therefore the whole
// record, sizeof(KSPROPERTY_VIDEOPROCAMP_S) bytes, with the KSPROPERTY built from set and id.
const void* TypedInstance(const KSPROPERTY_VIDEOPROCAMP_S& record) {
    return &record.Value;
}

} // namespace

HRESULT CaptureFilter::TypedGet(const GUID& set, long property, long* value, long* flags) {
    if (!value || !flags)
        return E_POINTER;
    KSPROPERTY_VIDEOPROCAMP_S record{};
    ULONG returned = 0;
    // The record is both the instance source and the output buffer. Request copies the instance
    // into its input before the host call, so what the driver writes back cannot change the
    // request.
    const HRESULT result = Request(KSPROPERTY_TYPE_GET, set, ULONG(property), TypedInstance(record), kTypedInstanceBytes, &record,
                                   sizeof(record), &returned);
    // Outputs are written only on success; a failed get leaves them untouched.
    if (SUCCEEDED(result)) {
        *value = record.Value;
        *flags = long(record.Flags);
    }
    return result;
}

HRESULT CaptureFilter::TypedSet(const GUID& set, long property, long value, long flags) {
    KSPROPERTY_VIDEOPROCAMP_S record{};
    // Value and flags travel in the instance copy and in the data buffer alike; Capabilities stays
    // zero.
    record.Value = LONG(value);
    record.Flags = ULONG(flags);
    return Request(KSPROPERTY_TYPE_SET, set, ULONG(property), TypedInstance(record), kTypedInstanceBytes, &record,
                   sizeof(record), nullptr);
}

HRESULT CaptureFilter::TypedRange(const GUID& set, long property, long* minimum, long* maximum, long* steppingDelta,
                                  long* defaultValue, long* capsFlags) {
    if (!minimum || !maximum || !steppingDelta || !defaultValue || !capsFlags)
        return E_POINTER;
    KSPROPERTY_STEPPING_LONG range{};
    LONG defaultLong = 0;
    // A range failure returns before the get. Outputs are written only after both the range and
    // the get succeed.
    const NTSTATUS status = host_.PropertyRange(device_, set, ULONG(property), &range, &defaultLong);
    if (!NT_SUCCESS(status))
        return HresultFromStatus(status);
    // The capabilities come with a get of the item.
    KSPROPERTY_VIDEOPROCAMP_S record{};
    ULONG returned = 0;
    const HRESULT result = Request(KSPROPERTY_TYPE_GET, set, ULONG(property), TypedInstance(record), kTypedInstanceBytes, &record,
                                   sizeof(record), &returned);
    if (FAILED(result))
        return result;
    *minimum = range.Bounds.SignedMinimum;
    *maximum = range.Bounds.SignedMaximum;
    *steppingDelta = long(range.SteppingDelta);
    *defaultValue = defaultLong;
    *capsFlags = long(record.Capabilities);
    return S_OK;
}

} // namespace streamclass
