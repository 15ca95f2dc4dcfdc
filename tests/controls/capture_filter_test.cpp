// The capture filter's property interfaces over a started camera: the typed camera and video
// interfaces with their ranges, and IKsPropertySet with the class's checks (support, minimum sizes,
// the size query) in front of the driver.
#include "platform/streamclass/capture_filter.h"

#include <vector>

#include "include/zeldcam/property_ids.h"
#include "tests/controls/property_requests.h"

namespace {

using streamclass::CaptureFilter;

// Open starts the rig on a profile and wraps its host and device in a CaptureFilter. TearDown
// expects the filter's final Release to return 0, so every interface a test takes must be
// released.
class Filter : public controls_test::PropertyRequests {
protected:
    void Open(const std::string& profile) {
        Start(profile);
        filter = CaptureFilter::Create(rig->Host(), rig->Device());
    }
    void TearDown() override {
        if (filter) {
            EXPECT_EQ(filter->Release(), 0u);
        }
        PropertyRequests::TearDown();
    }
    CaptureFilter* filter = nullptr;
};

// Through IAMVideoProcAmp, brightness reports 0..255 step 1 default 128 with manual control, takes
// 200 and refuses 999. Contrast, which the camera does not publish, is unsupported. Through
// IAMCameraControl, exposure reads -1.
TEST_F(Filter, TheTypedInterfacesReadRangesAndSetValuesThroughTheDriver) {
    Open("yuv-fixed");
    IAMVideoProcAmp* video = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IAMVideoProcAmp, reinterpret_cast<void**>(&video)), S_OK);
    long minimum = 0, maximum = 0, step = 0, defaultValue = 0, caps = 0;
    ASSERT_EQ(video->GetRange(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &minimum, &maximum, &step, &defaultValue, &caps), S_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 255);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(defaultValue, 128);
    // Only the manual bit is checked; other caps bits may also be set.
    EXPECT_EQ(caps & VideoProcAmp_Flags_Manual, VideoProcAmp_Flags_Manual);
    ASSERT_EQ(video->Set(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 200, VideoProcAmp_Flags_Manual), S_OK);
    long value = 0, flags = 0;
    ASSERT_EQ(video->Get(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &value, &flags), S_OK);
    EXPECT_EQ(value, 200);
    // 999 is past the reported maximum of 255.
    EXPECT_EQ(video->Set(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 999, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(video->GetRange(KSPROPERTY_VIDEOPROCAMP_CONTRAST, &minimum, &maximum, &step, &defaultValue, &caps),
              E_PROP_ID_UNSUPPORTED) << "an item the camera does not publish";
    video->Release();

    IAMCameraControl* camera = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IAMCameraControl, reinterpret_cast<void**>(&camera)), S_OK);
    ASSERT_EQ(camera->Get(KSPROPERTY_CAMERACONTROL_EXPOSURE, &value, &flags), S_OK);
    EXPECT_EQ(value, -1);
    // IKsPropertySet must be reachable from the camera-control interface as well as from the
    // filter.
    IKsPropertySet* properties = nullptr;
    ASSERT_EQ(camera->QueryInterface(IID_IKsPropertySet, reinterpret_cast<void**>(&properties)), S_OK)
        << "every face reaches the others";
    properties->Release();
    // Each interface obtained is released, so the count in TearDown reaches 0.
    camera->Release();
}

// QuerySupported answers get and set for the control-register item, and unsupported for the
// unknown id 4242.
TEST_F(Filter, KsPropertySetKeepsTheClassChecksAndTheSizeQuery) {
    Open("color-f7");
    ULONG support = 0;
    ASSERT_EQ(filter->QuerySupported(zeldcam::ids::PROPSETID_ORVEX_CONTROL, zeldcam::ids::kControlRegisterOffset, &support),
              S_OK);
    EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    EXPECT_EQ(filter->QuerySupported(zeldcam::ids::PROPSETID_ORVEX_CONTROL, 4242, &support), E_PROP_ID_UNSUPPORTED);

    // The pages' and the plug-in's convention: one zero-filled record as instance and data.
    std::vector<uint8_t> record(48, 0);
    // A Get with no data buffer is a size query: it returns HRESULT_MORE_DATA with 48 bytes
    // needed. A 40-byte buffer is too small, and 48 bytes succeed with 48 returned.
    ULONG returned = 0;
    EXPECT_EQ(filter->Get(zeldcam::ids::PROPSETID_ORVEX_CONTROL, zeldcam::ids::kControlRegisterOffset, record.data(), 48,
                          nullptr, 0, &returned),
              HRESULT_MORE_DATA);
    EXPECT_EQ(returned, 48u) << "the size query";
    EXPECT_EQ(filter->Get(zeldcam::ids::PROPSETID_ORVEX_CONTROL, zeldcam::ids::kControlRegisterOffset, record.data(), 48,
                          record.data(), 40, &returned),
              HRESULT_INSUFFICIENT_BUFFER);
    ASSERT_EQ(filter->Get(zeldcam::ids::PROPSETID_ORVEX_CONTROL, zeldcam::ids::kControlRegisterOffset, record.data(), 48,
                          record.data(), 48, &returned),
              S_OK);
    EXPECT_EQ(returned, 48u);
    // Dropped frames cannot be set, so Set answers not supported.
    EXPECT_EQ(filter->Set(PROPSETID_VIDCAP_DROPPEDFRAMES, 0, nullptr, 0, record.data(), 48), HRESULT_NOT_SUPPORTED)
        << "an item that cannot be set";
}

} // namespace
