// Settings kept in the registry: the DWORD read and write primitives, what shutdown stores, and the
// restore at the next start-up.
#include <gtest/gtest.h>

#include <limits>

#include "driver_src/controls/settings_persistence.h"
#include "platform/registry/registry_store.h"
#include "tests/controls/controls_fixture.h"

namespace {

using namespace controls_test;
namespace feature = regs::feature;

// Adds only a helper that sets up every slot, for tests that need all features present.
class SettingsPersistence : public ControlsTest {
protected:
    // Sets up every slot, as capability discovery does at start-up.
    void SetUpAllFeatures() {
        for (ULONG slot = 0; slot < kFeatureSlotCount; ++slot)
            SetUpSlot(FeatureSlot(slot));
    }
};

TEST_F(SettingsPersistence, OnlyDwordsOfAtMostFourBytesAreRead) {
    // Only REG_DWORD data of up to four bytes is read, little-endian into the low bytes: {0x34,
    // 0x12} gives 0x1234. Five bytes give STATUS_BUFFER_TOO_SMALL and thirteen give
    // STATUS_BUFFER_OVERFLOW. Other types are refused whatever their size.
    struct Case {
        const char* what;
        std::optional<StoredValue> stored;
        NTSTATUS status;
        ULONG value;
    } cases[] = {
        {"a DWORD", Dword(0x12345678), STATUS_SUCCESS, 0x12345678},
        {"two data bytes are the low bytes", StoredValue{REG_DWORD, {0x34, 0x12}}, STATUS_SUCCESS, 0x1234},
        {"five data bytes", StoredValue{REG_DWORD, {1, 2, 3, 4, 5}}, STATUS_BUFFER_TOO_SMALL, 0},
        {"more data than the query takes", StoredValue{REG_DWORD, std::vector<UCHAR>(13)},
         STATUS_BUFFER_OVERFLOW, 0},
        {"binary", StoredValue{REG_BINARY, {1, 0, 0, 0}}, STATUS_INVALID_PARAMETER, 0},
        {"a string", StoredValue{REG_SZ, {'7', 0, 0, 0}}, STATUS_INVALID_PARAMETER, 0},
        {"missing", std::nullopt, STATUS_OBJECT_NAME_NOT_FOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This value makes the key exist, so the missing case tests a missing value rather than a
        // missing key.
        PutDword(u"Other", 1); // the settings key exists
        if (c.stored)
            PutSetting(u"Gain", *c.stored);
        // A sentinel that shows whether the output was written.
        ULONG value = 0xDEADBEEF;
        EXPECT_EQ(ReadDwordSetting(RegistryDevice(), u"Gain", &value), c.status);
        EXPECT_EQ(value, NT_SUCCESS(c.status) ? c.value : 0xDEADBEEF) << "written only on success";
        // Each case starts again from a restart. The missing case depends on it, since earlier
        // cases stored Gain.
        Restart();
    }
}

// Before the first write, both the driver's read and the store report nothing; the write creates
// the key.
TEST_F(SettingsPersistence, ANewCameraHasNoSettingsKeyUntilOneIsWritten) {
    ULONG value = 0;
    EXPECT_EQ(ReadDwordSetting(RegistryDevice(), u"Gain", &value), STATUS_OBJECT_NAME_NOT_FOUND);
    EXPECT_EQ(GetSetting(u"Gain"), std::nullopt);
    ASSERT_EQ(WriteDwordSetting(RegistryDevice(), u"Gain", 0x82000100), STATUS_SUCCESS);
    EXPECT_EQ(GetSetting(u"Gain"), Dword(0x82000100));
    EXPECT_EQ(ReadDwordSetting(RegistryDevice(), u"Gain", &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 0x82000100u);
}

TEST_F(SettingsPersistence, MissingValueBufferIsReportedAndLeavesNothingOpen) {
    PutDword(u"Gain", 7);
    ULONG value = 0;
    // Fails the first allocation with the settings buffer's tag. The read reports it and leaves
    // value at 0.
    pool::FailNthAllocationWithTag(kTagSettingsBuffer, 1);
    EXPECT_EQ(ReadDwordSetting(RegistryDevice(), u"Gain", &value), STATUS_INSUFFICIENT_RESOURCES);
    // Faults are cleared before the checks, so later allocations, teardown included, are not
    // failed.
    pool::ClearAllocationFaults();
    EXPECT_EQ(value, 0u);
}

// What start-up makes of settings that are not DWORDs, or short ones.
TEST_F(SettingsPersistence, SetUpRestoresOnlyDwordSettings) {
    // cameraValue is the gain the camera holds afterwards. 40 is its power-up gain, as the
    // power-cycle test also shows.
    struct Case {
        const char* what;
        StoredValue stored;
        bool registryFails;
        bool written;
        ULONG cameraValue;
    } cases[] = {
        {"binary: the camera keeps its power-up gain", StoredValue{REG_BINARY, {0x00, 0x01, 0x00, 0x82}},
         false, false, 40},
        {"a two-byte DWORD fills the low bytes", StoredValue{REG_DWORD, {0x00, 0x01}}, false, true, 0x100},
        {"the registry fails: as if nothing were saved", Dword(0x82000100), true, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case restarts, so the gain restored by the previous case does not carry over.
        Restart();
        PutSetting(u"Gain", c.stored);
        // Clearing the bus log makes Writes count only what SetUpSlot sends.
        rig->Bus().ClearLog();
        if (c.registryFails)
            registry::FailNextCalls(STATUS_REGISTRY_IO_FAILED, 100);
        // The slot still sets up with a failing registry; only the restore is skipped.
        ASSERT_EQ(SetUpSlot(kSlotGain), STATUS_SUCCESS);
        // A count of 0 ends the failures before the checks and the next case.
        registry::FailNextCalls(STATUS_REGISTRY_IO_FAILED, 0);
        EXPECT_EQ(Writes().size(), c.written ? 1u : 0u);
        // {0x00, 0x01} read little-endian is 0x100.
        EXPECT_EQ(regs::control::Value(CameraControl(feature::GAIN)), c.cameraValue);
    }
}

TEST_F(SettingsPersistence, AnAbsentFeatureIsNotSavedAndItsOldSettingStays) {
    PutDword(u"Hue", 0x82000123);
    // Setting up Hue reports the feature absent on this camera.
    ASSERT_EQ(SetUpSlot(kSlotHue), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(SaveFeature(device, kSlotHue, u"Hue"), STATUS_NOT_SUPPORTED);
    // Iris was never set up, and saving it is refused the same way.
    EXPECT_EQ(SaveFeature(device, kSlotIris, u"Iris"), STATUS_NOT_SUPPORTED);
    SaveAllSettings(device);
    // The save skips absent features, so the earlier Hue stays stored and Iris is never created.
    EXPECT_EQ(GetSetting(u"Hue"), Dword(0x82000123));
    EXPECT_EQ(GetSetting(u"Iris"), std::nullopt);
    // A slot equal to the count lies past the end and is refused as a parameter error.
    EXPECT_EQ(SaveFeature(device, kFeatureSlotCount, u"Beyond"), STATUS_INVALID_PARAMETER);
}

// Shutdown stores each present feature's word as the driver holds it, the absolute value of a
// feature running on a manual absolute value, and the trigger mode word.
TEST_F(SettingsPersistence, SaveAllStoresTheRecordsWordsAndManualAbsoluteValues) {
    // A stale absolute value. The checks below show it stays while Shutter runs automatic.
    PutSingle(u"ShutterAbs", 0.5f); // left from an earlier run
    SetUpAllFeatures();
    FeatureRecord* features = device->Features;
    // Shutter automatic: its absolute value is the camera's to choose, the stored one stays.
    ASSERT_EQ(SetFeatureInteger(device, feature::SHUTTER, &features[kSlotShutter], kControlFlagAutomatic, 0),
              STATUS_SUCCESS);
    // Trigger delay on a manual absolute value.
    AbsExposureRecord delay{};
    delay.Value = 0.05f;
    ASSERT_EQ(
        SetFeatureAbsolute(device, feature::TRIGGER_DELAY, &features[kSlotTriggerDelay], kCommandBase, delay),
        STATUS_SUCCESS);
    ASSERT_EQ(SetFeatureInteger(device, feature::GAIN, &features[kSlotGain], 0, 300), STATUS_SUCCESS);
    // Set directly in the extension; the save stores the word as the extension holds it.
    device->TriggerModeWord = 0x82010000;
    // Clearing the bus log lets the next check count only traffic from the save.
    rig->Bus().ClearLog();

    SaveAllSettings(device);
    EXPECT_EQ(Traffic(), 0u) << "the camera is not read";
    EXPECT_EQ(GetSetting(u"Gain"), Dword(features[kSlotGain].Control));
    // Gain 300 shows in the low bits as 0x12C.
    EXPECT_EQ(features[kSlotGain].Control, 0x8200012Cu);
    EXPECT_EQ(GetSetting(u"Brightness"), Dword(features[kSlotBrightness].Control));
    EXPECT_EQ(GetSetting(u"Focus"), Dword(features[kSlotFocus].Control));
    EXPECT_EQ(GetSetting(u"Zoom"), Dword(features[kSlotZoom].Control));
    EXPECT_EQ(GetSetting(u"Shutter"), Dword(features[kSlotShutter].Control));
    EXPECT_EQ(GetSetting(u"ShutterAbs"), Single(0.5f));
    EXPECT_EQ(GetSetting(u"TriggerDelay"), Dword(features[kSlotTriggerDelay].Control));
    EXPECT_EQ(GetSetting(u"TriggerDelayAbs"), Single(0.05f));
    EXPECT_EQ(GetSetting(u"ExposureAutoMax"), Dword(features[kSlotExposureAutoMax].Control));
    // Exposure auto max is stored with its last written absolute value, although the test set
    // none.
    EXPECT_EQ(GetSetting(u"ExposureAutoMaxAbs"), Single(features[kSlotExposureAutoMax].AbsoluteLastWritten));
    EXPECT_EQ(GetSetting(u"TriggerMode"), Dword(0x82010000));
    // Gain and brightness ran on integer values here, so their Abs names stay empty, as do the
    // absent features.
    for (const char16_t* absent : {u"Hue", u"Iris", u"Saturation", u"GainAbs", u"BrightnessAbs"})
        EXPECT_EQ(GetSetting(absent), std::nullopt);
}

// The order shows in which settings a failing registry loses: failing the first n calls of the
// save loses a growing prefix of the settings, one at a time, and only those.
TEST_F(SettingsPersistence, SaveAllStoresInItsOrderAndAFailedWriteLosesOnlyItsOwnSetting) {
    // The twelve names in the order the save writes them.
    const std::vector<std::u16string> order = {
        u"Brightness",      u"Gamma",           u"ShutterAbs",   u"Shutter", u"Gain",
        u"Focus",           u"TriggerDelayAbs", u"TriggerDelay", u"Zoom",    u"ExposureAutoMaxAbs",
        u"ExposureAutoMax", u"TriggerMode"};
    size_t lost = 0;
    // failing grows from 0, and lost counts the leading names missing after each save. One setting
    // can take several registry calls, so lost may stay the same for several counts.
    for (size_t failing = 0; lost < order.size() && failing < 100; ++failing) {
        SCOPED_TRACE(::testing::Message() << failing << " failing calls");
        Restart();
        SetUpAllFeatures();
        // Fails the first `failing` registry calls of the save.
        registry::FailNextCalls(STATUS_REGISTRY_IO_FAILED, failing);
        SaveAllSettings(device);
        registry::FailNextCalls(STATUS_REGISTRY_IO_FAILED, 0);
        // Steps past the names lost so far; every name after them must still have been stored.
        while (lost < order.size() && !GetSetting(order[lost]))
            ++lost;
        for (size_t i = lost; i < order.size(); ++i)
            EXPECT_NE(GetSetting(order[i]), std::nullopt) << "only a prefix is lost";
    }
    // Within 100 failing calls every name is lost, so the list covers the whole save.
    EXPECT_EQ(lost, order.size());
}

// The whole round: settings stored at shutdown come back after the camera lost them.
TEST_F(SettingsPersistence, SettingsSurviveAPowerCycleOfTheCamera) {
    SetUpAllFeatures();
    FeatureRecord* features = device->Features;
    ASSERT_EQ(SetFeatureInteger(device, feature::GAIN, &features[kSlotGain], 0, 300), STATUS_SUCCESS);
    ASSERT_EQ(SetFeatureInteger(device, feature::BRIGHTNESS, &features[kSlotBrightness], 0, 7),
              STATUS_SUCCESS);
    AbsExposureRecord shutter{};
    shutter.Value = 0.25f;
    ASSERT_EQ(SetFeatureAbsolute(device, feature::SHUTTER, &features[kSlotShutter], kCommandBase, shutter),
              STATUS_SUCCESS);
    SaveAllSettings(device);

    // Resetting through INITIALIZE returns the camera to its power-up values.
    Camera().PokeRegister(kCommandBase + regs::INITIALIZE, regs::kInitializeReset);
    kclock::Advance(1'000'000); // 100 ms: INITIALIZE has finished
    ASSERT_EQ(regs::control::Value(CameraControl(feature::GAIN)), 40u) << "the camera forgot";
    // Clearing the records leaves the registry as the only source for the restore.
    std::fill(std::begin(device->Features), std::end(device->Features), FeatureRecord{});

    SetUpAllFeatures();
    EXPECT_EQ(regs::control::Value(CameraControl(feature::GAIN)), 300u);
    EXPECT_EQ(regs::control::Value(CameraControl(feature::BRIGHTNESS)), 7u);
    // The shutter's absolute 0.25 comes back as the float bits of that camera register.
    EXPECT_EQ(std::bit_cast<float>(Camera().PeekRegister(0xF0F01078)), 0.25f);
}

class TwoCameras : public SettingsPersistence {
protected:
    // Two cameras from two profiles. The registry helpers take the camera index as their last
    // argument.
    kit::Profiles Profiles() override { return {ProfilePath(1), ProfilePath(2)}; }
};

TEST_F(TwoCameras, EachKeepsItsOwnSettings) {
    // The low bits are 0x64 = 100 and 0xC8 = 200.
    PutDword(u"Gain", 0x82000064, 0);
    PutDword(u"Gain", 0x820000C8, 1);
    for (size_t camera = 0; camera < 2; ++camera)
        ASSERT_EQ(SetUpSlot(kSlotGain, rig->Extension(camera)), STATUS_SUCCESS);
    EXPECT_EQ(regs::control::Value(rig->Camera(0).PeekRegister(ControlAt(feature::GAIN))), 100u);
    EXPECT_EQ(regs::control::Value(rig->Camera(1).PeekRegister(ControlAt(feature::GAIN))), 200u);

    rig->Extension(1)->TriggerModeWord = 0x80000000;
    // Saving camera 1 writes under camera 1 only, so camera 0 gets no TriggerMode.
    SaveAllSettings(rig->Extension(1));
    EXPECT_EQ(GetSetting(u"TriggerMode", 0), std::nullopt);
    EXPECT_EQ(GetSetting(u"TriggerMode", 1), Dword(0x80000000));
}

} // namespace
