// The Video Control page against the real driver and a simulated camera (the registers the camera
// ends with are checked), and against a scripted filter for what no simulated camera reports.
#include <langinfo.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "include/zeldcam/identifiers.h"
#include "proppages/exposure_slider.h"
#include "proppages/resource_ids.h"
#include "tests/proppages/page_host.h"

namespace pages_test {
namespace {

using namespace orvex::video;
using zeldcam::ids::CLSID_OrvexVideoControl;
using zeldcam::ids::PROPSETID_ORVEX_CONTROL;

constexpr ULONG kAutomaticBit = 1u << 24; // a feature's control word: the camera regulates it
constexpr ULONG kValueMask = 0xFFF;       // a feature's control word: its value field
constexpr ULONG kTriggerOnBit = 1u << 25; // TRIGGER_MODE
constexpr ULONG kPolarityBit = 1u << 24;
constexpr ULONG kTriggerOffFlag = 0x4; // the trigger record's flags
constexpr ULONG kTriggerModeFlags = 0xFFFF00;
constexpr ULONG kTriggerMode14Flag = 0x2000000;

ULONG TriggerModeOf(ULONG word) {
    return (word >> 16) & 0xF;
}

std::string SecondsText(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", seconds);
    return text;
}

// A locale that writes numbers with a decimal comma, in effect on this thread (the page's) for the
// object's lifetime; none when no such locale is installed.
class CommaLocaleOnThisThread {
public:
    CommaLocaleOnThisThread() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "es_ES.UTF-8",
                                 "it_IT.UTF-8", "nl_NL.UTF-8", "pt_BR.UTF-8", "ru_RU.UTF-8"}) {
            const locale_t candidate = newlocale(LC_NUMERIC_MASK, name, locale_t(nullptr));
            if (candidate != nullptr && std::string_view(nl_langinfo_l(RADIXCHAR, candidate)) == ",") {
                locale_ = candidate;
                previous_ = uselocale(locale_);
                return;
            }
            if (candidate != nullptr)
                freelocale(candidate);
        }
    }
    ~CommaLocaleOnThisThread() {
        if (locale_ != nullptr) {
            uselocale(previous_);
            freelocale(locale_);
        }
    }
    CommaLocaleOnThisThread(const CommaLocaleOnThisThread&) = delete;
    CommaLocaleOnThisThread& operator=(const CommaLocaleOnThisThread&) = delete;
    explicit operator bool() const { return locale_ != nullptr; }

private:
    locale_t locale_ = nullptr;
    locale_t previous_ = nullptr;
};

class VideoControl : public PageHost {
protected:
    // A component of the white balance as the camera holds it (read through the driver).
    LONG WhiteBalance(ULONG id) {
        ControlRecord record{}, instance{};
        ULONG returned = 0;
        EXPECT_EQ(filter->Get(PROPSETID_ORVEX_CONTROL, id, &instance, sizeof instance, &record, sizeof record,
                              &returned),
                  S_OK);
        return record.Value;
    }
    ULONG WhiteBalanceFlags() {
        ControlRecord record{}, instance{};
        ULONG returned = 0;
        filter->Get(PROPSETID_ORVEX_CONTROL, 101, &instance, sizeof instance, &record, sizeof record,
                    &returned);
        return record.Flags;
    }
    AbsExposureRecord Exposure() {
        AbsExposureRecord record{}, instance{};
        ULONG returned = 0;
        filter->Get(PROPSETID_ORVEX_CONTROL, 200, &instance, sizeof instance, &record, sizeof record,
                    &returned);
        return record;
    }
};

TEST_F(VideoControl, OpensWithTheCamerasValuesAndOnlyTheControlsItHas) {
    OpenCamera("color-f7");
    const AbsExposureRecord exposure = Exposure();
    ShowPageOverCamera(CLSID_OrvexVideoControl);

    // Exposure in seconds on the log slider.
    EXPECT_EQ(SliderMinimum(kExposureSlider), 0);
    EXPECT_EQ(SliderMaximum(kExposureSlider), 200);
    EXPECT_EQ(SliderPosition(kExposureSlider),
              SecondsToSlider(exposure.Value, exposure.Minimum, exposure.Maximum));
    EXPECT_EQ(Text(kExposureEdit), SecondsText(exposure.Value));
    EXPECT_TRUE(Enabled(kExposureSlider));
    EXPECT_TRUE(Enabled(kExposureAuto)) << "the shutter can run automatically";
    EXPECT_FALSE(Checked(kExposureAuto));
    // Brightness: its range and value, no automatic mode on this camera.
    EXPECT_EQ(SliderMaximum(kBrightnessSlider), 255);
    EXPECT_EQ(Text(kBrightnessEdit), "16");
    EXPECT_EQ(SliderPosition(kBrightnessSlider), 16);
    EXPECT_FALSE(Enabled(kBrightnessAuto));
    // Rows the driver does not serve are there but disabled.
    for (int id : {kContrastSlider, kContrastEdit, kContrastAuto, kSharpnessSlider, kSharpnessEdit,
                   kSaturationSlider, kSaturationEdit})
        EXPECT_FALSE(Enabled(id)) << id;
    // White balance from the camera, the link box clear.
    EXPECT_EQ(Text(kBlueEdit), std::to_string(WhiteBalance(101)));
    EXPECT_EQ(Text(kRedEdit), std::to_string(WhiteBalance(102)));
    EXPECT_EQ(SliderPosition(kRedSlider), WhiteBalance(102));
    EXPECT_TRUE(Enabled(kLinkBox));
    EXPECT_FALSE(Checked(kLinkBox));
    // No extended features with this driver: no test pattern. The trigger modes 0 and 1 (mode 14
    // is no list entry), the polarity.
    EXPECT_FALSE(Exists(kTestPattern));
    ASSERT_EQ(ComboCount(kTriggerModes), 2);
    EXPECT_EQ(ComboText(kTriggerModes, 0), "Mode 0");
    EXPECT_EQ(ComboText(kTriggerModes, 1), "Mode 1");
    EXPECT_EQ(ComboSelection(kTriggerModes), 0);
    EXPECT_TRUE(Exists(kPolarity));
}

TEST_F(VideoControl, TheExposureSliderSetsTheCamerasTimeAndPhysicalFollows) {
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    const AbsExposureRecord range = Exposure();
    // A position at 1/60 s gives exactly 1/60 s (the camera keeps the nearest time it can make).
    const int position = SecondsToSlider(1.0f / 60, range.Minimum, range.Maximum);
    Slide(kExposureSlider, position);
    EXPECT_EQ(SliderToSeconds(position, range.Minimum, range.Maximum), 1.0f / 60);
    EXPECT_NEAR(AbsoluteValue(kSlotShutter), 1.0 / 60, 1.0 / 60 * 0.01);
    EXPECT_EQ(Text(kExposureEdit), SecondsText(1.0f / 60));
    EXPECT_EQ(Text(kPhysical), Text(kExposureEdit));
    EXPECT_FALSE(ControlWord(kSlotShutter) & kAutomaticBit);

    // The ends of the slider are the ends of the camera's range.
    Slide(kExposureSlider, 200);
    EXPECT_NEAR(AbsoluteValue(kSlotShutter), range.Maximum, range.Maximum * 0.01);
}

TEST_F(VideoControl, AnExposureTextThatIsNoPositiveTimeIsShownButNotSent) {
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    const float before = AbsoluteValue(kSlotShutter);
    for (const char* text : {"0", "abc", "-0.5", "nan", "inf", "1e99"}) {
        SCOPED_TRACE(text);
        Type(kExposureEdit, text);
        EXPECT_EQ(AbsoluteValue(kSlotShutter), before);
        EXPECT_EQ(Text(kPhysical), text);
    }
    Type(kExposureEdit, "0.25");
    EXPECT_NEAR(AbsoluteValue(kSlotShutter), 0.25, 0.0025);
    EXPECT_EQ(Text(kPhysical), "0.25");
}

TEST_F(VideoControl, TheExposureAutoBoxSwitchesTheCameraAndKeepsItsTime) {
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    Type(kExposureEdit, "0.02");
    const float manual = AbsoluteValue(kSlotShutter);
    Click(kExposureAuto);
    EXPECT_TRUE(ControlWord(kSlotShutter) & kAutomaticBit);
    EXPECT_FALSE(Enabled(kExposureSlider));
    EXPECT_FALSE(Enabled(kExposureEdit));
    EXPECT_FALSE(Enabled(kPhysical));
    EXPECT_EQ(Text(kExposureEdit), SecondsText(manual)) << "the camera's time, not the text typed";
    EXPECT_EQ(Text(kPhysical), Text(kExposureEdit));
    Click(kExposureAuto);
    EXPECT_FALSE(ControlWord(kSlotShutter) & kAutomaticBit);
    EXPECT_TRUE(Enabled(kExposureSlider));
    EXPECT_TRUE(Enabled(kPhysical));
    EXPECT_NEAR(AbsoluteValue(kSlotShutter), manual, manual * 0.01)
        << "the time is the camera's, not a slider position";
    EXPECT_EQ(SliderPosition(kExposureSlider),
              SecondsToSlider(manual, Exposure().Minimum, Exposure().Maximum));
}

TEST_F(VideoControl, BrightnessFromTheSliderAndTheEdit) {
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    Slide(kBrightnessSlider, 200);
    EXPECT_EQ(ControlWord(kSlotBrightness) & kValueMask, 200u);
    EXPECT_EQ(Text(kBrightnessEdit), "200");
    Type(kBrightnessEdit, "42");
    EXPECT_EQ(ControlWord(kSlotBrightness) & kValueMask, 42u);
    EXPECT_EQ(SliderPosition(kBrightnessSlider), 42);
    Type(kBrightnessEdit, "7x"); // digits only: the letter is refused as it is typed
    EXPECT_EQ(Text(kBrightnessEdit), "7");
    EXPECT_EQ(ControlWord(kSlotBrightness) & kValueMask, 7u);
}

TEST_F(VideoControl, WhiteBalanceLinkAutoAndOnePush) {
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    // Linked: moving U/B sets both components.
    Click(kLinkBox);
    EXPECT_EQ(WhiteBalance(102), WhiteBalance(101)) << "checking the link copies U/B into V/R";
    Slide(kBlueSlider, 50);
    EXPECT_EQ(WhiteBalance(101), 50);
    EXPECT_EQ(WhiteBalance(102), 50);
    EXPECT_EQ(Text(kRedEdit), "50");
    Click(kLinkBox);
    Slide(kRedSlider, 70);
    EXPECT_EQ(WhiteBalance(101), 50);
    EXPECT_EQ(WhiteBalance(102), 70);

    // Automatic: the camera regulates it and the manual controls are off.
    Click(kWhiteBalanceAuto);
    EXPECT_TRUE(WhiteBalanceFlags() & 1);
    for (int id : {kBlueSlider, kRedSlider, kBlueEdit, kRedEdit, kLinkBox})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(Text(kBlueEdit), "");

    // One push from automatic: the camera leaves its automatic mode (it ignores a one-push
    // otherwise) and starts the one-push.
    Click(kOnePushWhiteBalance);
    EXPECT_FALSE(Checked(kWhiteBalanceAuto));
    EXPECT_FALSE(WhiteBalanceFlags() & 1);
    EXPECT_TRUE(Enabled(kBlueSlider));
    ControlRecord onePush{}, instance{};
    ULONG returned = 0;
    filter->Get(PROPSETID_ORVEX_CONTROL, 107, &instance, sizeof instance, &onePush, sizeof onePush,
                &returned);
    EXPECT_EQ(onePush.Value, 1) << "the camera's one-push bit is set";
}

TEST_F(VideoControl, TriggerSettingsKeepTheCamerasModeWhenTheBoxesChange) {
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    Click(kTrigger); // on
    EXPECT_TRUE(TriggerModeWord() & kTriggerOnBit);
    Choose(kTriggerModes, 1);
    EXPECT_EQ((TriggerModeWord() >> 16) & 0xF, 1u);
    Click(kPolarity);
    EXPECT_TRUE(TriggerModeWord() & kPolarityBit);
    EXPECT_EQ((TriggerModeWord() >> 16) & 0xF, 1u) << "the polarity box keeps mode 1";
    Click(kTrigger); // off
    EXPECT_FALSE(TriggerModeWord() & kTriggerOnBit);
    EXPECT_EQ((TriggerModeWord() >> 16) & 0xF, 1u);

    // Opened again, the page shows the mode the camera is in.
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    EXPECT_EQ(ComboSelection(kTriggerModes), 1);
    EXPECT_TRUE(Enabled(kTriggerModes));
    EXPECT_FALSE(Checked(kTrigger));
    EXPECT_TRUE(Checked(kPolarity));
}

TEST_F(VideoControl, TriggerAndPolarityKeepAModeTheListLacks) {
    OpenCamera("color-f7");
    ControlRecord mode14{}, instance{};
    mode14.Flags = kTriggerMode14Flag | kTriggerOffFlag;
    ASSERT_EQ(filter->Set(PROPSETID_ORVEX_CONTROL, 115, &instance, sizeof instance, &mode14, sizeof mode14),
              S_OK);
    ASSERT_EQ(TriggerModeOf(TriggerModeWord()), 14u);
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    EXPECT_FALSE(Enabled(kTriggerModes)) << "mode 14 is no entry of the list";
    const struct {
        int box;
        ULONG bit;
        bool set;
    } clicks[] = {{kTrigger, kTriggerOnBit, true},
                  {kPolarity, kPolarityBit, true},
                  {kTrigger, kTriggerOnBit, false},
                  {kPolarity, kPolarityBit, false}};
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.box);
        Click(click.box);
        EXPECT_EQ((TriggerModeWord() & click.bit) != 0, click.set);
        EXPECT_EQ(TriggerModeOf(TriggerModeWord()), 14u);
    }
}

TEST_F(VideoControl, WhiteBalanceSlidersSpanTheCamerasRange) {
    const struct {
        const char* profile;
        LONG maximum;
        const char* typed; // the largest value, typed whole
    } cameras[] = {{"color-f7", 255, "255"}, {"yuv-fixed", 1023, "1023"}};
    for (const auto& camera : cameras) {
        SCOPED_TRACE(camera.profile);
        OpenCamera(camera.profile);
        ShowPageOverCamera(CLSID_OrvexVideoControl);
        for (int slider : {kBlueSlider, kRedSlider}) {
            EXPECT_EQ(SliderMinimum(slider), 0);
            EXPECT_EQ(SliderMaximum(slider), camera.maximum);
        }
        EXPECT_EQ(SliderPosition(kBlueSlider), WhiteBalance(101));
        EXPECT_EQ(SliderPosition(kRedSlider), WhiteBalance(102));
        Type(kBlueEdit, camera.typed);
        EXPECT_EQ(WhiteBalance(101), camera.maximum);
        EXPECT_EQ(SliderPosition(kBlueSlider), camera.maximum);
        ClosePage();
        filter.Reset();
        rig.reset();
    }
}

TEST_F(VideoControl, IntegerExposureOnACameraWithoutTheTimeInSeconds) {
    // The maker's fixed-format camera: the exposure as a power of two of seconds, no time in seconds.
    OpenCamera("yuv-fixed");
    ComPtr<IAMCameraControl> camera = filter.As<IAMCameraControl>(IID_IAMCameraControl);
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0, key = 0, flags = 0;
    ASSERT_EQ(camera->GetRange(CameraControl_Exposure, &minimum, &maximum, &step, &defaultValue, &caps),
              S_OK);
    ASSERT_EQ(camera->Get(CameraControl_Exposure, &key, &flags), S_OK);
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    EXPECT_EQ(SliderMinimum(kExposureSlider), minimum);
    EXPECT_EQ(SliderMaximum(kExposureSlider), maximum);
    EXPECT_EQ(SliderPosition(kExposureSlider), key);
    EXPECT_EQ(Text(kExposureEdit), std::to_string(key));
    Slide(kExposureSlider, -6);
    ASSERT_EQ(camera->Get(CameraControl_Exposure, &key, &flags), S_OK);
    EXPECT_EQ(key, -6);
    EXPECT_EQ(Text(kPhysical), "1/64s");
}

TEST_F(VideoControl, ACameraWithoutExposureOrWhiteBalanceGetsThoseRowsSwitchedOff) {
    OpenCamera("mono-fixed"); // a camera of no known family: the driver offers no exposure for it
    ShowPageOverCamera(CLSID_OrvexVideoControl);
    for (int id : {kExposureSlider, kExposureEdit, kExposureAuto, kBlueSlider, kRedSlider, kBlueEdit,
                   kRedEdit, kWhiteBalanceAuto, kOnePushWhiteBalance, kLinkBox})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(kBrightnessSlider));
}

// ---- Drivers no simulated camera imitates ----

class ScriptedVideoControl : public PageHost {
protected:
    void SetUp() override {
        PageHost::SetUp();
        scripted = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
    }
    void TearDown() override {
        PageHost::TearDown();
        scripted.Reset();
    }
    ControlRecord& Control(ULONG id) { return scripted->Record(PROPSETID_ORVEX_CONTROL, id); }
    // The driver offers the exposure in seconds, with an automatic mode.
    void OfferExposureInSeconds(float minimum, float maximum, float value) {
        scripted->absoluteExposure = true;
        scripted->exposure.Minimum = minimum;
        scripted->exposure.Maximum = maximum;
        scripted->exposure.Value = value;
        scripted->exposure.Capabilities = 1;
    }
    void Show() { ShowPage(CLSID_OrvexVideoControl, static_cast<IKsPropertySet*>(scripted.Get())); }
    SetCall LastSet(ULONG id) {
        const std::vector<SetCall> calls = scripted->SetsOf(PROPSETID_ORVEX_CONTROL, id);
        EXPECT_FALSE(calls.empty());
        return calls.empty() ? SetCall{} : calls.back();
    }
    ComPtr<ScriptedFilter> scripted;
};

TEST_F(ScriptedVideoControl, TriggerModesReportedAsFlagBitsOrAsTheValue) {
    const struct {
        LONG value;
        ULONG flags;
        int selected;
        bool listEnabled;
        bool trigger;
        bool polarity;
    } cases[] = {
        {0, 0x1000200, 1, true, true, true}, // mode 1 as its flag bit, polarity high, on
        {0, 0x4, 0, true, false, false},     // off, mode 0 in Value
        {1, 0x4, 1, true, false, false},     // off, mode 1 in Value
        {7, 0x0, 0, false, true, false},     // a mode the list lacks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        Control(115) = ControlRecord{};
        Control(115).Value = c.value;
        Control(115).Flags = c.flags;
        Control(115).Capabilities = 0x1000300;
        Show();
        ASSERT_EQ(ComboCount(kTriggerModes), 2);
        EXPECT_EQ(ComboSelection(kTriggerModes), c.selected);
        EXPECT_EQ(Enabled(kTriggerModes), c.listEnabled);
        EXPECT_EQ(Checked(kTrigger), c.trigger);
        EXPECT_EQ(Checked(kPolarity), c.polarity);
        ClosePage();
    }
}

TEST_F(ScriptedVideoControl, TriggerSetSendsTheModeAsNumberAndFlagBit) {
    Control(115).Capabilities = 0x1000300;
    Control(115).Flags = 0x4;
    Show();
    Choose(kTriggerModes, 1);
    Click(kPolarity); // "Trigger" stays clear
    const SetCall set = LastSet(115);
    EXPECT_EQ(set.value, 1);
    EXPECT_EQ(set.flags, 0x1000204u);
    // Without modes or polarity the list and the box are gone.
    ClosePage();
    Control(115).Capabilities = 0;
    Show();
    EXPECT_FALSE(Exists(kTriggerModes));
    EXPECT_FALSE(Exists(kPolarity));
    EXPECT_TRUE(Exists(kTrigger));
}

TEST_F(ScriptedVideoControl, TheTriggerBoxesKeepAModeTheListLacksAsTheDriverReportsIt) {
    const struct {
        LONG value;
        ULONG modeFlags;
    } cases[] = {
        {7, 0x0},    // mode 7 as the number
        {0, 0x8000}, // mode 7 as its flag bit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Control(115) = ControlRecord{};
        Control(115).Value = c.value;
        Control(115).Flags = c.modeFlags;
        Control(115).Capabilities = 0x1000300; // modes 0 and 1, polarity
        Show();
        ASSERT_FALSE(Enabled(kTriggerModes));
        for (int box : {kTrigger, kPolarity}) {
            Click(box);
            const SetCall set = LastSet(115);
            EXPECT_EQ(set.value, c.value) << box;
            EXPECT_EQ(set.flags & kTriggerModeFlags, c.modeFlags) << box;
        }
        EXPECT_EQ(LastSet(115).flags, c.modeFlags | 0x1000004) << "trigger off, polarity high";
        ClosePage();
    }
}

TEST_F(ScriptedVideoControl, SwitchingTheExposureModeShowsTheCamerasTimeAndSendsNoOther) {
    OfferExposureInSeconds(0.0001f, 1.0f, 0.01f);
    Show();
    Type(kExposureEdit, "abc"); // shown, not sent
    const size_t setsBefore = scripted->SetsOf(PROPSETID_ORVEX_CONTROL, 200).size();
    Click(kExposureAuto);
    EXPECT_EQ(Text(kExposureEdit), "0.010000");
    EXPECT_EQ(Text(kPhysical), "0.010000");
    scripted->exposure.Value = 0.0000306f; // where the camera's regulation took it
    Click(kExposureAuto);
    EXPECT_EQ(Text(kExposureEdit), "0.000031");
    EXPECT_EQ(Text(kPhysical), "0.000031");
    const std::vector<SetCall> sets = scripted->SetsOf(PROPSETID_ORVEX_CONTROL, 200);
    ASSERT_EQ(sets.size(), setsBefore + 2) << "one set a switch: the shown text is never sent back";
    EXPECT_EQ(sets[setsBefore].flags, 1u);
    EXPECT_FLOAT_EQ(sets.back().seconds, 0.0000306f);
    EXPECT_EQ(sets.back().flags, 0u);
}

TEST_F(ScriptedVideoControl, IntegerExposureShowsTheTimeAsAPowerOfTwo) {
    ControlRecord& exposure = scripted->Record(PROPSETID_VIDCAP_CAMERACONTROL, 4);
    exposure.Minimum = -13;
    exposure.Maximum = 3;
    exposure.Value = -6;
    exposure.Capabilities = 3;
    Show();
    EXPECT_EQ(SliderMinimum(kExposureSlider), -13);
    EXPECT_EQ(Text(kExposureEdit), "-6");
    const struct {
        LONG exponent;
        const char* physical;
    } cases[] = {{-10, "1/1024s"}, {2, "4s"}, {0, "1s"}, {-1, "1/2s"}};
    for (const auto& c : cases) {
        Control(108).Value = c.exponent;
        Type(kExposureEdit, "-5");
        EXPECT_EQ(Text(kPhysical), c.physical);
    }
    EXPECT_EQ(scripted->SetsOf(PROPSETID_VIDCAP_CAMERACONTROL, 4).back().value, -5);
}

TEST_F(ScriptedVideoControl, AnAbsoluteRangeTheLogScaleCannotHoldLeavesTheSliderOff) {
    OfferExposureInSeconds(0.01f, 0.01f, 0.01f);
    Show();
    EXPECT_FALSE(Enabled(kExposureSlider));
    EXPECT_TRUE(Enabled(kExposureEdit));
    EXPECT_EQ(Text(kExposureEdit), "0.010000");
    Type(kExposureEdit, "0.005");
    EXPECT_FLOAT_EQ(LastSet(200).seconds, 0.005f);
}

// A trackbar reports one move of its thumb in two or three scroll messages, and the row's edit
// echoes what the slider shows: still the driver hears of each position once.
TEST_F(ScriptedVideoControl, EachPositionASliderReachesIsOneWrite) {
    OfferExposureInSeconds(0.0001f, 1.0f, 0.01f);
    ControlRecord& brightness = scripted->Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 0);
    brightness.Maximum = 255;
    brightness.Value = 16;
    for (ULONG component : {101u, 102u}) {
        Control(component).Maximum = 255;
        Control(component).Value = 40;
    }
    Show();
    const struct {
        int slider;
        GUID set;
        ULONG id;
    } rows[] = {{kExposureSlider, PROPSETID_ORVEX_CONTROL, 200},
                {kBrightnessSlider, PROPSETID_VIDCAP_VIDEOPROCAMP, 0},
                {kBlueSlider, PROPSETID_ORVEX_CONTROL, 101}};
    // What a write of the slider's position carries.
    const auto sent = [](int slider, const SetCall& call) {
        return slider == kExposureSlider ? double(call.seconds) : double(call.value);
    };
    const auto expected = [](int slider, long position) {
        return slider == kExposureSlider ? double(SliderToSeconds(int(position), 0.0001f, 1.0f))
                                         : double(position);
    };
    for (const auto& row : rows) {
        for (SliderStep step : {SliderStep::ArrowKey, SliderStep::Drag, SliderStep::DisplayMove}) {
            SCOPED_TRACE(testing::Message() << "slider " << row.slider << ", step " << int(step));
            const size_t before = scripted->SetsOf(row.set, row.id).size();
            StepSlider(row.slider, step);
            const std::vector<SetCall> sets = scripted->SetsOf(row.set, row.id);
            ASSERT_EQ(sets.size(), before + 1);
            EXPECT_EQ(sent(row.slider, sets.back()), expected(row.slider, SliderPosition(row.slider)));
        }
    }

    // A drag sends each position it passes, once.
    const size_t before = scripted->SetsOf(PROPSETID_VIDCAP_VIDEOPROCAMP, 0).size();
    DragSlider(kBrightnessSlider, {30, 31, 31, 35});
    const std::vector<SetCall> sets = scripted->SetsOf(PROPSETID_VIDCAP_VIDEOPROCAMP, 0);
    std::vector<LONG> values;
    for (size_t i = before; i < sets.size(); ++i)
        values.push_back(sets[i].value);
    EXPECT_EQ(values, (std::vector<LONG>{30, 31, 35}));
    EXPECT_EQ(Text(kBrightnessEdit), "35");
}

// A host program in a German or French locale: the C library would write the exposure with a comma
// and read the typed time short of its decimals. The page keeps the dot both ways.
TEST_F(ScriptedVideoControl, TheExposureTimeKeepsItsDotUnderACommaLocale) {
    const CommaLocaleOnThisThread comma;
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed (de_DE, fr_FR, ...); "
                        "the page's own text is checked with a dot only";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the comma locale is in effect";
    OfferExposureInSeconds(0.0001f, 1.0f, 0.01f);
    Show();
    EXPECT_EQ(Text(kExposureEdit), "0.010000");
    Type(kExposureEdit, "0.005");
    EXPECT_FLOAT_EQ(LastSet(200).seconds, 0.005f);
    Slide(kExposureSlider, SecondsToSlider(1.0f / 60, 0.0001f, 1.0f));
    EXPECT_EQ(Text(kExposureEdit), "0.016667");
    EXPECT_EQ(Text(kPhysical), "0.016667");
}

TEST_F(ScriptedVideoControl, AutomaticWhiteBalanceAtOpeningDisablesTheManualControls) {
    Control(101).Flags = 1;
    Control(101).Capabilities = 1;
    Control(102).Flags = 1;
    Show();
    EXPECT_TRUE(Checked(kWhiteBalanceAuto));
    for (int id : {kBlueSlider, kRedSlider, kBlueEdit, kRedEdit, kLinkBox})
        EXPECT_FALSE(Enabled(id)) << id;
}

} // namespace
} // namespace pages_test
