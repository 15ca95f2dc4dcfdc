// Capability discovery through a real start-up: which property items each camera offers, with
// whose ranges; the firmware and capability rules of the maker's families; the colour defaults,
// the description, the restored trigger mode, and pointer registers of 0 never followed.
#include <gtest/gtest.h>

#include "driver_src/controls/device_property_table.h"
#include "driver_src/controls/settings_persistence.h"
#include "driver_src/device/register_map.h"
#include "include/zeldcam/identifiers.h"
#include "include/zeldcam/property_ids.h"
#include "platform/registry/registry_store.h"
#include "tests/kit/camera_rig.h"

namespace {

using namespace zeldcam::ids;

// A profile written in the test: identity, firmware and whatever the case needs.
sim::CameraProfile Profile(const std::string& chipIdHi, const std::string& sections) {
    // chipIdHi and sections are spliced into one JSON object after the fixed identity, so sections
    // must be empty or begin with a comma, as every caller's does.
    return sim::ParseProfile(R"({"name": "test", "vendor_id": "0x000A47", "chip_id_hi": ")" + chipIdHi +
                                 R"(", "chip_id_lo": "0x00000007", "vendor_name": "Orvex Imaging", "model_name": "T")" +
                                 sections + "}",
                             "test.json");
}

// An item counts as offered only when it exists and has both a get and a set handler; a missing
// item gives false.
bool Supported(DeviceExtension* device, const GUID& set, ULONG id) {
    const KSPROPERTY_ITEM* item = FindDeviceProperty(device, set, id);
    return item && item->GetSupported && item->SetSupported;
}

// The range and default a bound item reports to clients.
struct Reported {
    LONG minimum, maximum, fallback;
};
// Expects the item to exist, with the stepping bounds in members list 0 and the default LONG in
// members list 1.
Reported RangeOf(DeviceExtension* device, const GUID& set, ULONG id) {
    const auto* values = static_cast<const KSPROPERTY_VALUES*>(FindDeviceProperty(device, set, id)->Values);
    const auto* stepping = static_cast<const KSPROPERTY_STEPPING_LONG*>(values->MembersList[0].Members);
    return {stepping->Bounds.SignedMinimum, stepping->Bounds.SignedMaximum,
            *static_cast<const LONG*>(values->MembersList[1].Members)};
}

// The clock runs 200 times faster so that start-up waits pass quickly, and each test gets a fresh
// in-memory registry so that saved settings from one test do not reach the next. TearDown undoes
// both.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        kclock::SetSpeed(200);
        registry::OpenInMemoryStore();
    }
    void TearDown() override {
        registry::CloseStore();
        kclock::SetSpeed(1);
    }
};

// A camera whose only feature is brightness, 16..200 at 77: that item takes those numbers, and
// every other picture and camera-control item listed stays unbound.
TEST_F(Discovery, ABrightnessOnlyCameraOffersBrightnessWithItsOwnRange) {
    kit::CameraRig rig(std::vector{Profile("0x01", R"(, "features": {"brightness": {"min": 16, "max": 200, "value": 77}})")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    EXPECT_TRUE(Supported(device, PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS));
    const Reported range = RangeOf(device, PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS);
    EXPECT_EQ(range.minimum, 16);
    EXPECT_EQ(range.maximum, 200);
    EXPECT_EQ(range.fallback, 77) << "the default is the camera's power-on value";
    for (ULONG id : {KSPROPERTY_VIDEOPROCAMP_SHARPNESS, KSPROPERTY_VIDEOPROCAMP_HUE, KSPROPERTY_VIDEOPROCAMP_SATURATION,
                     KSPROPERTY_VIDEOPROCAMP_GAIN, KSPROPERTY_VIDEOPROCAMP_GAMMA, KSPROPERTY_VIDEOPROCAMP_WHITEBALANCE,
                     KSPROPERTY_VIDEOPROCAMP_BACKLIGHT_COMPENSATION})
        EXPECT_FALSE(Supported(device, PROPSETID_VIDCAP_VIDEOPROCAMP, id)) << id;
    for (ULONG id : {KSPROPERTY_CAMERACONTROL_FOCUS, KSPROPERTY_CAMERACONTROL_ZOOM, KSPROPERTY_CAMERACONTROL_EXPOSURE,
                     KSPROPERTY_CAMERACONTROL_IRIS})
        EXPECT_FALSE(Supported(device, PROPSETID_VIDCAP_CAMERACONTROL, id)) << id;
    EXPECT_EQ(device->Features[kSlotGain].Inquiry, 0u) << "an absent feature's inquiry word is cleared";
}

// The maker section gives each camera a software trigger, and the test takes a non-zero VendorCaps
// to mean the capability word was read. For chip 0x20, 10216 gives 216 modulo 10000, which is
// below 217, so only that case sets the early frame-rate flag.
TEST_F(Discovery, FirmwareDecidesWhetherTheMakersCapabilityWordIsRead) {
    struct Case {
        const char* chip;
        ULONG firmware;
        bool capsRead;
        bool earlyFrameRate;
    } cases[] = {
        {"0x11", 3110, false, false}, // between the windows
        {"0x11", 3050, true, false},  // in 3028..3100
        {"0x11", 3113, true, false},  // above 3112
        {"0x20", 10216, true, true},  // below 217 modulo 10000: frames per second in FRAME_INTERVAL_INQ
        {"0x20", 10217, true, false},
    };
    // Each case starts a fresh rig, and the trace names the chip and firmware in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " firmware " + std::to_string(c.firmware));
        kit::CameraRig rig(std::vector{Profile(
            c.chip, R"(, "firmware_version": )" + std::to_string(c.firmware) + R"(, "maker": {"software_trigger": true})")});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        EXPECT_EQ(rig.Extension()->FirmwareVersion, c.firmware);
        EXPECT_EQ(rig.Extension()->VendorCaps != 0, c.capsRead);
        EXPECT_EQ((rig.Extension()->ModelFlags & kFlagEarlyFrameRateRegister) != 0, c.earlyFrameRate);
    }
}

// Exposure is in the property's log-base-2 seconds: 0.5 s is 2^-1, while 20 us and 0.01 s (log2
// about -15.6 and -6.6) come out as -15 and -6. The family-2 camera has no absolute shutter, so
// its keys come from the family table instead.
TEST_F(Discovery, ExposureRangeIsInKeysFromTheFamilyTableOrTheAbsoluteRange) {
    // A family-2 camera whose shutter has no absolute control: the family's keys, -14..1, default -5.
    kit::CameraRig family2(std::vector{Profile("0x10", R"(, "features": {"shutter": {"min": 0, "max": 900, "value": 300}})")});
    ASSERT_EQ(family2.Start(), STATUS_SUCCESS);
    Reported range = RangeOf(family2.Extension(), PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE);
    EXPECT_EQ(range.minimum, -14);
    EXPECT_EQ(range.maximum, 1);
    EXPECT_EQ(range.fallback, -5);
    EXPECT_TRUE(Supported(family2.Extension(), PROPSETID_ORVEX_CONTROL, kControlExposureKey));
    EXPECT_FALSE(Supported(family2.Extension(), PROPSETID_ORVEX_CONTROL, kControlShutterSeconds));

    // color-f7's absolute shutter: 20 us .. 0.5 s, 0.01 s at power-up.
    kit::CameraRig colour("color-f7");
    ASSERT_EQ(colour.Start(), STATUS_SUCCESS);
    DeviceExtension* device = colour.Extension();
    range = RangeOf(device, PROPSETID_VIDCAP_CAMERACONTROL, KSPROPERTY_CAMERACONTROL_EXPOSURE);
    EXPECT_EQ(range.minimum, -15);
    EXPECT_EQ(range.maximum, -1);
    EXPECT_EQ(range.fallback, -6);
    for (ULONG id : {kControlShutterRegister, kControlShutterSeconds, kControlExposureKey, kControlGainHundredthsDb,
                     kControlExposureAutoMaxSeconds, kControlTrigger, kControlSoftwareTrigger, kControlAutoFunctions,
                     kControlWhiteBalanceUB, kControlWhiteBalanceVR, kControlWhiteBalanceThird,
                     kControlOnePushWhiteBalance, kControlRegister122})
        EXPECT_TRUE(Supported(device, PROPSETID_ORVEX_CONTROL, id)) << id;
    // color-f7 also carries the maker's white balance, which matches the three white-balance
    // controls bound above.
    EXPECT_TRUE(device->MakerWhiteBalance);
}

// A 200-character description keeps its first 127 characters plus a terminator. The identity-like
// matrix of 64s in the maker section becomes the colour defaults unchanged. The image-processing
// ids are checked as raw numbers: four are unbound and five stay bound.
TEST_F(Discovery, ColourDefaultsDescriptionAndImageProcessingSupport) {
    const std::string description(200, 'd');
    kit::CameraRig rig(std::vector{Profile("0x11", R"(, "firmware_version": 3120, "maker": {"color_matrix":
        [64, 0, 0, 0, 64, 0, 0, 0, 64], "description": ")" + description + R"("}, "fixed_formats": {"0": {"modes": {"5": [4]}}})")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    const LONG identity[9] = {64, 0, 0, 0, 64, 0, 0, 0, 64};
    EXPECT_TRUE(std::equal(std::begin(identity), std::end(identity), device->ColorMatrixDefaults));
    EXPECT_EQ(device->CameraDescription.Count, 128u) << "127 characters and the terminator";
    EXPECT_EQ(std::string(device->CameraDescription.Buffer), description.substr(0, 127));
    // A monochrome camera: colour correction off, defect handling and the stored value stay.
    for (ULONG id : {0u, 1u, 9u, 12u})
        EXPECT_FALSE(Supported(device, PROPSETID_ORVEX_IMAGEPROC, id)) << id;
    for (ULONG id : {10u, 11u, 32u, 36u, 37u})
        EXPECT_TRUE(Supported(device, PROPSETID_ORVEX_IMAGEPROC, id)) << id;
    EXPECT_TRUE(device->CentreImage);
}

// The word is saved through the registry before Start. Clearing bit 25 and the low bits 0x123 from
// 0x830E0123 leaves 0x810E0000, which both the extension holds and start-up writes to the camera's
// trigger register.
TEST_F(Discovery, SavedTriggerModeComesBackWithTheTriggerOff) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(WriteDwordSetting(rig.Device().physicalDevice, u"TriggerMode", 0x830E0123), STATUS_SUCCESS);
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    // Polarity (bit 24) and mode 14 (bits 19..16) return; on (bit 25) and the parameter do not.
    EXPECT_EQ(rig.Extension()->TriggerModeWord, 0x810E0000u);
    EXPECT_EQ(rig.Camera().PeekRegister(rig.Camera().Profile().commandRegsBase + regs::TRIGGER_MODE), 0x810E0000u);
}

// Both pointer registers hold 0 in the profile, so start-up must not follow them. The matrix then
// falls back to the 90/-13 defaults instead of the profile's 1..9, and the description stays
// empty.
TEST_F(Discovery, PointerRegistersOfZeroAreNeverFollowed) {
    // The maker's colour matrix and description pointers read 0: "not present", not 0xF0000000.
    kit::CameraRig rig(std::vector{Profile("0x11", R"(, "firmware_version": 3120, "maker": {"color_matrix":
        [1, 2, 3, 4, 5, 6, 7, 8, 9], "description": "x", "registers": {"0x570": 0, "0x554": 0}})")});
    rig.Bus().ClearLog();
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    for (const auto& request : rig.Bus().Log()) {
        if (request.function == REQUEST_ASYNC_READ || request.function == REQUEST_ASYNC_WRITE) {
            // A pointer of 0 would turn into 0xF0000000 (0xF0000000 + 4 × 0, as 0x3C0000 gives
            // 0xF0F00000), while every register start-up may legitimately touch lies at 0xF0000400
            // or above.
            EXPECT_TRUE(request.offsetLow >= 0xF0000400) << std::hex << request.offsetLow;
        }
    }
    const LONG defaults[9] = {90, -13, -13, -13, 90, -13, -13, -13, 90};
    EXPECT_TRUE(std::equal(std::begin(defaults), std::end(defaults), rig.Extension()->ColorMatrixDefaults));
    EXPECT_EQ(rig.Extension()->CameraDescription.Count, 0u);
}

} // namespace
