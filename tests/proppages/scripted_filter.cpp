/*
 * Answers property requests from a map and flags that a test fills in. Set and Get over
 * IKsPropertySet look a record up by set GUID and id; the absolute exposure and the driver
 * information record are handled by their own checks before the map. The typed camera-control and
 * video-proc-amp faces share the filter's records, reference count and interface lookup. Their Set
 * goes through the filter's Set, so it is logged, while their Get and GetRange read the map
 * directly.
 */
#include "tests/proppages/scripted_filter.h"

#include <cstring>

#include "include/zeldcam/identifiers.h"

namespace pages_test {

using zeldcam::ids::PROPSETID_ORVEX_CONTROL;
using zeldcam::ids::PROPSETID_ORVEX_INFO;

namespace {
constexpr ULONG kAbsoluteExposureId = 200;
constexpr ULONG kInformationId = 102;
constexpr ULONG kInformationBytes = 296;
} // namespace

// Orders keys by the GUID's raw bytes, then by id, which gives the map the strict ordering it
// needs; the order means nothing beyond that.
bool PropertyKey::operator<(const PropertyKey& other) const {
    if (const int order = std::memcmp(&set, &other.set, sizeof set); order != 0)
        return order < 0;
    return id < other.id;
}

// Each typed face keeps a reference to this filter and to one standard set's GUID, so its calls
// land in the same records map.
ScriptedFilter::ScriptedFilter()
    : camera_(*this, PROPSETID_VIDCAP_CAMERACONTROL), video_(*this, PROPSETID_VIDCAP_VIDEOPROCAMP) {}

void* ScriptedFilter::FindFace(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IKsPropertySet)
        return static_cast<IKsPropertySet*>(this);
    if (iid == IID_IAMCameraControl)
        return static_cast<IAMCameraControl*>(&camera_);
    if (iid == IID_IAMVideoProcAmp)
        return static_cast<IAMVideoProcAmp*>(&video_);
    return nullptr;
}

std::vector<SetCall> ScriptedFilter::SetsOf(const GUID& set, ULONG id) const {
    std::vector<SetCall> found;
    for (const SetCall& call : sets)
        if (call.set == set && call.id == id)
            found.push_back(call);
    return found;
}

HRESULT ScriptedFilter::Set(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG dataBytes) {
    // The absolute exposure is kept apart from the map: it answers only while absoluteExposure is
    // set, and its log entry carries the seconds with value 0.
    if (set == PROPSETID_ORVEX_CONTROL && id == kAbsoluteExposureId) {
        if (!absoluteExposure || dataBytes < sizeof(AbsExposureRecord))
            return E_PROP_ID_UNSUPPORTED;
        const auto* in = static_cast<const AbsExposureRecord*>(data);
        sets.push_back({set, id, 0, in->Flags, in->Value});
        exposure.Value = in->Value;
        exposure.Flags = in->Flags;
        return S_OK;
    }
    // A refused set is not logged, and a set never adds a key: only the Value and Flags of an
    // existing record change, and its range, default and capabilities are left as they were.
    auto found = records.find({set, id});
    if (found == records.end() || dataBytes < sizeof(ControlRecord))
        return E_PROP_ID_UNSUPPORTED;
    const auto* in = static_cast<const ControlRecord*>(data);
    sets.push_back({set, id, in->Value, in->Flags, 0});
    found->second.Value = in->Value;
    found->second.Flags = in->Flags;
    return S_OK;
}

HRESULT ScriptedFilter::Get(REFGUID set, ULONG id, void*, ULONG, void* data, ULONG dataBytes,
                            ULONG* returned) {
    if (set == PROPSETID_ORVEX_INFO && id == kInformationId) {
        if (!information || dataBytes < kInformationBytes)
            return E_PROP_ID_UNSUPPORTED;
        // Only the extended-features word is written, at byte 28; the rest of the caller's buffer
        // stays as it was.
        std::memcpy(static_cast<unsigned char*>(data) + 28, &extendedFeatures, sizeof extendedFeatures);
        *returned = kInformationBytes;
        return S_OK;
    }
    if (set == PROPSETID_ORVEX_CONTROL && id == kAbsoluteExposureId) {
        if (!absoluteExposure || dataBytes < sizeof(AbsExposureRecord))
            return E_PROP_ID_UNSUPPORTED;
        std::memcpy(data, &exposure, sizeof exposure);
        *returned = sizeof exposure;
        return S_OK;
    }
    auto found = records.find({set, id});
    if (found == records.end() || dataBytes < sizeof(ControlRecord))
        return E_PROP_ID_UNSUPPORTED;
    std::memcpy(data, &found->second, sizeof(ControlRecord));
    *returned = sizeof(ControlRecord);
    return S_OK;
}

// Reports get and set support together, or neither.
HRESULT ScriptedFilter::QuerySupported(REFGUID set, ULONG id, ULONG* support) {
    const bool present = (set == PROPSETID_ORVEX_INFO && id == kInformationId && information) ||
                         (set == PROPSETID_ORVEX_CONTROL && id == kAbsoluteExposureId && absoluteExposure) ||
                         records.count({set, id}) != 0;
    *support = present ? KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET : 0;
    return present ? S_OK : E_PROP_ID_UNSUPPORTED;
}

template <class Face>
HRESULT ScriptedFilter::Typed<Face>::GetRange(long property, long* minimum, long* maximum, long* step,
                                              long* defaultValue, long* caps) {
    // The step is always 1; the rest of the range comes from the record.
    auto found = filter_.records.find({set_, ULONG(property)});
    if (found == filter_.records.end())
        return E_PROP_ID_UNSUPPORTED;
    *minimum = found->second.Minimum;
    *maximum = found->second.Maximum;
    *step = 1;
    *defaultValue = found->second.Default;
    *caps = long(found->second.Capabilities);
    return S_OK;
}

template <class Face> HRESULT ScriptedFilter::Typed<Face>::Set(long property, long value, long flags) {
    ControlRecord record{};
    record.Value = LONG(value);
    record.Flags = ULONG(flags);
    // Goes through the filter's Set, so the call is logged and, as there, fails for a property
    // with no record.
    return filter_.Set(set_, ULONG(property), nullptr, 0, &record, sizeof record);
}

template <class Face> HRESULT ScriptedFilter::Typed<Face>::Get(long property, long* value, long* flags) {
    // Reads the map directly, not through the filter's Get.
    auto found = filter_.records.find({set_, ULONG(property)});
    if (found == filter_.records.end())
        return E_PROP_ID_UNSUPPORTED;
    *value = found->second.Value;
    *flags = long(found->second.Flags);
    return S_OK;
}

} // namespace pages_test
