/*
 * Implements CDShowExtCtrl over IKsPropertySet. The private Get and Set exchange one ControlRecord
 * in a given property set. The public calls pick the maker's control set, the standard camera
 * control set or the video processing set, then copy the fields out. Absolute exposure uses its
 * own float record under id 200 in the maker's set. HasExtendedFeatures reads the driver
 * information record apart from any wrapper.
 */
#include "proppages/dshow_ext_ctrl.h"

#include <cstring>

#include "include/zeldcam/identifiers.h"

using zeldcam::ids::PROPSETID_ORVEX_CONTROL;
using zeldcam::ids::PROPSETID_ORVEX_INFO;

namespace {

constexpr ULONG kAbsoluteExposureId = 200;
constexpr ULONG kExposureId = 4;
constexpr ULONG kDriverInformationId = 102;
constexpr ULONG kDriverInformationBytes = 296;
constexpr size_t kExtendedFeaturesOffset = 28;

} // namespace

HRESULT CDShowExtCtrl::Get(const GUID& set, ULONG id, ControlRecord& record) {
    // The record is cleared first, so every field the driver leaves alone reads 0 in the caller's
    // copy.
    record = {};
    // A zeroed record also goes as the instance data. The returned byte count is not used.
    ControlRecord instance{};
    ULONG returned = 0;
    return properties_->Get(set, id, &instance, sizeof instance, &record, sizeof record, &returned);
}

HRESULT CDShowExtCtrl::Set(const GUID& set, ULONG id, LONG value, ULONG flags) {
    // Fields other than Value and Flags go to the driver as 0.
    ControlRecord record{};
    ControlRecord instance{};
    record.Value = value;
    record.Flags = flags;
    return properties_->Set(set, id, &instance, sizeof instance, &record, sizeof record);
}

HRESULT CDShowExtCtrl::GetValue(ULONG id, LONG* value) {
    ControlRecord record;
    // The value is copied out even when the call fails; only the returned HRESULT tells the cases
    // apart.
    const HRESULT result = Get(PROPSETID_ORVEX_CONTROL, id, record);
    *value = record.Value;
    return result;
}

HRESULT CDShowExtCtrl::GetValueEx(ULONG id, LONG* value, ULONG* flags, ULONG* capabilities) {
    ControlRecord record;
    const HRESULT result = Get(PROPSETID_ORVEX_CONTROL, id, record);
    *value = record.Value;
    *flags = record.Flags;
    *capabilities = record.Capabilities;
    return result;
}

HRESULT CDShowExtCtrl::GetRange(ULONG id, LONG* value, LONG* minimum, LONG* maximum) {
    ControlRecord record;
    const HRESULT result = Get(PROPSETID_ORVEX_CONTROL, id, record);
    *value = record.Value;
    *minimum = record.Minimum;
    *maximum = record.Maximum;
    return result;
}

HRESULT CDShowExtCtrl::SetValue(ULONG id, LONG value, ULONG flags) {
    return Set(PROPSETID_ORVEX_CONTROL, id, value, flags);
}

HRESULT CDShowExtCtrl::GetExposure(LONG* value, ULONG* flags) {
    ControlRecord record;
    // Exposure here is id 4 of the standard camera control set, not of the maker's set.
    const HRESULT result = Get(PROPSETID_VIDCAP_CAMERACONTROL, kExposureId, record);
    *value = record.Value;
    *flags = record.Flags;
    return result;
}

HRESULT CDShowExtCtrl::SetExposure(LONG value, ULONG flags) {
    return Set(PROPSETID_VIDCAP_CAMERACONTROL, kExposureId, value, flags);
}

HRESULT CDShowExtCtrl::GetVideoProcAmp(ULONG id, LONG* value) {
    ControlRecord record;
    const HRESULT result = Get(PROPSETID_VIDCAP_VIDEOPROCAMP, id, record);
    *value = record.Value;
    return result;
}

HRESULT CDShowExtCtrl::SetVideoProcAmp(ULONG id, LONG value, ULONG flags) {
    return Set(PROPSETID_VIDCAP_VIDEOPROCAMP, id, value, flags);
}

HRESULT CDShowExtCtrl::GetAbsExposure(AbsExposureRecord* record) {
    *record = {};
    AbsExposureRecord instance{};
    ULONG returned = 0;
    return properties_->Get(PROPSETID_ORVEX_CONTROL, kAbsoluteExposureId, &instance, sizeof instance, record,
                            sizeof *record, &returned);
}

HRESULT CDShowExtCtrl::SetAbsExposure(float seconds, ULONG flags) {
    AbsExposureRecord record{};
    AbsExposureRecord instance{};
    record.Value = seconds;
    record.Flags = flags;
    return properties_->Set(PROPSETID_ORVEX_CONTROL, kAbsoluteExposureId, &instance, sizeof instance, &record,
                            sizeof record);
}

bool CDShowExtCtrl::IsAbsExposureSupported() {
    // support starts at 0, so the feature counts as unsupported unless the query writes non-zero
    // bits.
    ULONG support = 0;
    properties_->QuerySupported(PROPSETID_ORVEX_CONTROL, kAbsoluteExposureId, &support);
    return support != 0;
}

bool HasExtendedFeatures(IKsPropertySet* properties) {
    ULONG support = 0;
    properties->QuerySupported(PROPSETID_ORVEX_INFO, kDriverInformationId, &support);
    // The whole 296-byte record is read; a failed read means no extended features.
    unsigned char data[kDriverInformationBytes] = {};
    unsigned char instance[kDriverInformationBytes] = {};
    ULONG returned = 0;
    if (FAILED(properties->Get(PROPSETID_ORVEX_INFO, kDriverInformationId, instance, sizeof instance, data,
                               sizeof data, &returned)))
        return false;
    uint32_t extended = 0;
    // memcpy reads the 32-bit word at byte 28 without assuming alignment. Only exactly 1 gives
    // true.
    std::memcpy(&extended, data + kExtendedFeaturesOffset, sizeof extended);
    return extended == 1;
}
