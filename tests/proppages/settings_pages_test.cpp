// The Advanced Settings and Auto Exposure pages: extended controls from a scripted driver that
// reports them, and the basic ones against the real driver and a simulated camera.
#include "include/zeldcam/identifiers.h"
#include "proppages/resource_ids.h"
#include "tests/proppages/page_host.h"

namespace pages_test {
namespace {

using zeldcam::ids::CLSID_OrvexAdvancedSettings;
using zeldcam::ids::CLSID_OrvexAutoShutter;
using zeldcam::ids::PROPSETID_ORVEX_CONTROL;

// The bit of the shutter's control word that the Auto Exposure checkbox sets and clears in the
// last test.
constexpr ULONG kAutomaticBit = 1u << 24;

class SettingsPages : public PageHost {
protected:
    void SetUp() override {
        PageHost::SetUp();
        // Every test gets a fresh scripted filter that reports extended features, so the pages
        // show their extended controls unless a test opens the camera instead.
        scripted = ComPtr<ScriptedFilter>::Attach(ScriptedFilter::Create());
        scripted->extendedFeatures = 1;
    }
    void TearDown() override {
        // The page host is torn down before the fixture drops its own reference to the filter.
        PageHost::TearDown();
        scripted.Reset();
    }
    // Record inserts an empty record when the id is missing, so touching a control before Show is
    // what makes it exist for the filter's Set and Get.
    ControlRecord& Control(ULONG id) { return scripted->Record(PROPSETID_ORVEX_CONTROL, id); }
    ControlRecord& CameraExposure() { return scripted->Record(PROPSETID_VIDCAP_CAMERACONTROL, 4); }
    void Show(REFCLSID clsid) { ShowPage(clsid, static_cast<IKsPropertySet*>(scripted.Get())); }
    // The values written to one control id, in the order the page sent them.
    std::vector<LONG> Values(ULONG id) {
        std::vector<LONG> values;
        for (const SetCall& call : scripted->SetsOf(PROPSETID_ORVEX_CONTROL, id))
            values.push_back(call.value);
        return values;
    }
    ComPtr<ScriptedFilter> scripted;
};

namespace a = orvex::advanced;
namespace s = orvex::shutter;

TEST_F(SettingsPages, DefectCompensationOpensFromTheDriversWord) {
    const struct {
        LONG word;
        int checked; // 0: none
        bool deviation;
        const char* text;
        long slider;
    } cases[] = {
        {0x2802, a::kDefectInterpolation, true, "40", 40},
        {0x0001, a::kDefectMedian, false, "", 0},
        {0x0000, a::kDefectOff, false, "", 0},
        {0x0003, 0, false, "", 0},
    };
    // For 0x2802 the low byte 2 selects interpolation and the byte above it, 0x28, is the
    // deviation 40; a word whose low byte is 3 checks no radio at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Control(0x100001).Value = c.word;
        Show(CLSID_OrvexAdvancedSettings);
        for (int radio : {a::kDefectOff, a::kDefectMedian, a::kDefectInterpolation})
            EXPECT_EQ(Checked(radio), radio == c.checked) << radio;
        for (int id : {a::kDeviationEdit, a::kDeviationSlider, a::kDeviationSpin})
            EXPECT_EQ(Enabled(id), c.deviation) << id;
        EXPECT_EQ(Text(a::kDeviationEdit), c.text);
        EXPECT_EQ(SliderPosition(a::kDeviationSlider), c.slider);
        // Each case closes the page so that the next Show reads its word afresh.
        ClosePage();
    }
}

TEST_F(SettingsPages, DefectModesAndTheDeviationGoToTheDriver) {
    Control(0x100001).Value = 0x2801;
    // Empty records for the two options, so that their sets are accepted and logged.
    Control(103) = ControlRecord{};
    Control(112) = ControlRecord{};
    Show(CLSID_OrvexAdvancedSettings);
    // Interpolation keeps the deviation the driver holds.
    Click(a::kDefectInterpolation);
    EXPECT_EQ(Control(0x100001).Value, 0x2802);
    EXPECT_EQ(Text(a::kDeviationEdit), "40");
    // A typed deviation is sent as typed, past the slider's end.
    Type(a::kDeviationEdit, "300");
    // 300 is sent as 300 << 8 | 2, that is 0x12C02, while the slider stops at its maximum of 255.
    EXPECT_EQ(Control(0x100001).Value, 0x12C02);
    EXPECT_EQ(SliderPosition(a::kDeviationSlider), 255);
    // The slider and the spin go through the edit.
    Slide(a::kDeviationSlider, 12);
    // Position 12 gives 0x0C02 and the spin's 13 gives 0x0D02, each keeping mode 2 in the low
    // byte.
    EXPECT_EQ(Control(0x100001).Value, 0x0C02);
    SpinUp(a::kDeviationSpin);
    EXPECT_EQ(Text(a::kDeviationEdit), "13");
    EXPECT_EQ(Control(0x100001).Value, 0x0D02);
    // Off and median drop the deviation.
    Click(a::kDefectMedian);
    EXPECT_EQ(Control(0x100001).Value, 1);
    EXPECT_FALSE(Enabled(a::kDeviationEdit));
    Click(a::kDefectOff);
    EXPECT_EQ(Control(0x100001).Value, 0);
    // The options.
    Click(a::kPhysicalUnits);
    Click(a::kFrameRateReduction);
    // Each option sends a single 1 to its own id.
    EXPECT_EQ(Values(103), std::vector<LONG>{1});
    EXPECT_EQ(Values(112), std::vector<LONG>{1});
}

// The slider of a number edit writes its position into the edit, whose command sends it: still one
// write for each position, however the thumb is moved.
TEST_F(SettingsPages, EachPositionANumberSliderReachesIsOneWrite) {
    CameraExposure().Flags = 1; // the reference slider is on while the exposure is automatic
    Control(106).Value = 120;
    Control(106).Maximum = 255;
    Control(0x100001).Value = 0x2802; // interpolation, deviation 40
    const struct {
        const CLSID& page;
        int slider;
        ULONG id;
        LONG (*sent)(long position); // what the driver gets for a position
    } pages[] = {
        {CLSID_OrvexAutoShutter, s::kReferenceSlider, 106, [](long position) { return LONG(position); }},
        {CLSID_OrvexAdvancedSettings, a::kDeviationSlider, 0x100001,
         [](long position) { return LONG(position << 8 | 2); }},
    };
    for (const auto& page : pages) {
        // Each page is stepped three ways while it stays open, so the positions accumulate from
        // one step to the next.
        Show(page.page);
        for (SliderStep step : {SliderStep::ArrowKey, SliderStep::Drag, SliderStep::DisplayMove}) {
            SCOPED_TRACE(testing::Message() << "slider " << page.slider << ", step " << int(step));
            // Counting the writes before and after each step proves there is exactly one write per
            // step, and the last write must match where the slider ended up.
            const size_t before = Values(page.id).size();
            StepSlider(page.slider, step);
            const std::vector<LONG> values = Values(page.id);
            ASSERT_EQ(values.size(), before + 1);
            EXPECT_EQ(values.back(), page.sent(SliderPosition(page.slider)));
        }
        ClosePage();
    }
}

TEST_F(SettingsPages, AdvancedSettingsWithoutExtendedFeaturesShowsOnlyTheOptions) {
    // The simulated camera reports no extended features, so the defect and frame-rate controls are
    // absent from the page.
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexAdvancedSettings);
    for (int id :
         {a::kDefectGroup, a::kDefectOff, a::kDefectMedian, a::kDefectInterpolation, a::kDeviationLabel,
          a::kDeviationEdit, a::kDeviationSlider, a::kDeviationSpin, a::kFrameRateReduction})
        EXPECT_FALSE(Exists(id)) << id;
    EXPECT_TRUE(Exists(a::kPhysicalUnits));
    EXPECT_FALSE(Checked(a::kPhysicalUnits)) << "the driver does not serve the option: it reads 0";
    Click(a::kPhysicalUnits); // goes nowhere, breaks nothing
    EXPECT_TRUE(Checked(a::kPhysicalUnits));
}

TEST_F(SettingsPages, AutoExposureRegionsAndReference) {
    // Flags 1 on the camera exposure record makes the page open with automatic exposure checked.
    CameraExposure().Flags = 1;
    Control(105).Value = 5;
    Control(106).Value = 120;
    Control(106).Minimum = 0;
    Control(106).Maximum = 255;
    Show(CLSID_OrvexAutoShutter);
    EXPECT_TRUE(Checked(s::kAutoExposure));
    EXPECT_TRUE(Checked(s::kFirstRegionRadio + 6)) << "region 5 is \"Bottom third\"";
    for (int index = 0; index < s::kRegionCount; ++index)
        EXPECT_TRUE(Enabled(s::kFirstRegionRadio + index));
    EXPECT_EQ(Text(s::kReferenceEdit), "120");
    EXPECT_EQ(SliderPosition(s::kReferenceSlider), 120);
    EXPECT_EQ(SliderMaximum(s::kReferenceSlider), 255);

    Click(s::kFirstRegionRadio + 5); // "Middle third"
    Click(s::kFirstRegionRadio + 6); // "Bottom third"
    Click(s::kFirstRegionRadio + 1); // "Circle"
    // The log shows the radios' values: the sixth radio sends 6, the seventh sends 5 and the
    // second sends 1.
    EXPECT_EQ(Values(105), (std::vector<LONG>{6, 5, 1}));
    Slide(s::kReferenceSlider, 90);
    // The slider's 90 goes into the edit, and the spin raises it to 91 before it is sent.
    SpinUp(s::kReferenceSpin);
    EXPECT_EQ(Text(s::kReferenceEdit), "91");
    EXPECT_EQ(Control(106).Value, 91);

    // Switching automatic exposure off keeps the time and disables what it drives.
    CameraExposure().Value = 777;
    // The record's value was changed behind the page's back; the set that turns automatic exposure
    // off must carry that value, 777, with flags 0.
    Click(s::kAutoExposure);
    EXPECT_EQ(scripted->SetsOf(PROPSETID_VIDCAP_CAMERACONTROL, 4).back().value, 777);
    EXPECT_EQ(CameraExposure().Flags, 0u);
    for (int id : {s::kReferenceSlider, s::kReferenceEdit, s::kReferenceSpin, s::kFirstRegionRadio})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(SettingsPages, AutoExposureOffAtOpeningDisablesTheReferenceButShowsIt) {
    // The camera exposure record is never created here, so the filter refuses reads of it and
    // automatic exposure opens unchecked.
    Control(106).Value = 64;
    Control(106).Maximum = 255;
    Show(CLSID_OrvexAutoShutter);
    EXPECT_FALSE(Checked(s::kAutoExposure));
    for (int id : {s::kReferenceSlider, s::kReferenceEdit, s::kReferenceSpin})
        EXPECT_FALSE(Enabled(id)) << id;
    // The reference still shows the driver's value even though its controls are disabled.
    EXPECT_EQ(Text(s::kReferenceEdit), "64");
    for (int index = 0; index < s::kRegionCount; ++index)
        EXPECT_FALSE(Enabled(s::kFirstRegionRadio + index));
}

TEST_F(SettingsPages, AutoExposureOnTheCameraWithoutExtendedFeatures) {
    OpenCamera("color-f7");
    ShowPageOverCamera(CLSID_OrvexAutoShutter);
    EXPECT_FALSE(Exists(s::kBacklightGroup));
    for (int index = 0; index < s::kRegionCount; ++index) {
        EXPECT_FALSE(Exists(s::kFirstRegionRadio + index));
        EXPECT_FALSE(Exists(s::kFirstRegionIconControl + index));
        EXPECT_FALSE(Exists(s::kFirstRegionLabel + index));
    }
    // On the real driver each click toggles the automatic bit in the shutter's control word, and
    // turning it on enables the reference slider.
    Click(s::kAutoExposure);
    EXPECT_TRUE(ControlWord(kSlotShutter) & kAutomaticBit);
    EXPECT_TRUE(Enabled(s::kReferenceSlider));
    Click(s::kAutoExposure);
    EXPECT_FALSE(ControlWord(kSlotShutter) & kAutomaticBit);
}

} // namespace
} // namespace pages_test
