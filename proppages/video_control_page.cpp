#include "proppages/video_control_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "include/zeldcam/identifiers.h"
#include "platform/win32/utf8.h"
#include "proppages/decimal_text.h"
#include "proppages/exposure_slider.h"
#include "proppages/resource_ids.h"

using namespace orvex::video;
using zeldcam::ids::PROPSETID_ORVEX_CONTROL;

namespace {

// The driver's items this page uses beyond the standard sets.
constexpr ULONG kTestPatternId = 100;
constexpr ULONG kBlueId = 101;
constexpr ULONG kRedId = 102;
constexpr ULONG kOnePushWhiteBalanceId = 107;
constexpr ULONG kExposureExponentId = 108;
constexpr ULONG kTriggerId = 115;
constexpr ULONG kAbsoluteExposureId = 200;

// Video processing ids of the rows.
constexpr ULONG kBrightness = 0;
constexpr ULONG kContrast = 1;
constexpr ULONG kSaturation = 3;
constexpr ULONG kSharpness = 4;

constexpr ULONG kAutomatic = 1;
constexpr ULONG kManualOnePush = 2; // a one-push start sent with the manual flag
constexpr ULONG kTriggerOff = 0x4;
constexpr ULONG kTriggerPolarity = 0x1000000;
constexpr ULONG kTriggerModeMask = 0xFFFF00; // bit 8 + k: trigger mode k
constexpr int kTriggerModeShift = 8;
constexpr int kTriggerModeCount = 16;
constexpr ULONG kTriggerMode14 = 0x2000000; // the driver's own flag for mode 14, which the list lacks
constexpr int kProcAmpEditChars = 3;
constexpr LONG kWhiteBalanceDefaultMaximum = 255; // the maker's 8-bit layout
constexpr size_t kExposureTextChars = 255;

ULONG AutoFlag(bool automatic) {
    return automatic ? kAutomatic : 0;
}

LONG ToLong32(long value) {
    return LONG(std::clamp<long>(value, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

bool SupportsGet(IKsPropertySet* properties, const GUID& set, ULONG id) {
    ULONG support = 0;
    properties->QuerySupported(set, id, &support);
    return (support & KSPROPERTY_SUPPORT_GET) != 0;
}

// The trigger modes a capability word offers, ascending.
std::vector<int> TriggerModes(ULONG capabilities) {
    std::vector<int> modes;
    for (int mode = 0; mode < kTriggerModeCount; ++mode)
        if (capabilities & kTriggerModeMask & (1u << (kTriggerModeShift + mode)))
            modes.push_back(mode);
    return modes;
}

// The camera's current mode among `modes`: as a flag bit when the driver reports it so, else the
// number in Value. None when the camera is in a mode the list lacks.
std::vector<int>::const_iterator CurrentTriggerMode(const std::vector<int>& modes, LONG value, ULONG flags) {
    if (flags & kTriggerMode14)
        return modes.end(); // Value then says nothing about the mode
    auto current = std::find_if(modes.begin(), modes.end(),
                                [&](int mode) { return flags & (1u << (kTriggerModeShift + mode)); });
    if (current == modes.end() && !(flags & kTriggerModeMask))
        current = std::find(modes.begin(), modes.end(), value);
    return current;
}

// The exposure row follows the camera's mode: the slider (when the time fits its scale), the edit
// and "Physical" only while the camera does not regulate the exposure itself.
void EnableExposureRow(const DialogControls& dialog, bool automatic, bool onScale) {
    dialog.Enable(kExposureSlider, onScale && !automatic);
    dialog.Enable(kExposureEdit, !automatic);
    dialog.Enable(kPhysical, !automatic);
}

// A row the driver cannot serve.
void DisableExposureRow(const DialogControls& dialog) {
    for (int id : {kExposureSlider, kExposureEdit, kExposureAuto, kPhysical})
        dialog.Enable(id, false);
}

// The characters an edit needs for every number from `minimum` to `maximum`.
int EditCharsFor(LONG minimum, LONG maximum) {
    return int(std::max(std::to_string(minimum).size(), std::to_string(maximum).size()));
}

} // namespace

struct COrvexVideoControl::FilterControls {
    explicit FilterControls(IUnknown* filter) {
        if (!filter)
            return;
        filter->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&camera));
        filter->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&video));
    }
    ~FilterControls() {
        if (camera)
            camera->Release();
        if (video)
            video->Release();
    }
    FilterControls(const FilterControls&) = delete;
    FilterControls& operator=(const FilterControls&) = delete;
    bool Complete() const { return camera && video; }

    IAMCameraControl* camera = nullptr;
    IAMVideoProcAmp* video = nullptr;
};

COrvexVideoControl::COrvexVideoControl(IUnknown* outer)
    : CDShowPropertyPage(outer, orvex::kVideoControlDialog, orvex::kVideoControlTitle) {}

HRESULT COrvexVideoControl::OnConnect(IUnknown* object) {
    if (HRESULT result = ConnectProperties(object); FAILED(result))
        return result;
    filter_ = object;
    filter_->AddRef();
    return S_OK;
}

HRESULT COrvexVideoControl::OnDisconnect() {
    const HRESULT result = DisconnectProperties();
    if (filter_) {
        filter_->Release();
        filter_ = nullptr;
    }
    return result;
}

INT_PTR COrvexVideoControl::OnReceiveMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const DialogControls dialog(window);
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(dialog);
    case WM_COMMAND:
        return OnCommand(dialog, LOWORD(wParam));
    case WM_HSCROLL:
        OnScroll(dialog, reinterpret_cast<HWND>(lParam), LOWORD(wParam));
        return TRUE;
    case WM_KILLFOCUS:
    case WM_NOTIFY:
    case WM_TIMER:
        return TRUE;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// The driver offers the exposure time in seconds and this camera has it. A driver may list the
// item for every camera; one without the time in seconds then gets the integer exposure rather
// than a row that can do nothing.
bool COrvexVideoControl::ExposureInSeconds() {
    AbsExposureRecord exposure;
    return Control()->IsAbsExposureSupported() && SUCCEEDED(Control()->GetAbsExposure(&exposure));
}

// ---- Initialisation ----

INT_PTR COrvexVideoControl::OnInitDialog(const DialogControls& dialog) {
    FilterControls controls(filter_);
    if (!controls.Complete() || !Control())
        return E_NOINTERFACE;
    if (ExposureInSeconds())
        InitAbsoluteExposure(dialog);
    else
        InitIntegerExposure(dialog, controls.camera);

    InitProcAmpRow(dialog, controls.video, kBrightness, kBrightnessSlider, kBrightnessEdit, kBrightnessAuto);
    InitProcAmpRow(dialog, controls.video, kContrast, kContrastSlider, kContrastEdit, kContrastAuto);
    if (HasExtendedFeatures(Properties())) {
        // The camera's automatic exposure then drives the gain as well.
        long value = 0, flags = 0;
        controls.camera->Get(CameraControl_Exposure, &value, &flags);
        dialog.Enable(kContrastEdit, !(flags & kAutomatic));
        dialog.Enable(kContrastSlider, !(flags & kAutomatic));
    }
    InitProcAmpRow(dialog, controls.video, kSharpness, kSharpnessSlider, kSharpnessEdit, 0);
    InitProcAmpRow(dialog, controls.video, kSaturation, kSaturationSlider, kSaturationEdit, 0);
    for (int edit : {kBrightnessEdit, kContrastEdit, kSharpnessEdit, kSaturationEdit})
        dialog.LimitText(edit, kProcAmpEditChars);

    InitWhiteBalance(dialog);
    if (HasExtendedFeatures(Properties())) {
        LONG pattern = 0;
        Control()->GetValue(kTestPatternId, &pattern);
        dialog.Check(kTestPattern, pattern != 0);
    } else {
        dialog.Destroy(kTestPattern);
    }
    InitTrigger(dialog);
    return TRUE;
}

void COrvexVideoControl::InitAbsoluteExposure(const DialogControls& dialog) {
    AbsExposureRecord exposure;
    Control()->GetAbsExposure(&exposure);
    // A range or value the log scale cannot hold leaves the slider off; the edit still works.
    const bool onScale = FitsLogSlider(exposure.Value, exposure.Minimum, exposure.Maximum);
    const bool automatic = exposure.Flags & kAutomatic;
    EnableExposureRow(dialog, automatic, onScale);
    dialog.Enable(kExposureAuto, exposure.Capabilities & kAutomatic);
    dialog.SetSliderRange(kExposureSlider, 0, kExposureSliderSteps);
    if (onScale)
        dialog.SetSliderPosition(kExposureSlider,
                                 SecondsToSlider(exposure.Value, exposure.Minimum, exposure.Maximum));
    dialog.Check(kExposureAuto, automatic);
    dialog.SetText(kExposureEdit, SixDecimalsText(exposure.Value));
}

void COrvexVideoControl::InitIntegerExposure(const DialogControls& dialog, IAMCameraControl* camera) {
    if (!SupportsGet(Properties(), PROPSETID_VIDCAP_CAMERACONTROL, CameraControl_Exposure)) {
        DisableExposureRow(dialog);
        return;
    }
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, capabilities = 0, value = 0, flags = 0;
    // A driver may list the item for a camera it cannot serve it for: a row that could do nothing
    // is switched off rather than shown with an empty range.
    if (FAILED(camera->GetRange(CameraControl_Exposure, &minimum, &maximum, &step, &defaultValue,
                                &capabilities))) {
        DisableExposureRow(dialog);
        return;
    }
    camera->Get(CameraControl_Exposure, &value, &flags);
    const bool automatic = flags & kAutomatic;
    EnableExposureRow(dialog, automatic, true);
    dialog.Enable(kExposureAuto, capabilities & kAutomatic);
    dialog.SetSliderRange(kExposureSlider, ToLong32(minimum), ToLong32(maximum));
    dialog.SetSliderPosition(kExposureSlider, ToLong32(value));
    dialog.Check(kExposureAuto, automatic);
    dialog.SetSigned(kExposureEdit, ToLong32(value));
}

void COrvexVideoControl::InitProcAmpRow(const DialogControls& dialog, IAMVideoProcAmp* video, ULONG id,
                                        int slider, int edit, int autoBox) {
    if (!SupportsGet(Properties(), PROPSETID_VIDCAP_VIDEOPROCAMP, id)) {
        dialog.Enable(slider, false);
        dialog.Enable(edit, false);
        if (autoBox)
            dialog.Enable(autoBox, false);
        return;
    }
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, capabilities = 0, value = 0, flags = 0;
    if (FAILED(video->GetRange(long(id), &minimum, &maximum, &step, &defaultValue, &capabilities))) {
        for (int control : {slider, edit, autoBox})
            if (control)
                dialog.Enable(control, false);
        return;
    }
    dialog.Enable(slider, true);
    if (autoBox)
        dialog.Enable(autoBox, capabilities & kAutomatic);
    video->Get(long(id), &value, &flags);
    dialog.SetSliderRange(slider, ToLong32(minimum), ToLong32(maximum));
    dialog.SetSliderPosition(slider, ToLong32(value));
    const bool automatic = flags & kAutomatic;
    if (autoBox)
        dialog.Check(autoBox, automatic);
    dialog.Enable(edit, !automatic);
    if (automatic)
        dialog.Enable(slider, false);
    dialog.SetSigned(edit, ToLong32(value));
}

void COrvexVideoControl::InitWhiteBalance(const DialogControls& dialog) {
    if (!SupportsGet(Properties(), PROPSETID_ORVEX_CONTROL, kBlueId) ||
        !SupportsGet(Properties(), PROPSETID_ORVEX_CONTROL, kRedId)) {
        for (int id : {kBlueSlider, kBlueEdit, kRedSlider, kRedEdit, kWhiteBalanceAuto, kOnePushWhiteBalance,
                       kLinkBox, kBlueLabel, kRedLabel})
            dialog.Enable(id, false);
        return;
    }
    for (int id : {kBlueSlider, kBlueEdit, kRedSlider, kRedEdit, kWhiteBalanceAuto, kOnePushWhiteBalance})
        dialog.Enable(id, true);
    InitWhiteBalanceRange(dialog, kBlueId, kBlueSlider, kBlueEdit);
    InitWhiteBalanceRange(dialog, kRedId, kRedSlider, kRedEdit);
    LONG blue = 0, red = 0;
    ULONG flags = 0, capabilities = 0;
    Control()->GetValueEx(kBlueId, &blue, &flags, &capabilities);
    dialog.Check(kLinkBox, false);
    if (flags & kAutomatic) {
        dialog.Check(kWhiteBalanceAuto, true);
        for (int id : {kBlueEdit, kBlueSlider, kRedEdit, kRedSlider, kLinkBox})
            dialog.Enable(id, false);
        return;
    }
    dialog.SetSigned(kBlueEdit, blue);
    dialog.SetSliderPosition(kBlueSlider, blue);
    dialog.Check(kWhiteBalanceAuto, false);
    Control()->GetValueEx(kRedId, &red, &flags, &capabilities);
    dialog.SetSigned(kRedEdit, red);
    dialog.SetSliderPosition(kRedSlider, red);
    dialog.Enable(kLinkBox, true);
}

// A component's slider spans the camera's range (its field is 8 or 12 bits wide, by the camera's
// layout) and its edit takes every number of it. A driver that reports no range keeps the 8-bit one.
void COrvexVideoControl::InitWhiteBalanceRange(const DialogControls& dialog, ULONG id, int slider, int edit) {
    LONG value = 0, minimum = 0, maximum = 0;
    if (FAILED(Control()->GetRange(id, &value, &minimum, &maximum)) || maximum <= minimum) {
        minimum = 0;
        maximum = kWhiteBalanceDefaultMaximum;
    }
    dialog.SetSliderRange(slider, minimum, maximum);
    dialog.LimitText(edit, EditCharsFor(minimum, maximum));
}

void COrvexVideoControl::InitTrigger(const DialogControls& dialog) {
    if (!SupportsGet(Properties(), PROPSETID_ORVEX_CONTROL, kTriggerId)) {
        for (int id : {kTrigger, kTriggerModes, kPolarity})
            dialog.Destroy(id);
        return;
    }
    LONG value = 0;
    ULONG flags = 0, capabilities = 0;
    Control()->GetValueEx(kTriggerId, &value, &flags, &capabilities);
    dialog.Check(kTrigger, !(flags & kTriggerOff));

    const std::vector<int> modes = TriggerModes(capabilities);
    if (modes.empty()) {
        dialog.Destroy(kTriggerModes);
    } else {
        for (int mode : modes) {
            char entry[32];
            std::snprintf(entry, sizeof entry, "Mode %d", mode);
            SendDlgItemMessageW(Dialog(), kTriggerModes, CB_ADDSTRING, 0,
                                reinterpret_cast<LPARAM>(Utf8ToUtf16(entry).c_str()));
        }
        // A mode the list lacks leaves it off: the boxes then keep the camera's mode.
        const auto current = CurrentTriggerMode(modes, value, flags);
        const bool known = current != modes.end();
        SendDlgItemMessageW(Dialog(), kTriggerModes, CB_SETCURSEL,
                            known ? WPARAM(current - modes.begin()) : 0, 0);
        dialog.Enable(kTriggerModes, known);
    }
    if (capabilities & kTriggerPolarity)
        dialog.Check(kPolarity, flags & kTriggerPolarity);
    else
        dialog.Destroy(kPolarity);
}

// ---- Commands ----

INT_PTR COrvexVideoControl::OnCommand(const DialogControls& dialog, int id) {
    const LONG number = dialog.GetSigned(id);
    FilterControls controls(filter_);
    if (!controls.Complete() || !Control())
        return E_NOINTERFACE;
    // An edit sends its number while it is on, and not while it shows where a slider moved.
    const bool sends = dialog.IsEnabled(id) && !followingSlider_;
    switch (id) {
    case kExposureEdit:
        ExposureEditChanged(dialog, sends, number);
        break;
    case kBrightnessEdit:
        if (sends)
            Control()->SetVideoProcAmp(kBrightness, number, AutoFlag(dialog.IsChecked(kBrightnessAuto)));
        dialog.SetSliderPosition(kBrightnessSlider, number);
        break;
    case kContrastEdit:
        if (sends)
            Control()->SetVideoProcAmp(kContrast, number, AutoFlag(dialog.IsChecked(kContrastAuto)));
        dialog.SetSliderPosition(kContrastSlider, number);
        break;
    case kSharpnessEdit:
        if (sends)
            Control()->SetVideoProcAmp(kSharpness, number, 0);
        dialog.SetSliderPosition(kSharpnessSlider, number);
        break;
    case kSaturationEdit:
        if (sends)
            Control()->SetVideoProcAmp(kSaturation, number, 0);
        dialog.SetSliderPosition(kSaturationSlider, number);
        break;
    case kBlueEdit:
    case kRedEdit:
        WhiteBalanceEditChanged(dialog, sends, number, id == kBlueEdit);
        break;
    case kOnePushWhiteBalance:
        // A camera in automatic mode ignores a one-push: leave it first, as the cleared box says.
        if (dialog.IsChecked(kWhiteBalanceAuto)) {
            LONG red = 0;
            Control()->GetValue(kRedId, &red);
            Control()->SetValue(kRedId, red, 0);
        }
        dialog.Check(kWhiteBalanceAuto, false);
        for (int control : {kBlueEdit, kRedEdit, kBlueSlider, kRedSlider})
            dialog.Enable(control, true);
        // With the manual flag: an automatic request would switch the mode instead of starting it.
        Control()->SetValue(kOnePushWhiteBalanceId, 1, kManualOnePush);
        break;
    case kExposureAuto:
        ExposureAutoChanged(dialog);
        break;
    case kBrightnessAuto:
        ProcAmpAutoChanged(dialog, kBrightness, kBrightnessSlider, kBrightnessEdit, kBrightnessAuto);
        break;
    case kContrastAuto:
        ProcAmpAutoChanged(dialog, kContrast, kContrastSlider, kContrastEdit, kContrastAuto);
        break;
    case kWhiteBalanceAuto:
        WhiteBalanceAutoChanged(dialog);
        break;
    case kTestPattern:
        Control()->SetValue(kTestPatternId, dialog.IsChecked(kTestPattern) ? 1 : 0, 0);
        break;
    case kTrigger:
    case kPolarity:
    case kTriggerModes:
        TriggerChanged(dialog);
        break;
    case kLinkBox:
        dialog.SetUnsigned(kRedEdit, ULONG(dialog.GetSigned(kBlueEdit)));
        break;
    default:
        break;
    }
    return TRUE;
}

void COrvexVideoControl::ExposureEditChanged(const DialogControls& dialog, bool sends, LONG number) {
    if (ExposureInSeconds()) {
        const std::string text = dialog.GetText(kExposureEdit, kExposureTextChars);
        const std::optional<double> seconds = LeadingDecimal(text);
        // Only a time the camera can take, and only while the edit sends (off, it just shows the
        // camera's time); anything else is shown but not sent.
        if (sends && seconds && std::isfinite(*seconds) && *seconds > 0 &&
            *seconds <= std::numeric_limits<float>::max())
            Control()->SetAbsExposure(float(*seconds), AutoFlag(dialog.IsChecked(kExposureAuto)));
        dialog.SetText(kPhysical, text);
        return;
    }
    if (sends)
        Control()->SetExposure(number, AutoFlag(dialog.IsChecked(kExposureAuto)));
    dialog.SetSliderPosition(kExposureSlider, number);
    ShowExposureExponent(dialog);
}

// "Physical" shows the integer exposure as the power of two of seconds the driver reports.
void COrvexVideoControl::ShowExposureExponent(const DialogControls& dialog) {
    LONG exponent = 0;
    Control()->GetValue(kExposureExponentId, &exponent);
    // A power of two that fits the text's integer.
    const int shift = int(std::min<LONG>(std::abs(std::clamp<LONG>(exponent, -30, 30)), 30));
    char text[32];
    if (exponent < 0)
        std::snprintf(text, sizeof text, "1/%ds", 1 << shift);
    else
        std::snprintf(text, sizeof text, "%ds", 1 << shift);
    dialog.SetText(kPhysical, text);
}

void COrvexVideoControl::ExposureAutoChanged(const DialogControls& dialog) {
    const bool automatic = dialog.IsChecked(kExposureAuto);
    if (ExposureInSeconds()) {
        // In seconds throughout: the camera's current time goes back with the new mode.
        AbsExposureRecord exposure;
        Control()->GetAbsExposure(&exposure);
        Control()->SetAbsExposure(exposure.Value, AutoFlag(automatic));
        // The edit (and "Physical" with it) shows that time instead of whatever was typed last. It
        // is written while the edit is off, so that its six decimals do not go back to the camera.
        dialog.Enable(kExposureEdit, false);
        dialog.SetText(kExposureEdit, SixDecimalsText(exposure.Value));
        const bool onScale = FitsLogSlider(exposure.Value, exposure.Minimum, exposure.Maximum);
        EnableExposureRow(dialog, automatic, onScale);
        if (onScale)
            dialog.SetSliderPosition(kExposureSlider,
                                     SecondsToSlider(exposure.Value, exposure.Minimum, exposure.Maximum));
        return;
    }
    LONG value = 0;
    ULONG flags = 0;
    Control()->GetExposure(&value, &flags);
    dialog.SetSigned(kExposureEdit, value);
    Control()->SetExposure(value, AutoFlag(automatic));
    EnableExposureRow(dialog, automatic, true);
    if (HasExtendedFeatures(Properties())) {
        dialog.Enable(kContrastSlider, !automatic);
        dialog.Enable(kContrastEdit, !automatic);
    }
    dialog.SetSliderPosition(kExposureSlider, value);
}

void COrvexVideoControl::ProcAmpAutoChanged(const DialogControls& dialog, ULONG id, int slider, int edit,
                                            int autoBox) {
    const bool automatic = dialog.IsChecked(autoBox);
    LONG value = 0;
    Control()->GetVideoProcAmp(id, &value);
    dialog.SetSigned(edit, value);
    Control()->SetVideoProcAmp(id, value, AutoFlag(automatic));
    dialog.Enable(slider, !automatic);
    dialog.Enable(edit, !automatic);
    dialog.SetSliderPosition(slider, value);
}

void COrvexVideoControl::WhiteBalanceEditChanged(const DialogControls& dialog, bool sends, LONG number,
                                                 bool blue) {
    const ULONG flags = AutoFlag(dialog.IsChecked(kWhiteBalanceAuto));
    if (sends)
        Control()->SetValue(blue ? kBlueId : kRedId, number, flags);
    dialog.SetSliderPosition(blue ? kBlueSlider : kRedSlider, number);
    if (dialog.IsChecked(kLinkBox) && sends)
        Control()->SetValue(blue ? kRedId : kBlueId, number, flags);
}

void COrvexVideoControl::WhiteBalanceAutoChanged(const DialogControls& dialog) {
    const bool automatic = dialog.IsChecked(kWhiteBalanceAuto);
    LONG value = 0;
    Control()->GetValue(kRedId, &value);
    Control()->SetValue(kRedId, value, AutoFlag(automatic));
    const struct {
        ULONG id;
        int edit, slider;
    } components[] = {{kBlueId, kBlueEdit, kBlueSlider}, {kRedId, kRedEdit, kRedSlider}};
    for (const auto& component : components) {
        LONG componentValue = 0;
        Control()->GetValue(component.id, &componentValue);
        if (automatic) {
            dialog.SetText(component.edit, "");
        } else {
            dialog.SetSigned(component.edit, componentValue);
            dialog.SetSliderPosition(component.slider, componentValue);
        }
    }
    for (int id : {kBlueSlider, kRedSlider, kBlueEdit, kRedEdit, kLinkBox})
        dialog.Enable(id, !automatic);
}

void COrvexVideoControl::TriggerChanged(const DialogControls& dialog) {
    LONG mode = 0;
    ULONG current = 0, capabilities = 0;
    Control()->GetValueEx(kTriggerId, &mode, &current, &capabilities);
    // The camera's own mode goes back as the driver reported it, unless the list chooses one. The
    // list chooses only while it is on, that is while it shows the camera's mode.
    ULONG flags = current & (kTriggerModeMask | kTriggerMode14);
    const LRESULT selection = dialog.IsEnabled(kTriggerModes)
                                  ? SendDlgItemMessageW(Dialog(), kTriggerModes, CB_GETCURSEL, 0, 0)
                                  : CB_ERR;
    const std::vector<int> modes = TriggerModes(capabilities);
    if (selection >= 0 && size_t(selection) < modes.size()) {
        // Both ways the driver may read it: as a flag bit and as the number.
        mode = modes[size_t(selection)];
        flags = 1u << (kTriggerModeShift + mode);
    }
    if (dialog.IsChecked(kPolarity))
        flags |= kTriggerPolarity;
    if (!dialog.IsChecked(kTrigger))
        flags |= kTriggerOff;
    Control()->SetValue(kTriggerId, mode, flags);
}

// ---- Sliders ----

void COrvexVideoControl::OnScroll(const DialogControls& dialog, HWND slider, WORD code) {
    const int id = GetDlgCtrlID(slider);
    if (!sliderMoves_.IsNewPosition(slider, code, dialog.SliderPosition(id)))
        return;
    followingSlider_ = true;
    OnSlider(dialog, id);
    followingSlider_ = false;
}

// The camera gets the slider's value first, then the row's edit shows it: an edit shows what the
// camera has (the integer exposure's "Physical" is read back from the driver). The exposure goes
// in seconds as the slider gives them, not rounded to the edit's six decimals.
void COrvexVideoControl::OnSlider(const DialogControls& dialog, int id) {
    const LONG position = dialog.SliderPosition(id);
    switch (id) {
    case kExposureSlider:
        if (ExposureInSeconds()) {
            AbsExposureRecord exposure;
            Control()->GetAbsExposure(&exposure);
            if (!RangeFitsLogSlider(exposure.Minimum, exposure.Maximum))
                return;
            const float seconds = SliderToSeconds(position, exposure.Minimum, exposure.Maximum);
            Control()->SetAbsExposure(seconds, 0);
            dialog.SetText(kExposureEdit, SixDecimalsText(seconds));
        } else {
            Control()->SetExposure(position, 0);
            dialog.SetSigned(kExposureEdit, position);
        }
        break;
    case kBrightnessSlider:
        Control()->SetVideoProcAmp(kBrightness, position, 0);
        dialog.SetSigned(kBrightnessEdit, position);
        break;
    case kContrastSlider:
        Control()->SetVideoProcAmp(kContrast, position, 0);
        dialog.SetSigned(kContrastEdit, position);
        break;
    case kSharpnessSlider:
        Control()->SetVideoProcAmp(kSharpness, position, 0);
        dialog.SetSigned(kSharpnessEdit, position);
        break;
    case kSaturationSlider:
        Control()->SetVideoProcAmp(kSaturation, position, 0);
        dialog.SetSigned(kSaturationEdit, position);
        break;
    case kBlueSlider:
    case kRedSlider: {
        const bool blue = id == kBlueSlider;
        Control()->SetValue(blue ? kBlueId : kRedId, position, 0);
        dialog.SetSigned(blue ? kBlueEdit : kRedEdit, position);
        if (dialog.IsChecked(kLinkBox)) {
            Control()->SetValue(blue ? kRedId : kBlueId, position, 0);
            dialog.SetSigned(blue ? kRedEdit : kBlueEdit, position);
        }
        break;
    }
    default:
        break;
    }
}
