// The maker's control set through the adapter's property requests on started cameras: the register
// pass-through, white balance in both layouts, the trigger and the software trigger's frames, the
// automatic functions in both layouts, placement and binning, the trigger delay in microseconds, the
// exposure auto maximum's switch, the write block, and records refused from buffers that cannot hold
// them.
#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "driver_src/controls/feature_slots.h"
#include "driver_src/device/register_map.h"
#include "include/zeldcam/property_ids.h"
#include "platform/streamclass/capture_pin.h"
#include "tests/controls/controls_fixture.h"
#include "tests/controls/property_requests.h"

namespace {

using controls_test::Answer;
namespace ids = zeldcam::ids;
using zeldcam::ids::PROPSETID_ORVEX_CONTROL;

// Each test calls Start itself, so a test can choose its camera or switch cameras partway. Records
// always go out and come back at full ControlRecord size.
class MakerControl : public controls_test::PropertyRequests {
protected:
    Answer GetRecord(ULONG id, ControlRecord* record) {
        return Get(PROPSETID_ORVEX_CONTROL, id, record, sizeof(*record));
    }
    Answer SetRecord(ULONG id, LONG value, ULONG flags) {
        // Zero-initialised, so every field but Value and Flags goes out as zero.
        ControlRecord record{};
        record.Value = value;
        record.Flags = flags;
        return Set(PROPSETID_ORVEX_CONTROL, id, &record, sizeof(record));
    }
    // Reads the simulated camera's register directly, bypassing the adapter.
    ULONG Peek(ULONG address) { return rig->Camera().PeekRegister(address); }

    // A camera of the maker's first family (or of `chipIdHi`) with one fixed mode and what `extra`
    // adds, written where Start finds it.
    static std::string ProfileFile(const std::string& name, const std::string& extra,
                                   const std::string& chipIdHi = "0x11") {
        // One file per profile name under the test temp dir. Rewriting the same name replaces it,
        // which the loops below rely on for each case.
        const std::string path = ::testing::TempDir() + "maker-control-" + name + ".json";
        // `extra` is spliced straight after a ", ", so it must be one or more JSON members with no
        // leading comma.
        std::ofstream(path) << R"({"name": ")" << name << R"(", "vendor_id": "0x000A47", "chip_id_hi": ")"
                            << chipIdHi << R"(", "chip_id_lo": 7, "speed": "S400",
                                 "fixed_formats": {"0": {"modes": {"5": [4]}}}, )"
                            << extra << "}";
        return path;
    }

    // The pin opened on the first published range and run with `reads` buffers of its image.
    std::unique_ptr<streamclass::CapturePin> RunPin(size_t reads) {
        // The first published range is copied out and handed to DataIntersection. The format
        // buffer, sized for the palette form, is then cut to the bytes it reports.
        std::vector<uint8_t> range(sizeof(KS_DATARANGE_VIDEO_PALETTE));
        std::memcpy(range.data(), Device()->PublishedRanges[0], range.size());
        std::vector<uint8_t> format(sizeof(KS_DATAFORMAT_VIDEOINFO_PALETTE));
        ULONG bytes = 0;
        EXPECT_EQ(rig->Host().DataIntersection(
                      rig->Device(), 0, reinterpret_cast<const KSDATARANGE*>(range.data()), format, &bytes),
                  STATUS_SUCCESS);
        format.resize(bytes);
        std::unique_ptr<streamclass::CapturePin> pin;
        EXPECT_EQ(streamclass::CapturePin::Open(rig->Host(), rig->Device(), format, &pin), STATUS_SUCCESS);
        // A failed Open returns null, and callers stop on ASSERT_NE.
        if (!pin)
            return pin;
        EXPECT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        // Reads are queued while paused, each sized to the negotiated format's image, before the
        // pin runs.
        pin->QueueReads(reads, reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data())
                                   ->VideoInfoHeader.bmiHeader.biSizeImage);
        EXPECT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        return pin;
    }
    // Completed reads after `frames` of the camera's frame intervals on the stepped clock, each read
    // sent back.
    size_t FramesAfter(streamclass::CapturePin& pin, int frames) {
        // Each iteration advances the stepped clock by one frame interval of the current transmit
        // settings, then settles isochronous traffic, so the camera gets one chance to send per
        // interval.
        for (int i = 0; i < frames; ++i) {
            kclock::Advance(rig->Camera().CurrentTransmitSettings().frameInterval);
            rig->Bus().Isoch().Settle();
        }
        size_t count = 0;
        streamclass::CapturedFrame frame;
        // A zero timeout drains only frames already completed. Each slot is requeued so the pin
        // keeps its buffers for the next call, and only successful frames count.
        while (pin.NextFrame(&frame, std::chrono::milliseconds(0))) {
            count += frame.status == STATUS_SUCCESS;
            pin.Requeue(frame.slot);
        }
        return count;
    }
};

TEST_F(MakerControl, ThePassThroughReadsAndWritesAnyRegister) {
    Start("color-f7");
    ASSERT_EQ(SetRecord(ids::kControlRegisterOffset, 0x614, 0).status, STATUS_SUCCESS);
    ControlRecord record{};
    rig->Bus().ClearLog();
    // The log is cleared first, so the single async read seen is the value get. Its address is
    // CommandRegisterBase plus the offset set just before.
    ASSERT_EQ(GetRecord(ids::kControlRegisterValue, &record).status, STATUS_SUCCESS);
    ASSERT_EQ(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_READ).size(), 1u);
    EXPECT_EQ(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_READ)[0].offsetLow,
              Device()->CommandRegisterBase + 0x614);
    EXPECT_EQ(record.Value, 0) << "ISO_EN off";
    // The range is the full 32 bits, which reads as -1 in a LONG.
    EXPECT_EQ(record.Maximum, LONG(0xFFFFFFFF));

    // The absolute base plus offset 0x14 addresses the register whose value the test compares with
    // FirmwareVersion. Absolute reads report no flags.
    ASSERT_EQ(SetRecord(ids::kControlAbsoluteBase, LONG(0xF1F00000), 0).status, STATUS_SUCCESS);
    ASSERT_EQ(SetRecord(ids::kControlRegisterOffset, 0x14, 0).status, STATUS_SUCCESS);
    ASSERT_EQ(GetRecord(ids::kControlAbsoluteValue, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(ULONG(record.Value), Device()->FirmwareVersion) << "the firmware version register";
    EXPECT_EQ(record.Flags, 0u);
}

TEST_F(MakerControl, WhiteBalanceComponentsChangeAloneInTheStandardLayout) {
    Start("yuv-fixed");
    // The standard layout is checked first, because the masks below assume it.
    ASSERT_FALSE(Device()->MakerWhiteBalance);
    const ULONG address = Device()->CommandRegisterBase + regs::WHITE_BALANCE;
    const ULONG before = Peek(address);
    ASSERT_EQ(SetRecord(ids::kControlWhiteBalanceVR, 300, kControlFlagManual).status, STATUS_SUCCESS);
    // In this layout, V/R sits in the low 12 bits and U/B in bits 12 to 23.
    EXPECT_EQ(Peek(address) & 0xFFF, 300u);
    EXPECT_EQ(Peek(address) & 0xFFF000, before & 0xFFF000) << "U/B unchanged";
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlWhiteBalanceVR, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 300);
    EXPECT_EQ(record.Flags, kControlFlagManual);
    EXPECT_EQ(record.Capabilities & (kCapabilityManual | kCapabilityAutomatic | kCapabilityOnePush),
              kCapabilityManual | kCapabilityAutomatic | kCapabilityOnePush);

    const ULONG manual = Peek(address);
    // With the automatic flag, the value 7 is not written. Only bit 24 is set.
    ASSERT_EQ(SetRecord(ids::kControlWhiteBalanceUB, 7, kControlFlagAutomatic).status, STATUS_SUCCESS);
    EXPECT_EQ(Peek(address), manual | (1u << 24)) << "only the automatic bit changes";
    record.Value = 1234;
    // A third component is accepted in this layout but leaves all 24 value bits as they were.
    ASSERT_EQ(SetRecord(ids::kControlWhiteBalanceThird, 99, kControlFlagManual).status, STATUS_SUCCESS);
    EXPECT_EQ(Peek(address) & 0xFFFFFF, manual & 0xFFFFFF) << "no third component in this layout";
}

TEST_F(MakerControl, WhiteBalanceUsesTheMakersByteFieldsWhenTheCameraHasThem) {
    Start("color-f7");
    if (!Device()->MakerWhiteBalance)
        GTEST_SKIP() << "color-f7 keeps the standard white balance";
    // In the maker's layout, 0x1AB is wider than its field: only 0xAB lands in bits 8 to 15. That
    // register is an absolute address, not relative to CommandRegisterBase.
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

    // Value 1 becomes the mode in bits 16 to 19. Flags of 4, as reported when the trigger is off,
    // keep bit 25 clear. The written word is also kept in TriggerModeWord.
    ASSERT_EQ(SetRecord(ids::kControlTrigger, 1, 4).status, STATUS_SUCCESS);
    const ULONG word = Peek(Device()->CommandRegisterBase + regs::TRIGGER_MODE);
    EXPECT_EQ((word >> 16) & 0xF, 1u);
    EXPECT_FALSE(word & (1u << 25)) << "off";
    EXPECT_EQ(Device()->TriggerModeWord, word);

    // The get below starts from a record with Value -7, which shows that this answer reports the
    // flag and leaves Value as the client sent it.
    ASSERT_EQ(SetRecord(ids::kControlTrigger, 0, 0x2000000).status, STATUS_SUCCESS);
    record = ControlRecord{};
    record.Value = -7;
    ASSERT_EQ(GetRecord(ids::kControlTrigger, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, -7) << "mode 14 leaves Value alone";
    EXPECT_EQ(record.Flags & 0x2000000u, 0x2000000u);

    // The rig and the registry store are torn down before starting another camera in the same
    // test, so the next Start opens both afresh.
    rig.reset();
    registry::CloseStore();
    Start("mono-fixed");
    // The mono camera refuses a trigger set outright.
    EXPECT_EQ(SetRecord(ids::kControlTrigger, 1, 0).status, STATUS_NOT_SUPPORTED);
}

// A camera in trigger mode sends a frame only when triggered: the software trigger writes the
// maker's trigger register on the maker's families and the IIDC one elsewhere, and each write
// brings one frame. A record asking for nothing writes nothing.
TEST_F(MakerControl, TheSoftwareTriggerWritesTheCamerasTriggerAndBringsOneFrame) {
    struct Case {
        const char* what;
        std::string profile;
        bool maker; // the register is the maker's rather than SOFTWARE_TRIGGER
    } cases[] = {
        {"the maker's family", "color-f7", true},
        {"another camera",
         ProfileFile("iidc-trigger", R"("trigger": {"modes": [0], "software_trigger": true})", "0x01"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(c.profile);
        const ULONG expectedAddress =
            c.maker ? regs::maker::SOFTWARE_TRIGGER : Device()->CommandRegisterBase + regs::SOFTWARE_TRIGGER;
        // The maker's register takes all ones, and the IIDC one only the top bit.
        const ULONG expectedValue = c.maker ? 0xFFFFFFFFu : 0x80000000u;
        ControlRecord record{};
        ASSERT_EQ(GetRecord(ids::kControlSoftwareTrigger, &record).status, STATUS_SUCCESS);
        EXPECT_EQ(record.Capabilities, 8u);
        // Flags of 0 with mode 0 switch the trigger on, which sets bit 25. Without this, the pin
        // would stream freely and the frame counts below would mean nothing.
        ASSERT_EQ(SetRecord(ids::kControlTrigger, 0, 0).status, STATUS_SUCCESS); // mode 0, on
        ASSERT_TRUE(Peek(Device()->CommandRegisterBase + regs::TRIGGER_MODE) & (1u << 25));

        auto pin = RunPin(3);
        ASSERT_NE(pin, nullptr);
        // Three frame intervals pass with the trigger on, and none of them brings a frame.
        EXPECT_EQ(FramesAfter(*pin, 3), 0u) << "no frame without a trigger";
        struct Fire {
            LONG value;
            ULONG flags;
            bool fires;
        } fires[] = {{0, 0, false}, {1, 0, true}, {0, 8, true}};
        for (const Fire& f : fires) {
            SCOPED_TRACE("value " + std::to_string(f.value) + ", flags " + std::to_string(f.flags));
            const size_t triggers = rig->Camera().TriggersTaken();
            rig->Bus().ClearLog();
            ASSERT_EQ(SetRecord(ids::kControlSoftwareTrigger, f.value, f.flags).status, STATUS_SUCCESS);
            const auto writes = kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_WRITE);
            ASSERT_EQ(writes.size(), f.fires ? 1u : 0u);
            if (f.fires) {
                EXPECT_EQ(writes[0].offsetLow, expectedAddress);
                EXPECT_EQ(writes[0].written, std::vector<uint32_t>{expectedValue});
            }
            EXPECT_EQ(rig->Camera().TriggersTaken() - triggers, f.fires ? 1u : 0u);
            // One trigger yields exactly one frame over three intervals, never one per interval.
            EXPECT_EQ(FramesAfter(*pin, 3), f.fires ? 1u : 0u);
        }
        // The pin is released before the next case restarts the camera underneath it.
        pin.reset();
    }
}

// The block layout field by field: switches and the enable bit as the camera holds them now, the
// level, the first switch and the parameter ranges as discovery read them, the current values read
// now; fields of parts the camera lacks, the KSPROPERTY area and the last eight bytes untouched.
TEST_F(MakerControl, AutoFunctionsInTheBlockLayoutAnswerEachFieldFromItsSource) {
    using Fields = std::optional<LONG>[14]; // offsets 24 to 76; none: left as the client sent it
    struct Case {
        const char* what;
        std::string functions; // the maker's auto_functions
        struct {
            // This word is poked into the maker's AUTO_FUNCTION register after discovery.
            ULONG control; // 0xF1F00840
            LONG first, second;
        } now; // what the camera holds after discovery
        Fields expected;
    } cases[] = {
        {"every part",
         R"("first_switch": true, "first_block": {"min": 0, "max": 255, "value": 128},
            "second_block": {"min": 1, "max": 4095, "value": 2000}, "control": "0x60A00000")",
         {0x00000000, 77, 3000},
         // enable, first value/min/max/default, second value/min/max/default, first switch and at
         // discovery, second switch, level, unavailable
         {0, 77, 0, 255, 128, 3000, 1, 4095, 2000, 0, 1, 1, 5, 0}},
        {"the first block alone",
         R"("first_block": {"min": 10, "max": 20, "value": 15}, "control": "0x00000000")",
         {0x40200000, 12, 0},
         {1, 12, 10, 20, 15, {}, {}, {}, {}, {}, {}, 0, 0, 1 | 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A firmware that shows the capability word, which tells of the block.
        Start(ProfileFile("auto-functions",
                          R"("firmware_version": 3120, "maker": {"auto_functions": {)" + c.functions + "}}"));
        rig->Camera().PokeRegister(regs::maker::AUTO_FUNCTION, c.now.control);
        // The two block addresses come from discovery. A zero entry means the camera has no such
        // block, so nothing is poked for it.
        const ULONG* blocks = Device()->AutoFunctionBlock;
        for (int block = 0; block < 2; ++block) {
            if (blocks[block] == 0)
                continue;
            // Ranges the camera changed since discovery are not read again; values are.
            rig->Camera().PokeRegister(blocks[block], 1000);
            rig->Camera().PokeRegister(blocks[block] + 4, 2000);
            rig->Camera().PokeRegister(blocks[block] + 8, ULONG(block == 0 ? c.now.first : c.now.second));
        }

        std::vector<uint8_t> answer = controls_test::Untouched(88);
        const Answer got = Get(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, answer, 88);
        ASSERT_EQ(got.status, STATUS_SUCCESS);
        EXPECT_EQ(got.returned, 88u);
        for (size_t i = 0; i < 14; ++i) {
            const size_t offset = 24 + 4 * i;
            SCOPED_TRACE("offset " + std::to_string(offset));
            if (c.expected[i])
                EXPECT_EQ(controls_test::FieldAt<LONG>(answer, offset), *c.expected[i]);
            else
                EXPECT_EQ(controls_test::FieldAt<ULONG>(answer, offset), 0xABABABABu);
        }
        // Bytes 0 and 23 bound the KSPROPERTY area, and bytes 80 and 87 the last eight bytes. All
        // of them must keep the pattern.
        for (size_t offset : {0, 23, 80, 87})
            EXPECT_EQ(answer[offset], controls_test::kUntouched) << offset;
    }
}

TEST_F(MakerControl, PackedAutoFunctionsTakeBothValuesInTenths) {
    Start("yuv-fixed");
    // yuv-fixed answers the packed layout, one word holding both values in tenths.
    AutoFunctionRecord record{};
    record.Enable = 1;
    record.FirstValue = -105;
    record.SecondValue = 39999;
    record.FirstSwitch = 1;
    ASSERT_EQ(Set(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &record, sizeof(record)).status,
              STATUS_SUCCESS);
    const ULONG word = Peek(regs::maker::AUTO_FUNCTION_PACKED);
    // -105 tenths truncates toward zero to -10, which is 0xFF6 as 12-bit two's complement in bits
    // 12 to 23. 39999 becomes 3999 in bits 0 to 11, and FirstSwitch sets bit 26.
    EXPECT_EQ((word >> 12) & 0xFFF, 0xFF6u) << "-10";
    EXPECT_EQ(word & 0xFFF, 3999u);
    EXPECT_TRUE(word & (1u << 26));
    AutoFunctionRecord read{};
    ASSERT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &read, sizeof(read)).status,
              STATUS_SUCCESS);
    // Reading back multiplies by ten, so the dropped tenths are gone: -100 and 39990.
    EXPECT_EQ(read.FirstValue, -100);
    EXPECT_EQ(read.SecondValue, 39990);
    EXPECT_EQ(read.SecondMaximum, 40000);
    // One byte short of 88: a get answers BUFFER_TOO_SMALL, while a set answers INVALID_PARAMETER.
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &read, 87).status,
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(Set(PROPSETID_ORVEX_CONTROL, ids::kControlAutoFunctions, &read, 87).status,
              STATUS_INVALID_PARAMETER);
}

TEST_F(MakerControl, BinningTakesOnlyItsFactorsAndOnlyWhenAsked) {
    Start("bin-f7");
    // A factor of 3 with the manual flag is refused. Without the flag, the set succeeds but
    // applies nothing, and BinningFactor stays 1.
    EXPECT_EQ(SetRecord(ids::kControlBinning, 3, kControlFlagManual).status, STATUS_INVALID_PARAMETER);
    EXPECT_EQ(SetRecord(ids::kControlBinning, 3, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(Device()->BinningFactor, 1u);
    ASSERT_EQ(SetRecord(ids::kControlBinning, 2, kControlFlagManual).status, STATUS_SUCCESS);
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlBinning, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 2);
    // For binning, a 47-byte get answers INVALID_PARAMETER rather than BUFFER_TOO_SMALL.
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlBinning, &record, 47).status,
              STATUS_INVALID_PARAMETER);

    // One past Format7MaxWidth is refused. After 64 is accepted, centring the image does not
    // change the left that reads back.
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
    // Inserts the firmware version after the 15-character "\"chip_id_lo\": 1" in the shared
    // controls profile.
    profile.replace(profile.find("\"chip_id_lo\": 1"), 15, "\"chip_id_lo\": 1, \"firmware_version\": 3120");
    const std::string path = ::testing::TempDir() + "maker-control-camera.json";
    std::ofstream(path) << profile;
    Start(path);
    AbsExposureRecord delay{};
    delay.Value = 1500.0f;
    delay.Flags = kAbsoluteFlagInUse;
    // The delay travels as a float in microseconds with the in-use flag. It reads back within half
    // a microsecond, with a maximum of 100000 µs.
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
    // The automatic switch is turned on and then off again. Off reads back as 0, and the seconds
    // limit reads the same as before.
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
    // The absolute gain's value word at +8 holds 12.345 dB as a float. In hundredths that is
    // 1234.5, truncated to 1234. The maximum of 3400 is 34 dB.
    rig->Camera().PokeRegister(gain.AbsoluteAddress + 8, std::bit_cast<ULONG>(12.345f));
    ControlRecord record{};
    ASSERT_EQ(GetRecord(ids::kControlGainHundredthsDb, &record).status, STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 1234);
    EXPECT_EQ(record.Maximum, 3400);
    // 600 hundredths is written as the float 6.0.
    ASSERT_EQ(SetRecord(ids::kControlGainHundredthsDb, 600, kAbsoluteFlagInUse).status, STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(Peek(gain.AbsoluteAddress + 8)), 6.0f);
}

// Each record answers its own default, and what a record shows is what the camera holds and what
// the next start-up restores: a value past the camera's absolute range is kept at its end.
TEST_F(MakerControl, RecordsShowTheirOwnDefaultAndOnlyValuesTheCameraHolds) {
    for (const char* profile : {"yuv-fixed", "color-f7"}) {
        SCOPED_TRACE(profile);
        Start(profile);
        // The default matches the low 12 bits of the shutter register read at start.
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
    // After a restart, the clamped value is what comes back.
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
    // 128 bytes exceeds every get size, so a write past the stated length would show as a changed
    // byte.
    std::vector<uint8_t> buffer(128, 0xAB);
    for (const auto& item : items) {
        std::fill(buffer.begin(), buffer.end(), 0xAB);
        // One byte short for each id: BUFFER_TOO_SMALL, nothing returned, and the pattern intact.
        const Answer answer = Get(PROPSETID_ORVEX_CONTROL, item.id, buffer.data(), item.getBytes - 1);
        EXPECT_EQ(answer.status, STATUS_BUFFER_TOO_SMALL) << item.id;
        EXPECT_EQ(answer.returned, 0u) << item.id;
        EXPECT_EQ(buffer, std::vector<uint8_t>(128, 0xAB)) << item.id << ": nothing written";
        rig->Bus().ClearLog();
        // 27 bytes ends one byte before the Value at offset 24 ends. Every set fails, and the log
        // shows no async write went to the camera.
        EXPECT_FALSE(NT_SUCCESS(Set(PROPSETID_ORVEX_CONTROL, item.id, buffer.data(), 27).status)) << item.id;
        EXPECT_TRUE(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_WRITE).empty()) << item.id << ": nothing sent";
    }

    // The write block's length is held to the buffer it came in.
    std::vector<uint8_t> block(64, 0);
    // The write block's length sits at offset 24 and its address at 28. A length of 40 claimed
    // inside a 64-byte buffer is refused before anything is sent.
    const ULONG length = 40, address = 0xF1F00038;
    std::memcpy(&block[24], &length, 4);
    std::memcpy(&block[28], &address, 4);
    rig->Bus().ClearLog();
    EXPECT_EQ(Set(PROPSETID_ORVEX_CONTROL, ids::kControlWriteBlock, block.data(), 64).status,
              STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(kit::RequestsOf(rig->Bus(), REQUEST_ASYNC_WRITE).empty());
    // The write block has no get and answers NOT_SUPPORTED. An id the set lacks, such as 999,
    // answers NOT_IMPLEMENTED instead.
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, ids::kControlWriteBlock, block.data(), 64).status,
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Get(PROPSETID_ORVEX_CONTROL, 999, block.data(), 64).status, STATUS_NOT_IMPLEMENTED);
}

} // namespace
