/*
 * Names each camera control and says how it reaches the driver. A fixed table gives every control
 * a name, a type, a transport road, a property set and an id. CameraControls holds a reference to
 * one capture filter. Get finds a control's entry, checks that the filter supports it, then reads
 * it along its road into a ControlInfo. Change first reads the current state through Get, then
 * validates the value and mode against that state, and only then writes along the same road. List
 * and Names walk the table in order, so both follow its order.
 */
#include "client/src/camera_controls.h"

#include "client/src/hresult_text.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_ids.h"
#include "include/zeldcam/property_records.h"

namespace zeldcam::stack {
namespace {

using namespace zeldcam::ids;

// How a control reaches the driver.
enum class Road {
    // The filter's IAMVideoProcAmp interface is queried for each read or write and released right
    // after.
    VideoProcAmp,  // IAMVideoProcAmp
    CameraControl, // IAMCameraControl
    // Record sends Value and Flags, zero-filling every other field of the record.
    Record,        // a 48-byte ControlRecord of a maker's set
    // Values are shown divided by 100 and sent multiplied by 100. For example, 12.5 dB travels as
    // 1250.
    Hundredths,    // a ControlRecord in hundredths (gain in dB)
    Absolute,      // a 56-byte absolute record, times `scale` for display
    Word,          // a 32-bit word of the debug set
    // TriggerOn, TriggerMode and TriggerPolarity share the kControlTrigger record, and each one
    // changes only its own part.
    TriggerOn,     // the trigger record's on/off
    TriggerMode,   // the trigger record's mode
    TriggerPolarity,
    Press, // a button: a set with Value 1
};

// One table entry describes one control. Find returns the first entry whose name matches, so names
// must be unique.
struct Spec {
    const char* name;
    ControlType type;
    Road road;
    const GUID* set;
    ULONG id;
    const char* unit = "";
    // Only Road::Hundredths applies a scale when reading; Absolute records are read as they stand.
    double scale = 1;
    // Only the white balance one-push button sets this (to kControlFlagManual); every other button
    // sends Flags 0.
    ULONG pressFlags = 0; // flags a button's set carries
};

// The order here is the order of List and Names. The color_matrix coefficients use the plain ids 1
// to 9 in the image-processing set.
const Spec kSpecs[] = {
    {"brightness", ControlType::Integer, Road::VideoProcAmp, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS},
    {"sharpness", ControlType::Integer, Road::VideoProcAmp, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_SHARPNESS},
    {"hue", ControlType::Integer, Road::VideoProcAmp, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_HUE},
    {"saturation", ControlType::Integer, Road::VideoProcAmp, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_SATURATION},
    {"gamma", ControlType::Integer, Road::VideoProcAmp, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_GAMMA},
    {"gain", ControlType::Integer, Road::VideoProcAmp, &PROPSETID_VIDCAP_VIDEOPROCAMP,
     KSPROPERTY_VIDEOPROCAMP_GAIN},
    {"gain_db", ControlType::Float, Road::Hundredths, &PROPSETID_ORVEX_CONTROL, kControlGainHundredthsDb,
     "dB"},
    {"white_balance_u", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL, kControlWhiteBalanceUB},
    {"white_balance_v", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL, kControlWhiteBalanceVR},
    {"white_balance_third", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL,
     kControlWhiteBalanceThird},
    {"white_balance_one_push", ControlType::Button, Road::Press, &PROPSETID_ORVEX_CONTROL,
     kControlOnePushWhiteBalance, "", 1, kControlFlagManual},
    {"exposure", ControlType::Integer, Road::CameraControl, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_EXPOSURE, "log2 s"},
    {"exposure_abs", ControlType::Float, Road::Absolute, &PROPSETID_ORVEX_CONTROL, kControlShutterSeconds,
     "s"},
    {"shutter", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL, kControlShutterRegister},
    {"auto_exposure_reference", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL,
     kControlAutoExposureReference},
    {"exposure_auto_max", ControlType::Float, Road::Absolute, &PROPSETID_ORVEX_CONTROL,
     kControlExposureAutoMaxSeconds, "s"},
    {"exposure_auto_max_auto", ControlType::Boolean, Road::Record, &PROPSETID_ORVEX_CONTROL,
     kControlExposureAutoMaxAutomatic},
    {"focus", ControlType::Integer, Road::CameraControl, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_FOCUS},
    {"focus_one_push", ControlType::Button, Road::Press, &PROPSETID_ORVEX_CONTROL, kControlOnePushFocus},
    {"zoom", ControlType::Integer, Road::CameraControl, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_ZOOM},
    {"iris", ControlType::Integer, Road::CameraControl, &PROPSETID_VIDCAP_CAMERACONTROL,
     KSPROPERTY_CAMERACONTROL_IRIS},
    {"trigger", ControlType::Boolean, Road::TriggerOn, &PROPSETID_ORVEX_CONTROL, kControlTrigger},
    {"trigger_mode", ControlType::Integer, Road::TriggerMode, &PROPSETID_ORVEX_CONTROL, kControlTrigger},
    {"trigger_polarity", ControlType::Boolean, Road::TriggerPolarity, &PROPSETID_ORVEX_CONTROL,
     kControlTrigger},
    {"trigger_delay", ControlType::Float, Road::Absolute, &PROPSETID_ORVEX_CONTROL, kControlTriggerDelay,
     "us"},
    {"software_trigger", ControlType::Button, Road::Press, &PROPSETID_ORVEX_CONTROL, kControlSoftwareTrigger},
    {"overlay", ControlType::Boolean, Road::Word, &PROPSETID_ORVEX_DEBUG, kDebugOverlay},
    {"color_matrix", ControlType::Boolean, Road::Record, &PROPSETID_ORVEX_IMAGEPROC,
     kImageProcColorMatrixEnable},
    {"color_matrix_1", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 1},
    {"color_matrix_2", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 2},
    {"color_matrix_3", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 3},
    {"color_matrix_4", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 4},
    {"color_matrix_5", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 5},
    {"color_matrix_6", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 6},
    {"color_matrix_7", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 7},
    {"color_matrix_8", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 8},
    {"color_matrix_9", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_IMAGEPROC, 9},
    {"binning", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL, kControlBinning},
    {"centre_image", ControlType::Boolean, Road::Record, &PROPSETID_ORVEX_CONTROL, kControlCentreImage},
    {"image_left", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL, kControlImageLeft},
    {"image_top", ControlType::Integer, Road::Record, &PROPSETID_ORVEX_CONTROL, kControlImageTop},
};

// Integer controls whose feature also has a control in physical units. The shutter's integer
// controls are not here: the driver takes the exposure key to seconds itself, and a shutter register
// value leaves absolute mode.
const std::pair<const char*, const char*> kAbsoluteCounterparts[] = {
    {"gain", "gain_db"},
};

// A linear scan that returns null for an unknown name. Callers treat null as "no control named
// ...".
const Spec* Find(const std::string& name) {
    for (const Spec& spec : kSpecs)
        if (name == spec.name)
            return &spec;
    return nullptr;
}

// These are bits in the trigger record's Flags. kTriggerOff set means the trigger is off,
// kTriggerPolarityHigh set means polarity 1, and kTriggerMode14 set means mode 14, whatever Value
// holds.
constexpr ULONG kTriggerOff = 0x4;
constexpr ULONG kTriggerPolarityHigh = 0x1000000;
constexpr ULONG kTriggerMode14 = 0x2000000;

// The maker's records travel as one zero-filled buffer: the part after the KSPROPERTY is also the
// request's instance data.
template <typename Record>
HRESULT GetRecord(streamclass::CaptureFilter* filter, const Spec& spec, Record* record) {
    *record = Record{};
    ULONG returned = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    // The same record is both the instance data (the bytes after its KSPROPERTY header) and the
    // output buffer. The returned byte count is ignored.
    return filter->Get(*spec.set, spec.id, bytes + sizeof(KSPROPERTY),
                       ULONG(sizeof(Record) - sizeof(KSPROPERTY)), record, sizeof(Record), &returned);
}
// The caller fills the record first. It is sent with the same layout as GetRecord: the bytes after
// the header are instance data, and the whole record is the value.
template <typename Record>
HRESULT SetRecord(streamclass::CaptureFilter* filter, const Spec& spec, Record* record) {
    auto* bytes = reinterpret_cast<uint8_t*>(record);
    return filter->Set(*spec.set, spec.id, bytes + sizeof(KSPROPERTY),
                       ULONG(sizeof(Record) - sizeof(KSPROPERTY)), record, sizeof(Record));
}

void FromControlRecord(const ControlRecord& record, double scale, ControlInfo* state) {
    // The scale is 0.01 for Hundredths and 1 otherwise. For example, Value 1250 reads back as 12.5
    // dB, and its range and default are scaled the same way.
    state->value = record.Value * scale;
    state->minimum = record.Minimum * scale;
    state->maximum = record.Maximum * scale;
    state->defaultValue = record.Default * scale;
    state->automatic = record.Flags & kControlFlagAutomatic;
    state->canAuto = record.Capabilities & kCapabilityAutomatic;
    state->canOnePush = record.Capabilities & kCapabilityOnePush;
}

// The range is read first, and the value only if that succeeds. state changes only when both calls
// succeed.
template <typename Face> HRESULT ReadTyped(Face* face, const Spec& spec, ControlInfo* state) {
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0, value = 0, flags = 0;
    HRESULT result = face->GetRange(long(spec.id), &minimum, &maximum, &step, &defaultValue, &caps);
    if (SUCCEEDED(result))
        result = face->Get(long(spec.id), &value, &flags);
    if (SUCCEEDED(result)) {
        *state = {spec.name,       spec.type,       spec.unit,    double(value),
                  double(minimum), double(maximum), double(step), double(defaultValue)};
        // On these typed faces, bit 1 of the flags means automatic and bit 1 of the capabilities
        // means it can go automatic.
        state->automatic = flags & 1;
        state->canAuto = caps & 1;
        state->canOnePush = caps & kCapabilityOnePush;
    }
    return result;
}

// One of the filter's typed faces, with a reference the caller releases; null without it.
template <typename Face> Face* TypedFace(streamclass::CaptureFilter* filter, const IID& iid) {
    // Returns null when the query fails. The caller owns the reference it gets and must Release
    // it.
    Face* face = nullptr;
    return SUCCEEDED(filter->QueryInterface(iid, reinterpret_cast<void**>(&face))) ? face : nullptr;
}

// Gives E_NOINTERFACE when the filter lacks the face; otherwise it returns ReadTyped's result
// after releasing the face.
template <typename Face>
HRESULT ReadFace(streamclass::CaptureFilter* filter, const IID& iid, const Spec& spec, ControlInfo* state) {
    Face* face = TypedFace<Face>(filter, iid);
    if (!face)
        return E_NOINTERFACE;
    const HRESULT result = ReadTyped(face, spec, state);
    face->Release();
    return result;
}

template <typename Face>
HRESULT WriteFace(streamclass::CaptureFilter* filter, const IID& iid, const Spec& spec, long value,
                  long flags) {
    Face* face = TypedFace<Face>(filter, iid);
    if (!face)
        return E_NOINTERFACE;
    const HRESULT result = face->Set(long(spec.id), value, flags);
    face->Release();
    return result;
}

// state starts with name, type and unit filled in, so even a failed read leaves those set.
HRESULT Read(streamclass::CaptureFilter* filter, const Spec& spec, ControlInfo* state) {
    *state = ControlInfo{spec.name, spec.type, spec.unit};
    switch (spec.road) {
    case Road::VideoProcAmp:
        return ReadFace<IAMVideoProcAmp>(filter, IID_IAMVideoProcAmp, spec, state);
    case Road::CameraControl:
        return ReadFace<IAMCameraControl>(filter, IID_IAMCameraControl, spec, state);
    case Road::Record:
    case Road::Hundredths:
    case Road::TriggerOn:
    case Road::TriggerMode:
    case Road::TriggerPolarity: {
        ControlRecord record;
        const HRESULT result = GetRecord(filter, spec, &record);
        if (FAILED(result))
            return result;
        // The trigger roads then overwrite the whole state, including range and capabilities.
        // Their automatic, canAuto and canOnePush read false.
        FromControlRecord(record, spec.road == Road::Hundredths ? 0.01 : 1.0, state);
        if (spec.road == Road::TriggerOn || spec.road == Road::TriggerPolarity) {
            // The on/off answer reads true when kTriggerOff is clear. The polarity answer reads
            // true when kTriggerPolarityHigh is set.
            const bool on = spec.road == Road::TriggerOn ? !(record.Flags & kTriggerOff)
                                                         : (record.Flags & kTriggerPolarityHigh);
            *state = ControlInfo{spec.name, spec.type, spec.unit, on ? 1.0 : 0.0, 0, 1, 1, 0};
        } else if (spec.road == Road::TriggerMode) {
            // Mode 14 is carried by a flag, not by Value, so a set flag reads 14 whatever Value
            // holds. The range reported is 0 to 15.
            const double mode = (record.Flags & kTriggerMode14) ? 14 : record.Value;
            *state = ControlInfo{spec.name, spec.type, spec.unit, mode, 0, 15, 1, 0};
        }
        // Boolean controls on any record road report a 0 to 1 range, whatever the record's Minimum
        // and Maximum were.
        if (spec.type == ControlType::Boolean) {
            state->minimum = 0;
            state->maximum = 1;
        }
        return S_OK;
    }
    case Road::Absolute: {
        AbsExposureRecord record;
        const HRESULT result = GetRecord(filter, spec, &record);
        if (FAILED(result))
            return result;
        state->value = record.Value;
        state->minimum = record.Minimum;
        state->maximum = record.Maximum;
        state->defaultValue = record.Default;
        // A step of 0 together with absolute = true marks a continuous value in physical units.
        state->step = 0;
        state->absolute = true;
        state->automatic = record.Flags & kAbsoluteFlagAutomatic;
        state->canAuto = record.Capabilities & kCapabilityAutomatic;
        state->canOnePush = record.Capabilities & kCapabilityOnePush;
        return S_OK;
    }
    case Road::Word: {
        ULONG word = 0, returned = 0;
        // The state is filled even when Get fails: the word is still 0, so it reads as 0, and the
        // failure is returned.
        const HRESULT result = filter->Get(*spec.set, spec.id, nullptr, 0, &word, sizeof(word), &returned);
        *state = ControlInfo{spec.name, spec.type, spec.unit, word ? 1.0 : 0.0, 0, 1, 1, 0};
        return result;
    }
    // Buttons are never read from the driver. They always report value 0 with range 0 to 1.
    case Road::Press:
        *state = ControlInfo{spec.name, spec.type, spec.unit, 0, 0, 1, 1, 0};
        return S_OK;
    }
    return E_FAIL;
}

// A button counts as offered when the driver supports setting it; every other control needs get
// support.
bool Offered(streamclass::CaptureFilter* filter, const Spec& spec) {
    ULONG support = 0;
    if (FAILED(filter->QuerySupported(*spec.set, spec.id, &support)))
        return false;
    return spec.road == Road::Press ? (support & KSPROPERTY_SUPPORT_SET) : (support & KSPROPERTY_SUPPORT_GET);
}

std::string Refusal(const std::string& name, HRESULT result) {
    return "the driver refused the new " + name + " (" + HresultText(result) + ")";
}

// Automatic, OnePush and Manual map to their record flags. Any other mode keeps the control in
// whichever of automatic or manual it was read in.
ULONG RecordFlags(ControlMode mode, bool wasAutomatic) {
    switch (mode) {
    case ControlMode::Automatic:
        return kControlFlagAutomatic;
    case ControlMode::OnePush:
        return kControlFlagOnePush;
    case ControlMode::Manual:
        return kControlFlagManual;
    default:
        return wasAutomatic ? kControlFlagAutomatic : kControlFlagManual;
    }
}

// `now` is the state Change just read. The typed and record roads use its automatic flag when the
// mode names neither automatic nor manual.
HRESULT Write(streamclass::CaptureFilter* filter, const Spec& spec, const ControlInfo& now, double value,
              ControlMode mode) {
    switch (spec.road) {
    case Road::VideoProcAmp:
    case Road::CameraControl: {
        // On these faces 1 means automatic and 2 means manual. One-push and any other mode keep
        // the current setting.
        const long flags = mode == ControlMode::Automatic ? 1
                           : mode == ControlMode::Manual  ? 2
                                                          : (now.automatic ? 1 : 2);
        // The value is rounded to the nearest integer, so 127.6 becomes 128.
        return spec.road == Road::VideoProcAmp
                   ? WriteFace<IAMVideoProcAmp>(filter, IID_IAMVideoProcAmp, spec, std::lround(value), flags)
                   : WriteFace<IAMCameraControl>(filter, IID_IAMCameraControl, spec, std::lround(value),
                                                 flags);
    }
    case Road::Record:
    case Road::Hundredths: {
        // The record is zero-filled, so only Value and Flags are sent. Minimum, Maximum, Default
        // and Capabilities all go out as 0.
        ControlRecord record{};
        record.Value = LONG(std::lround(spec.road == Road::Hundredths ? value * 100 : value));
        record.Flags = RecordFlags(mode, now.automatic);
        return SetRecord(filter, spec, &record);
    }
    case Road::TriggerOn:
    case Road::TriggerMode:
    case Road::TriggerPolarity: {
        ControlRecord record;
        // This road reads, modifies and writes, so changing one trigger part keeps the other two.
        // Only the three trigger bits are carried over from the old flags.
        HRESULT result = GetRecord(filter, spec, &record);
        if (FAILED(result))
            return result;
        ULONG flags = record.Flags & (kTriggerOff | kTriggerPolarityHigh | kTriggerMode14);
        // When mode 14 is set, Value starts at 0. Otherwise it keeps the current mode number.
        LONG modeValue = (record.Flags & kTriggerMode14) ? 0 : record.Value;
        if (spec.road == Road::TriggerOn)
            flags = value != 0 ? flags & ~kTriggerOff : flags | kTriggerOff;
        else if (spec.road == Road::TriggerPolarity)
            flags = value != 0 ? flags | kTriggerPolarityHigh : flags & ~kTriggerPolarityHigh;
        else {
            flags &= ~kTriggerMode14;
            // For example, setting 14 on a record with Value 3 and no mode-14 bit sends Value 3
            // with kTriggerMode14 set. Setting 5 clears the bit and sends Value 5.
            if (std::lround(value) == 14)
                flags |= kTriggerMode14;
            else
                modeValue = LONG(std::lround(value));
        }
        ControlRecord change{};
        change.Value = modeValue;
        change.Flags = flags;
        return SetRecord(filter, spec, &change);
    }
    case Road::Absolute: {
        AbsExposureRecord record{};
        record.Value = float(value);
        // kAbsoluteFlagInUse is always sent. Manual mode sends neither the automatic flag nor the
        // one-push flag.
        record.Flags = kAbsoluteFlagInUse | (mode == ControlMode::Automatic ? kAbsoluteFlagAutomatic : 0) |
                       (mode == ControlMode::OnePush ? kAbsoluteFlagOnePush : 0);
        return SetRecord(filter, spec, &record);
    }
    // Any nonzero value sends 1; zero sends 0.
    case Road::Word: {
        ULONG word = value != 0 ? 1 : 0;
        return filter->Set(*spec.set, spec.id, nullptr, 0, &word, sizeof(word));
    }
    case Road::Press: {
        ControlRecord record{};
        record.Value = 1;
        // value is ignored here: a press always sends Value 1.
        record.Flags = spec.pressFlags;
        return SetRecord(filter, spec, &record);
    }
    }
    return E_FAIL;
}

} // namespace

// The filter must not be null. The reference taken here is held until destruction, so the filter
// outlives these controls.
CameraControls::CameraControls(streamclass::CaptureFilter* filter) : filter_(filter) {
    filter_->AddRef();
}

CameraControls::~CameraControls() {
    filter_->Release();
}

std::vector<std::string> CameraControls::Names() {
    std::vector<std::string> names;
    for (const Spec& spec : kSpecs)
        names.push_back(spec.name);
    return names;
}

// Controls the camera does not offer, or that fail to read, are left out silently.
std::vector<ControlInfo> CameraControls::List() {
    std::vector<ControlInfo> controls;
    for (const Spec& spec : kSpecs)
        if (auto state = Get(spec.name))
            controls.push_back(*state);
    return controls;
}

std::optional<ControlInfo> CameraControls::Get(const std::string& name) {
    const Spec* spec = Find(name);
    if (!spec || !Offered(filter_, *spec))
        return std::nullopt;
    ControlInfo state;
    if (FAILED(Read(filter_, *spec, &state)))
        return std::nullopt;
    // A control in automatic mode is marked inactive.
    state.inactive = state.automatic;
    return state;
}

// The checks run in order: unknown name, not offered or unreadable, a value that is not finite,
// out of range, then no automatic mode. Only the driver's own refusal sets refusedByDriver and a
// status.
ControlChange CameraControls::Change(const std::string& name, double value, ControlMode mode) {
    const Spec* spec = Find(name);
    if (!spec)
        return {"no control named " + name};
    const std::optional<ControlInfo> now = Get(name);
    if (!now)
        return {"this camera has no " + name};
    if (std::isnan(value) || std::isinf(value))
        return {"a value must be a finite number"};
    // The range is checked only for manual-style writes. Buttons, automatic and one-push accept
    // any finite value.
    const bool ranged =
        spec->type != ControlType::Button && mode != ControlMode::Automatic && mode != ControlMode::OnePush;
    // The bounds are ordered with min and max, so a range reported with its minimum above its
    // maximum still checks correctly.
    if (ranged &&
        (value < std::min(now->minimum, now->maximum) || value > std::max(now->minimum, now->maximum))) {
        // For example: "brightness takes 0 to 255; 300 is out of range". snprintf truncates
        // anything longer than 159 characters.
        char text[160];
        std::snprintf(text, sizeof(text), "%s takes %g to %g; %g is out of range", name.c_str(), now->minimum,
                      now->maximum, value);
        return {text};
    }
    if (mode == ControlMode::Automatic && !now->canAuto)
        return {name + " has no automatic mode"};
    const HRESULT result = Write(filter_, *spec, *now, value, mode);
    if (SUCCEEDED(result))
        return {};
    return {Refusal(name, result), true, StatusOfHresult(result)};
}

// Returns an empty string on success and drops refusedByDriver and the status.
std::string CameraControls::Set(const std::string& name, double value, ControlMode mode) {
    return Change(name, value, mode).message;
}

// For example, "gain" gives "gain_db", but only when this camera offers gain_db; every other name
// gives nullopt.
std::optional<std::string> CameraControls::AbsoluteInstead(const std::string& name) {
    for (const auto& [integer, absolute] : kAbsoluteCounterparts)
        if (name == integer && Get(absolute))
            return absolute;
    return std::nullopt;
}

} // namespace zeldcam::stack

namespace zeldcam {

std::string ControlTypeName(ControlType type) {
    switch (type) {
    case ControlType::Integer:
        return "int";
    case ControlType::Float:
        return "float";
    case ControlType::Boolean:
        return "bool";
    // Any value other than Integer, Float or Boolean reads as "button".
    default:
        return "button";
    }
}

} // namespace zeldcam
