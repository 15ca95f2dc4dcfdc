// The maker's control set through the adapter's property requests on started cameras: the register
// pass-through, white balance in both layouts, the trigger, the packed automatic functions,
// placement and binning, the trigger delay in microseconds, the exposure auto maximum's switch,
// the write block, and records refused from buffers that cannot hold them.
#include <bit>
#include <cstring>
#include <fstream>
#include <vector>

#include "driver_src/controls/feature_slots.h"
#include "driver_src/device/register_map.h"
#include "include/zeldcam/property_ids.h"
#include "tests/controls/controls_fixture.h"
#include "tests/controls/property_requests.h"

namespace {

using controls_test::Answer;
namespace ids = zeldcam::ids;
using zeldcam::ids::PROPSETID_ORVEX_CONTROL;

class MakerControl : public controls_test::PropertyRequests {
protected:
    Answer GetRecord(ULONG id, ControlRecord* record) {
        return Get(PROPSETID_ORVEX_CONTROL, id, record, sizeof(*record));
    }
    Answer SetRecord(ULONG id, LONG value, ULONG flags) {
        ControlRecord record{};
        record.Value = value;
        record.Flags = flags;
        return Set(PROPSETID_ORVEX_CONTROL, id, &record, sizeof(record));
    }
    ULONG Peek(ULONG address) { return rig->Camera().PeekRegister(address); }
};

TEST_F(MakerControl, ThePassThroughReadsAndWritesAnyRegister) {
    Start("color-f7");
    ASSERT_EQ(SetRecord(ids::kControlRegisterOffset, 0x614, 0).status, STATUS_SUCCESS);
    ControlRecord record{};
    rig->Bus().ClearLog();
    ASSERT_EQ(GetRecord(ids::kControlRegisterValue, &record).status, STATUS_SUCCESS);
    ASSERT_EQ(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_READ).size(), 1u);
    EXPECT_EQ(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_READ)[0].offsetLow,
              Device()->CommandRegisterBase + 0x614);
    EXPECT_EQ(record.Value, 0) << "ISO_EN off";
    EXPECT_EQ(record.Maximum, LONG(0xFFFFFFFF));

    ASSERT_EQ(SetRecord(ids::kControlAbsoluteBase, LONG(0xF1F00000), 0).status, STATUS_SUCCESS);
    ASSERT_EQ(SetRecord(ids::kControlRegisterOffset, 0x14, 0).status, STATUS_SUCCESS);
    ASSERT_EQ(GetRecord(ids::kControlAbsoluteValue, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(ULONG(record.Value), Device()->FirmwareVersion) << "the firmware version register";
    EXPECT_EQ(record.Flags, 0u);
}

TEST_F(MakerControl, WhiteBalanceComponentsChangeAloneInTheStandardLayout) {
    Start("yuv-fixed");
    ASSERT_FALSE(Device()->MakerWhiteBalance);
    const ULONG address = Device()->CommandRegisterBase + regs::WHITE_BALANCE;
    const ULONG before = Peek(address);
    ASSERT_EQ(SetRecord(ids::kControlWhiteBalanceVR, 300, kControlFlagManual).status, STATUS_SUCCESS);
    EXPECT_EQ(Peek(address) & 0xFFF, 300u);
    EXPECT_EQ(Peek(address) & 0xFFF000, before & 0xFFF000) << "U/B unchanged";
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlWhiteBalanceVR, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 300);
    EXPECT_EQ(record.Flags, kControlFlagManual);
    EXPECT_EQ(record.Capabilities & (kCapabilityManual | kCapabilityAutomatic | kCapabilityOnePush),
              kCapabilityManual | kCapabilityAutomatic | kCapabilityOnePush);

    const ULONG manual = Peek(address);
    ASSERT_EQ(SetRecord(ids::kControlWhiteBalanceUB, 7, kControlFlagAutomatic).status, STATUS_SUCCESS);
    EXPECT_EQ(Peek(address), manual | (1u << 24)) << "only the automatic bit changes";
    record.Value = 1234;
    ASSERT_EQ(SetRecord(ids::kControlWhiteBalanceThird, 99, kControlFlagManual).status, STATUS_SUCCESS);
    EXPECT_EQ(Peek(address) & 0xFFFFFF, manual & 0xFFFFFF) << "no third component in this layout";
}

TEST_F(MakerControl, WhiteBalanceUsesTheMakersByteFieldsWhenTheCameraHasThem) {
    Start("color-f7");
    if (!Device()->MakerWhiteBalance)
        GTEST_SKIP() << "color-f7 keeps the standard white balance";
    ASSERT_EQ(SetRecord(ids::kControlWhiteBalanceThird, 0x1AB, kControlFlagManual).status, STATUS_SUCCESS);
    EXPECT_EQ((Peek(regs::maker::WHITE_BALANCE) >> 8) & 0xFF, 0xABu) << "the value masked to its byte";
}

TEST_F(MakerControl, TheTriggerReportsItsModesAndTakesModeAndSwitch) {
    Start("yuv-fixed");
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlTrigger, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Capabilities & 0x300u, 0x300u) << "modes 0 and 1";
    EXPECT_EQ(record.Capabilities & 0x1000000u, 0x1000000u) << "polarity selectable";
    EXPECT_EQ(record.Flags & 4u, 4u) << "trigger off";

    ASSERT_EQ(SetRecord(ids::kControlTrigger, 1, 4).status, STATUS_SUCCESS);
    const ULONG word = Peek(Device()->CommandRegisterBase + regs::TRIGGER_MODE);
    EXPECT_EQ((word >> 16) & 0xF, 1u);
    EXPECT_FALSE(word & (1u << 25)) << "off";
    EXPECT_EQ(Device()->TriggerModeWord, word);

    ASSERT_EQ(SetRecord(ids::kControlTrigger, 0, 0x2000000).status, STATUS_SUCCESS);
    record = ControlRecord{};
    record.Value = -7;
    ASSERT_EQ(GetRecord(ids::kControlTrigger, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, -7) << "mode 14 leaves Value alone";
    EXPECT_EQ(record.Flags & 0x2000000u, 0x2000000u);

    rig.reset();
    registry::CloseStore();
    Start("mono-fixed");
    EXPECT_EQ(SetRecord(ids::kControlTrigger, 1, 0).status, STATUS_NOT_SUPPORTED);
}

TEST_F(MakerControl, PackedAutoFunctionsTakeBothValuesInTenths) {
    Start("yuv-fixed");
    AutoFunctionRecord record{};
    record.Enable = 1;
    record.FirstValue = -105;
    record.SecondValue = 39999;
    record.FirstSwitch = 1;
    ASSERT_EQ(Set(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &record, sizeof(record)).status,
              STATUS_SUCCESS);
    const ULONG word = Peek(regs::maker::AUTO_FUNCTION_PACKED);
    EXPECT_EQ((word >> 12) & 0xFFF, 0xFF6u) << "-10";
    EXPECT_EQ(word & 0xFFF, 3999u);
    EXPECT_TRUE(word & (1u << 26));
    AutoFunctionRecord read{};
    ASSERT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &read, sizeof(read)).status,
              STATUS_SUCCESS);
    EXPECT_EQ(read.FirstValue, -100);
    EXPECT_EQ(read.SecondValue, 39990);
    EXPECT_EQ(read.SecondMaximum, 40000);
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &read, 87).status,
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(Set(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &read, 87).status,
              STATUS_INVALID_PARAMETER);
}

TEST_F(MakerControl, BinningTakesOnlyItsFactorsAndOnlyWhenAsked) {
    Start("bin-f7");
    EXPECT_EQ(SetRecord(ids::kControlBinning, 3, kControlFlagManual).status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(SetRecord(ids::kControlBinning, 3, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(Device()->BinningFactor, 1u);
    ASSERT_EQ(SetRecord(ids::kControlBinning, 2, kControlFlagManual).status, STATUS_SUCCESS);
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlBinning, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 2);
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlBinning, &record, 47).status,
              STATUS_INVALID_PARAMETER);

    EXPECT_EQ(
        SetRecord(ids::kControlImageLeft, LONG(Device()->Format7MaxWidth) + 1, kControlFlagManual).status,
        STATUS_INVALID_PARAMETER);
    ASSERT_EQ(SetRecord(ids::kControlImageLeft, 64, kControlFlagManual).status, STATUS_SUCCESS);
    ASSERT_EQ(SetRecord(ids::kControlCentreImage, 0, kControlFlagManual).status, STATUS_SUCCESS);
    ASSERT_EQ(GetRecord(ids::kControlImageLeft, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 64);
    EXPECT_EQ(record.Maximum, LONG(Device()->Format7MaxWidth));
}

TEST_F(MakerControl, TheTriggerDelayIsInMicrosecondsAndTheAutoMaximumSwitchKeepsTheLimit) {
    // The controls camera with a firmware that shows its capability word (the exposure auto maximum).
    std::string profile = controls_test::kProfile;
    profile.replace(profile.find("\"chip_id_lo\": 1"), 15, "\"chip_id_lo\": 1, \"firmware_version\": 3120");
    const std::string path = ::testing::TempDir() + "maker-control-camera.json";
    std::ofstream(path) << profile;
    Start(path);
    AbsExposureRecord delay{};
    delay.Value = 1500.0f;
    delay.Flags = kAbsoluteFlagInUse;
    ASSERT_EQ(Set(PROPSETID_ORVEX_CONTROL, ids::kControlTriggerDelay, &delay, sizeof(delay)).status,
              STATUS_SUCCESS);
    delay = AbsExposureRecord{};
    ASSERT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlTriggerDelay, &delay, sizeof(delay)).status,
              STATUS_SUCCESS);
    EXPECT_NEAR(delay.Value, 1500.0f, 0.5f);
    EXPECT_NEAR(delay.Maximum, 100000.0f, 1.0f) << "0.1 s";

    AbsExposureRecord limit{};
    ASSERT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlExposureAutoMaxSeconds, &limit, sizeof(limit)).status,
              STATUS_SUCCESS);
    const float before = limit.Value;
    ASSERT_EQ(SetRecord(ids::kControlExposureAutoMaxAutomatic, 1, 0).status, STATUS_SUCCESS);
    ASSERT_EQ(SetRecord(ids::kControlExposureAutoMaxAutomatic, 0, 0).status, STATUS_SUCCESS);
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlExposureAutoMaxAutomatic, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 0);
    ASSERT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlExposureAutoMaxSeconds, &limit, sizeof(limit)).status,
              STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(limit.Value, before) << "switching never wipes the limit";
}

TEST_F(MakerControl, GainInHundredthsOfADecibelIsTruncated) {
    Start("color-f7");
    const FeatureRecord& gain = Device()->Features[kSlotGain];
    ASSERT_NE(gain.AbsoluteAddress, 0u) << "color-f7 has an absolute gain";
    rig->Camera().PokeRegister(gain.AbsoluteAddress + 8, std::bit_cast<ULONG>(12.345f));
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlGainHundredthsDb, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 1234);
    EXPECT_EQ(record.Maximum, 3400);
    ASSERT_EQ(SetRecord(ids::kControlGainHundredthsDb, 600, kAbsoluteFlagInUse).status, STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(Peek(gain.AbsoluteAddress + 8)), 6.0f);
}

// Each record answers its own default, and what a record shows is what the camera holds and what
// the next start-up restores: a value past the camera's absolute range is kept at its end.
TEST_F(MakerControl, RecordsShowTheirOwnDefaultAndOnlyValuesTheCameraHolds) {
    for (const char* profile : {"yuv-fixed", "color-f7"}) {
        SCOPED_TRACE(profile);
        Start(profile);
        const ULONG shutterAtStart = Peek(Device()->CommandRegisterBase + 0x800 + 0x1C) & 0xFFF;
        ControlRecord record{};
        ASSERT_EQ(GetRecord(ids::kControlShutterRegister, &record).status, STATUS_SUCCESS);
        EXPECT_EQ(record.Default, LONG(shutterAtStart)) << "register units, not the exposure key";
    }
    // color-f7's gain runs 0 to 34 dB.
    ASSERT_EQ(SetRecord(ids::kControlGainHundredthsDb, 9900, kControlFlagManual).status, STATUS_SUCCESS);
    ControlRecord gain{};
    ASSERT_EQ(GetRecord(ids::kControlGainHundredthsDb, &gain).status, STATUS_SUCCESS);
    EXPECT_EQ(gain.Value, gain.Maximum);
    ASSERT_EQ(RestartDriver(), STATUS_SUCCESS);
    ASSERT_EQ(GetRecord(ids::kControlGainHundredthsDb, &gain).status, STATUS_SUCCESS);
    EXPECT_EQ(gain.Value, gain.Maximum) << "the next start has what was shown";
}

TEST_F(MakerControl, RecordsAreReadAndWrittenOnlyWithinTheClientsBuffer) {
    Start("color-f7");
    const struct {
        ULONG id;
        ULONG getBytes; // the size a get needs
    } items[] = {{ids::kControlRegisterOffset, 48},  {ids::kControlRegisterValue, 48},
                 {ids::kControlAbsoluteBase, 48},    {ids::kControlAbsoluteValue, 48},
                 {ids::kControlWhiteBalanceVR, 48},  {ids::kControlExposureKey, 48},
                 {ids::kControlShutterRegister, 48}, {ids::kControlShutterSeconds, 56},
                 {ids::kControlTrigger, 48},         {ids::kControlSoftwareTrigger, 48},
                 {ids::kControlOnePushFocus, 48},    {ids::kControlImageLeft, 48},
                 {ids::kControlRegister122, 40},     {ids::kControlRegister123, 56},
                 {ids::kControlAutoFunctions, 88}};
    std::vector<uint8_t> buffer(128, 0xAB);
    for (const auto& item : items) {
        std::fill(buffer.begin(), buffer.end(), 0xAB);
        const Answer answer = Get(PROPSETID_ORVEX_CONTROL, item.id, buffer.data(), item.getBytes - 1);
        EXPECT_EQ(answer.status, STATUS_BUFFER_TOO_SMALL) << item.id;
        EXPECT_EQ(answer.returned, 0u) << item.id;
        EXPECT_EQ(buffer, std::vector<uint8_t>(128, 0xAB)) << item.id << ": nothing written";
        rig->Bus().ClearLog();
        EXPECT_FALSE(NT_SUCCESS(Set(PROPSETID_ORVEX_CONTROL, item.id, buffer.data(), 27).status)) << item.id;
        EXPECT_TRUE(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_WRITE).empty()) << item.id << ": nothing sent";
    }

    // The write block's length is held to the buffer it came in.
    std::vector<uint8_t> block(64, 0);
    const ULONG length = 40, address = 0xF1F00038;
    std::memcpy(&block[24], &length, 4);
    std::memcpy(&block[28], &address, 4);
    rig->Bus().ClearLog();
    EXPECT_EQ(Set(PROPSETID_ORVEX_CONTROL, ids::kControlWriteBlock, block.data(), 64).status,
              STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_WRITE).empty());
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlWriteBlock, block.data(), 64).status,
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, 999, block.data(), 64).status, STATUS_NOT_IMPLEMENTED);
}

} // namespace
