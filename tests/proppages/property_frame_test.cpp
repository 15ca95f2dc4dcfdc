// The property frame as a DirectShow host shows a filter's pages: found through the registry,
// loaded from the server the registry names, one tab per page, and changes that outlive the run
// through the driver's settings.
#include "include/zeldcam/identifiers.h"
#include "platform/com/activation.h"
#include "platform/dshow/property_frame.h"
#include "platform/kernel/clock.h"
#include "platform/win32/user32.h"
#include "platform/win32/user_input.h"
#include "proppages/exposure_slider.h"
#include "proppages/resource_ids.h"
#include "tests/proppages/page_host.h"

namespace pages_test {
namespace {

using namespace zeldcam::ids;

const CLSID kPages[] = {CLSID_OrvexVideoControl, CLSID_OrvexAdvancedSettings, CLSID_OrvexAutoShutter};

class Frame : public PageHost {
protected:
    void TearDown() override {
        frame.reset();
        PageHost::TearDown();
    }
    HRESULT Open() {
        IUnknown* object = static_cast<IKsPropertySet*>(filter.Get());
        return PropertyFrame::Create(nullptr, u"Camera Properties", 1, &object, 3, kPages, frame);
    }
    HWND PageItem(int id) { return GetDlgItem(frame->ActivePageWindow(), id); }
    std::unique_ptr<PropertyFrame> frame;
};

TEST_F(Frame, PagesAreFoundOnlyThroughTheirRegistration) {
    OpenCamera("color-f7");
    EXPECT_EQ(Open(), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(frame);
    ASSERT_EQ(server->Register(), S_OK);
    ASSERT_EQ(Open(), S_OK);
    ASSERT_EQ(frame->PageCount(), 3u);
    EXPECT_EQ(frame->PageTitle(0), "Video Control");
    EXPECT_EQ(frame->PageTitle(2), "Auto Exposure");
    // One page at a time, the tab choosing which.
    ASSERT_NE(frame->ActivePageWindow(), nullptr);
    EXPECT_NE(PageItem(orvex::video::kExposureSlider), nullptr);
    HWND tabs = GetWindow(frame->Window(), GW_CHILD);
    ASSERT_TRUE(user_input::ChooseTab(tabs, 2));
    EXPECT_EQ(frame->ActivePage(), 2u);
    EXPECT_NE(PageItem(orvex::shutter::kAutoExposure), nullptr);
    EXPECT_EQ(PageItem(orvex::video::kExposureSlider), nullptr);
    // Cancel ends the frame.
    ASSERT_TRUE(user_input::ClickButton(GetDlgItem(frame->Window(), IDCANCEL)));
    EXPECT_TRUE(frame->Finished());
    EXPECT_EQ(frame->ActivePageWindow(), nullptr);
}

// A person without a mouse: Tab leaves the frame's tabs and buttons for the page's first control,
// the arrow keys work it and change the page, Enter closes the frame as its OK button would.
TEST_F(Frame, TheKeyboardReachesThePageFromTheFrameAndEnterIsOk) {
    OpenCamera("color-f7");
    ASSERT_EQ(server->Register(), S_OK);
    ASSERT_EQ(Open(), S_OK);
    const HWND tabs = GetWindow(frame->Window(), GW_CHILD);
    ASSERT_EQ(GetFocus(), tabs);
    EXPECT_TRUE(user_input::PressKey(tabs, user_input::Key::Right));
    EXPECT_EQ(frame->ActivePage(), 1u);
    EXPECT_TRUE(user_input::PressKey(tabs, user_input::Key::Left));
    EXPECT_EQ(frame->ActivePage(), 0u);

    // The tabs, OK, Cancel (Apply is off), then the exposure slider.
    for (int press = 0; press < 3; ++press)
        EXPECT_TRUE(user_input::PressKey(GetFocus(), user_input::Key::Tab));
    const HWND slider = PageItem(orvex::video::kExposureSlider);
    ASSERT_EQ(GetFocus(), slider);
    const int position = int(SendMessageW(slider, TBM_GETPOS, 0, 0)) + 1;
    EXPECT_TRUE(user_input::PressKey(slider, user_input::Key::Right));
    const float minimum = 0.00002f, maximum = 0.5f; // the camera's range
    const float seconds = SliderToSeconds(position, minimum, maximum);
    EXPECT_NEAR(AbsoluteValue(kSlotShutter), seconds, seconds * 0.01);

    EXPECT_TRUE(user_input::PressKey(GetFocus(), user_input::Key::Enter));
    EXPECT_TRUE(frame->Finished());
}

TEST_F(Frame, AnExposureSetInTheFrameIsTheCamerasAfterTheDriverLoadsAgain) {
    OpenCamera("color-f7");
    ASSERT_EQ(server->Register(), S_OK);
    ASSERT_EQ(Open(), S_OK);
    const float minimum = 0.00002f, maximum = 0.5f; // the camera's range
    const int position = SecondsToSlider(1.0f / 250, minimum, maximum);
    ASSERT_TRUE(user_input::MoveThumb(PageItem(orvex::video::kExposureSlider), position));
    char16_t physical[64] = {};
    GetDlgItemTextW(frame->ActivePageWindow(), orvex::video::kPhysical, physical, 64);
    EXPECT_EQ(std::u16string(physical), u"0.004000") << "Physical follows the slider";
    ASSERT_TRUE(user_input::ClickButton(GetDlgItem(frame->Window(), IDOK)));
    EXPECT_TRUE(frame->Finished());
    frame.reset();
    CoFreeUnusedLibraries();

    // The driver stores the settings when it unloads and puts them back when it loads.
    kclock::SetSpeed(200);
    ASSERT_EQ(rig->Restart(), STATUS_SUCCESS);
    kclock::Freeze();
    EXPECT_NEAR(AbsoluteValue(kSlotShutter), 1.0 / 250, 1.0 / 250 * 0.01);
}

} // namespace
} // namespace pages_test
