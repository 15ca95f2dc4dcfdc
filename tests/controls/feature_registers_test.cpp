// The feature register model through the real register path against the simulated camera: set-up
// with the restore of saved settings, and the integer, record and absolute operations.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "driver_src/controls/feature_registers.h"
#include "tests/controls/controls_fixture.h"

namespace {

using namespace controls_test;
namespace feature = regs::feature;

// The shutter's absolute register block holds the minimum at +0, the maximum at +4 and the value
// at +8, as the tests read them.
constexpr ULONG kShutterAbsolute = 0xF0F01070; // minimum, maximum, value
constexpr ULONG kTriggerDelayAbsolute = 0xF0F010D0;
constexpr ULONG kMakerAbsolute = 0xF1F01000; // the exposure auto maximum's
constexpr ULONG kMakerControl = 0xF1F00874;
// This is the simulated shutter's absolute value at power-up. The absolute get further down also
// reports it as the minimum and the default.
constexpr float kShutterPowerUp = 0.00001f;

class FeatureRegisters : public ControlsTest {
protected:
    // Reads the value quadlet at block + 8 and reinterprets its bits as a float.
    float CameraAbsolute(ULONG block) { return std::bit_cast<float>(Camera().PeekRegister(block + 8)); }
    // Stores a float's bit pattern in a camera register directly.
    void PokeSingle(ULONG address, float value) {
        Camera().PokeRegister(address, std::bit_cast<ULONG>(value));
    }
    // True if any logged bus write went to the address. Callers clear the log first, so only the
    // writes of the step under test count.
    bool Wrote(ULONG address) {
        for (ULONG written : Writes())
            if (written == address)
                return true;
        return false;
    }
    // Returns the device's record by reference, so a test sees the driver's changes and can edit
    // the record itself.
    FeatureRecord& Record(FeatureSlot slot) { return device->Features[slot]; }
    void CheckUsedInRegisterUnitsOnlyWithOffset(ULONG pointer);
};

// ---- Set-up ------------------------------------------------------------------------------------

TEST_F(FeatureRegisters, SavedControlWordsAreFittedToTheCameraBeforeTheyAreWritten) {
    struct Case {
        const char* what;
        FeatureSlot slot;
        // When empty, no setting is saved under the slot's name.
        std::optional<ULONG> saved;
        ULONG control; // the record's word afterwards: what was written, or the power-up word
        bool written;
        // When empty, the camera's value is not checked.
        std::optional<ULONG> cameraValue;
    } cases[] = {
        {"automatic dropped where the camera has none", kSlotBrightness, 0x83000200, 0x82000200, true, 0x200},
        {"value below the range: mid-range, second value kept", kSlotGain, 0x00001000, 0x80001207, true, 519},
        {"value above the range: mid-range", kSlotGain, 0x82000FFF, 0x82000207, true, 519},
        {"a one-push that was running is not restarted", kSlotGain, 0x86000020, 0x82000020, true, 32},
        {"absolute control dropped where the camera has none", kSlotBrightness, 0xC2000010, 0x82000010, true,
         0x10},
        {"automatic kept where the camera has it", kSlotGain, 0x83000020, 0x83000020, true, std::nullopt},
        {"nothing saved: the power-up word, nothing written", kSlotBrightness, std::nullopt, 0x82000064,
         false, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a restart, so no saved setting and no earlier record carries over.
        Restart();
        if (c.saved)
            PutDword(kFeatureSlots[c.slot].Name, *c.saved);
        const ULONG offset = kFeatureSlots[c.slot].Offset;
        // The power-up word is read before set-up, so the record's start-up and default values can
        // be compared with what the camera held before any write.
        const ULONG powerUp = CameraControl(offset);
        rig->Bus().ClearLog();

        ASSERT_EQ(SetUpSlot(c.slot), STATUS_SUCCESS);
        EXPECT_EQ(Record(c.slot).Control, c.control);
        EXPECT_EQ(Wrote(ControlAt(offset)), c.written);
        if (c.cameraValue) {
            EXPECT_EQ(regs::control::Value(CameraControl(offset)), *c.cameraValue);
        }
        // Both of these come from the power-up word even when a saved word replaced it.
        EXPECT_EQ(Record(c.slot).ValueAtStartup, regs::control::Value(powerUp));
        EXPECT_EQ(Record(c.slot).DefaultValue, LONG(regs::control::Value(powerUp)));
    }
}

// Every feature with absolute control is in absolute mode after start-up, wherever its registers
// are; the record learns the camera's absolute range and the integer range of the inquiry.
TEST_F(FeatureRegisters, AbsoluteFeaturesComeUpInAbsoluteModeWithTheCamerasRanges) {
    struct Case {
        FeatureSlot slot;
        ULONG control;
        ULONG absolute;
        ULONG minimum, maximum;
    } cases[] = {
        {kSlotShutter, ControlAt(feature::SHUTTER), kShutterAbsolute, 1, 4095},
        {kSlotTriggerDelay, ControlAt(feature::TRIGGER_DELAY), kTriggerDelayAbsolute, 0, 4095},
        {kSlotExposureAutoMax, kMakerControl, kMakerAbsolute, 1, 4095},
    };
    // There is no restart between cases: each slot is a different feature and is set up once.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "slot " << c.slot);
        // A precondition: the feature is not in absolute mode before set-up, so the check after it
        // proves that set-up switched the mode.
        ASSERT_FALSE(Camera().PeekRegister(c.control) & regs::control::kAbsoluteInUse);
        ASSERT_EQ(SetUpSlot(c.slot), STATUS_SUCCESS);

        const FeatureRecord& record = Record(c.slot);
        EXPECT_TRUE(Camera().PeekRegister(c.control) & regs::control::kAbsoluteInUse);
        EXPECT_EQ(record.Control, Camera().PeekRegister(c.control));
        EXPECT_EQ(record.AbsoluteAddress, c.absolute);
        // The range is read from the block's first two quadlets as floats.
        EXPECT_EQ(record.AbsoluteMinimum, std::bit_cast<float>(Camera().PeekRegister(c.absolute)));
        EXPECT_EQ(record.AbsoluteMaximum, std::bit_cast<float>(Camera().PeekRegister(c.absolute + 4)));
        EXPECT_EQ(record.AbsoluteAtStartup, CameraAbsolute(c.absolute));
        // The last written value starts out equal to the start-up value.
        EXPECT_EQ(record.AbsoluteLastWritten, record.AbsoluteAtStartup);
        // The integer range comes from the inquiry register: 1..4095 for the shutter.
        EXPECT_EQ(record.Minimum, c.minimum);
        EXPECT_EQ(record.Maximum, c.maximum);
        EXPECT_EQ(record.Stepping.Bounds.SignedMinimum, LONG(c.minimum));
        EXPECT_EQ(record.Stepping.Bounds.SignedMaximum, LONG(c.maximum));
    }
}

// The maker's families read a shutter below its own minimum as 30 ms; other cameras and other
// features keep what the camera says.
TEST_F(FeatureRegisters, MakersShutterBelowItsMinimumStartsAtThirtyMilliseconds) {
    struct Case {
        const char* what;
        ULONG modelFlags;
        FeatureSlot slot;
        float atStartup;
    } cases[] = {
        {"family 1 shutter", kFamily1, kSlotShutter, 0.03f},
        {"family 8 shutter", kFamily8, kSlotShutter, 0.03f},
        {"another maker's shutter", 0, kSlotShutter, kShutterPowerUp},
        {"binning camera shutter", kFamilyBinning, kSlotShutter, kShutterPowerUp},
        {"family 1 trigger delay", kFamily1, kSlotTriggerDelay, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // The model flags are set after the restart and before set-up, so set-up sees the family.
        device->ModelFlags = c.modelFlags;
        // Raises the camera's shutter minimum at +0 to 0.0001 s, which leaves the power-up value
        // below it.
        PokeSingle(kShutterAbsolute, 0.0001f); // above the value of 0.00001 s
        // The trigger delay gets a raised minimum too. Its family 1 case still starts at 0, which
        // shows that only the shutter is replaced.
        PokeSingle(kTriggerDelayAbsolute, 0.001f);
        ASSERT_EQ(SetUpSlot(c.slot), STATUS_SUCCESS);
        EXPECT_EQ(Record(c.slot).AbsoluteAtStartup, c.atStartup);
        EXPECT_EQ(Record(c.slot).AbsoluteLastWritten, c.atStartup);
    }
}

TEST_F(FeatureRegisters, SavedAbsoluteValuesAreRestoredOrReplacedByTheCamerasValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::optional<ULONG> savedControl;
        float savedAbsolute;
        bool written;      // to the camera's absolute value
        float lastWritten; // and the camera's value afterwards
        float storedAfter; // "ShutterAbs" afterwards
    } cases[] = {
        {"in range: restored", std::nullopt, 0.25f, true, 0.25f, 0.25f},
        {"above the maximum: replaced", std::nullopt, 5.0f, false, kShutterPowerUp, kShutterPowerUp},
        {"below the minimum: replaced", std::nullopt, 0.000001f, false, kShutterPowerUp, kShutterPowerUp},
        {"not a number: replaced", std::nullopt, nan, false, kShutterPowerUp, kShutterPowerUp},
        {"infinite: replaced", std::nullopt, inf, false, kShutterPowerUp, kShutterPowerUp},
        {"the camera's own value: nothing to write", std::nullopt, kShutterPowerUp, false, kShutterPowerUp,
         kShutterPowerUp},
        {"automatic: the camera owns the value", 0xC3000001, 0.25f, false, kShutterPowerUp, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        if (c.savedControl)
            PutDword(u"Shutter", *c.savedControl);
        // A value is saved in every case, NaN and infinity included.
        PutSingle(u"ShutterAbs", c.savedAbsolute);
        rig->Bus().ClearLog();

        ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
        // The value at +8 is written only when the saved value is finite, inside the camera's
        // range and different from the camera's own value.
        EXPECT_EQ(Wrote(kShutterAbsolute + 8), c.written);
        EXPECT_EQ(Record(kSlotShutter).AbsoluteLastWritten, c.lastWritten);
        // The start-up value stays the camera's power-up value, whatever was saved.
        EXPECT_EQ(Record(kSlotShutter).AbsoluteAtStartup, kShutterPowerUp);
        EXPECT_EQ(CameraAbsolute(kShutterAbsolute), c.lastWritten);
        // A replaced value is stored back as the camera's value. In the automatic case the stored
        // 0.25 is left as it was, although it is not written.
        EXPECT_EQ(GetSetting(u"ShutterAbs"), Single(c.storedAfter));
    }
}

// A saved setting of the maker's exposure auto maximum comes back through the maker's block.
TEST_F(FeatureRegisters, ExposureAutoMaximumIsRestoredThroughTheMakersBlock) {
    // The saved word asks for absolute control and on, with automatic clear.
    PutDword(u"ExposureAutoMax", 0xC2000100);
    PutSingle(u"ExposureAutoMaxAbs", 0.5f);
    ASSERT_EQ(SetUpSlot(kSlotExposureAutoMax), STATUS_SUCCESS);
    // Checks only the mode bits: the restored word arrives with automatic clear.
    EXPECT_EQ(Camera().PeekRegister(kMakerControl) & 0xC3000000, 0xC2000000u);
    EXPECT_EQ(CameraAbsolute(kMakerAbsolute), 0.5f);
    EXPECT_EQ(Record(kSlotExposureAutoMax).AbsoluteLastWritten, 0.5f);
}

// An absolute offset of 0 would point into the node's own CSR core, and one of the last quadlets
// of the address space would wrap round: the feature is used in register units only, and nothing
// is read or written through the pointer.
TEST_F(FeatureRegisters, UnusableAbsoluteOffsetMeansNoAbsoluteControl) {
    // Each offset is tried after a restart, so set-up runs afresh each time.
    for (ULONG pointer : {0x00000000u, 0x3FFFFFFFu, 0x3FFFFFFEu}) {
        SCOPED_TRACE(::testing::Message() << "offset 0x" << std::hex << pointer);
        Restart();
        CheckUsedInRegisterUnitsOnlyWithOffset(pointer);
    }
}

void FeatureRegisters::CheckUsedInRegisterUnitsOnlyWithOffset(ULONG pointer) {
    // The pointer is placed in the shutter's absolute offset register before set-up reads it.
    Camera().PokeRegister(AbsoluteOffsetAt(feature::SHUTTER), pointer);
    // A saved absolute value that can't be used must still stay stored, unchanged.
    PutSingle(u"ShutterAbs", 0.25f);
    rig->Bus().ClearLog();

    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
    FeatureRecord& shutter = Record(kSlotShutter);
    EXPECT_TRUE(shutter.Inquiry & regs::inquiry::kPresent);
    // Set-up clears the absolute bit in its copy of the inquiry, and that bit is what later
    // operations test.
    EXPECT_FALSE(shutter.Inquiry & regs::inquiry::kAbsolute);
    EXPECT_FALSE(CameraControl(feature::SHUTTER) & regs::control::kAbsoluteInUse);
    EXPECT_EQ(GetSetting(u"ShutterAbs"), Single(0.25f));
    // Every logged request lies within 0x1000 bytes of the command base, so nothing went through
    // the pointer.
    for (const auto& request : rig->Bus().Log())
        EXPECT_TRUE(request.offsetLow >= kCommandBase && request.offsetLow < kCommandBase + 0x1000)
            << std::hex << request.offsetLow;

    rig->Bus().ClearLog();
    AbsExposureRecord absolute{};
    absolute.Value = 0.5f;
    EXPECT_EQ(GetFeatureAbsolute(device, feature::SHUTTER, &shutter, kCommandBase, &absolute),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(SetFeatureAbsolute(device, feature::SHUTTER, &shutter, kCommandBase, absolute),
              STATUS_NOT_SUPPORTED);
    // Both absolute calls refuse before any bus access.
    EXPECT_EQ(Traffic(), 0u);
    ControlRecord integer{};
    // The integer record path still works and reads the camera's integer value, 1.
    EXPECT_EQ(GetFeatureRecord(device, feature::SHUTTER, &shutter, kCommandBase, &integer), STATUS_SUCCESS);
    EXPECT_EQ(integer.Value, 1);
}

// A failed set-up leaves the feature absent: later operations refuse it without bus traffic.
TEST_F(FeatureRegisters, FailedSetUpMarksTheFeatureAbsent) {
    struct Case {
        const char* what;
        FeatureSlot slot;
        ULONG faultAddress;
        sim::RegisterAccess access;
        std::optional<ULONG> savedControl;
        NTSTATUS status;
    } cases[] = {
        {"inquiry unreadable",
         kSlotShutter,
         InquiryAt(feature::SHUTTER),
         sim::RegisterAccess::Read,
         {},
         STATUS_DEVICE_DATA_ERROR},
        {"feature absent", kSlotHue, 0, sim::RegisterAccess::Read, {}, STATUS_NOT_SUPPORTED},
        {"control unreadable",
         kSlotShutter,
         ControlAt(feature::SHUTTER),
         sim::RegisterAccess::Read,
         {},
         STATUS_DEVICE_DATA_ERROR},
        {"saved word not taken", kSlotGain, ControlAt(feature::GAIN), sim::RegisterAccess::Write, 0x82000020,
         STATUS_DEVICE_DATA_ERROR},
        {"absolute offset unreadable",
         kSlotShutter,
         AbsoluteOffsetAt(feature::SHUTTER),
         sim::RegisterAccess::Read,
         {},
         STATUS_DEVICE_DATA_ERROR},
        {"absolute mode not taken",
         kSlotShutter,
         ControlAt(feature::SHUTTER),
         sim::RegisterAccess::Write,
         {},
         STATUS_DEVICE_DATA_ERROR},
        {"absolute value unreadable",
         kSlotShutter,
         kShutterAbsolute + 8,
         sim::RegisterAccess::Read,
         {},
         STATUS_DEVICE_DATA_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        if (c.savedControl)
            PutDword(kFeatureSlots[c.slot].Name, *c.savedControl);
        // A fault address of 0 means no fault is injected. The hue case fails only because the
        // simulated camera has no hue.
        if (c.faultAddress)
            Camera().FailRegister(c.faultAddress, c.access);
        EXPECT_EQ(SetUpSlot(c.slot), c.status);
        // An inquiry word of 0 is what marks the feature absent.
        EXPECT_EQ(Record(c.slot).Inquiry, 0u);

        rig->Bus().ClearLog();
        LONG value;
        ULONG flags, capabilities;
        // The integer get is refused from the record alone, with no bus traffic, as the check
        // below shows.
        EXPECT_EQ(GetFeatureInteger(device, kFeatureSlots[c.slot].Offset, &Record(c.slot), &value, &flags,
                                    &capabilities),
                  STATUS_NOT_SUPPORTED);
        EXPECT_EQ(Traffic(), 0u);
    }
}

// ---- Integer operations ---------------------------------------------------------------------------

TEST_F(FeatureRegisters, IntegerOperationsKeepTheBitsTheyDoNotOwn) {
    ASSERT_EQ(SetUpSlot(kSlotGain), STATUS_SUCCESS);    // 16..1023, automatic available, 40 at power-up
    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS); // in absolute mode now
    // At power-up gain reads 40, in manual mode, with automatic and manual available.
    LONG value = 0;
    ULONG flags = 0, capabilities = 0;
    ASSERT_EQ(GetFeatureInteger(device, feature::GAIN, &Record(kSlotGain), &value, &flags, &capabilities),
              STATUS_SUCCESS);
    EXPECT_EQ(value, 40);
    EXPECT_EQ(flags, kControlFlagManual);
    EXPECT_EQ(capabilities, kCapabilityAutomatic | kCapabilityManual);

    // In sequence: each step starts from the word the previous one left.
    struct Step {
        const char* what;
        FeatureSlot slot;
        ULONG flags;
        LONG value;
        NTSTATUS status;
        std::optional<ULONG> written;
    } steps[] = {
        {"below the range", kSlotGain, kControlFlagManual, 15, STATUS_INVALID_PARAMETER, {}},
        {"above the range", kSlotGain, kControlFlagManual, 1024, STATUS_INVALID_PARAMETER, {}},
        {"negative", kSlotGain, 0, -1, STATUS_INVALID_PARAMETER, {}},
        {"manual in range", kSlotGain, kControlFlagManual, 500, STATUS_SUCCESS, 0x820001F4},
        {"automatic: the value is not checked nor changed", kSlotGain, kControlFlagAutomatic, 5000,
         STATUS_SUCCESS, 0x830001F4},
        {"back to manual", kSlotGain, 0, 16, STATUS_SUCCESS, 0x82000010},
        {"manual keeps absolute mode", kSlotShutter, 0, 100, STATUS_SUCCESS, 0xC2000064},
    };
    // There is no restart between steps, so each step's word is the one the previous step left.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const ULONG offset = kFeatureSlots[s.slot].Offset;
        // Captured so that refused steps can show the record's word unchanged.
        const ULONG before = Record(s.slot).Control;
        rig->Bus().ClearLog();
        EXPECT_EQ(SetFeatureInteger(device, offset, &Record(s.slot), s.flags, s.value), s.status);
        if (s.written) {
            // A successful step costs exactly one bus write, to the control register. For example,
            // 500 = 0x1F4 gives 0x820001F4. The automatic step keeps 0x1F4, ignores 5000 and sets
            // automatic, which gives 0x830001F4.
            EXPECT_EQ(Writes(), std::vector<ULONG>{ControlAt(offset)});
            EXPECT_EQ(Record(s.slot).Control, *s.written);
        } else {
            EXPECT_EQ(Traffic(), 0u);
            EXPECT_EQ(Record(s.slot).Control, before);
        }
    }
    // The camera ends with the last value set, 16.
    EXPECT_EQ(regs::control::Value(CameraControl(feature::GAIN)), 16u);
}

TEST_F(FeatureRegisters, IntegerOperationsOfAnAbsentFeatureMakeNoBusTraffic) {
    // Hue is absent on this camera, so set-up leaves its record marked absent.
    ASSERT_EQ(SetUpSlot(kSlotHue), STATUS_NOT_SUPPORTED);
    rig->Bus().ClearLog();
    LONG value;
    ULONG flags, capabilities;
    EXPECT_EQ(SetFeatureInteger(device, feature::HUE, &Record(kSlotHue), kControlFlagManual, 0),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(GetFeatureInteger(device, feature::HUE, &Record(kSlotHue), &value, &flags, &capabilities),
              STATUS_NOT_SUPPORTED);
    EXPECT_EQ(Traffic(), 0u);
}

TEST_F(FeatureRegisters, RegisterFailuresLeaveTheRecordsWord) {
    ASSERT_EQ(SetUpSlot(kSlotGain), STATUS_SUCCESS);
    const ULONG before = Record(kSlotGain).Control;
    Camera().FailRegister(ControlAt(feature::GAIN), sim::RegisterAccess::Write);
    // The integer set and then the record set both fail on the write, and neither may change the
    // record's word.
    EXPECT_EQ(SetFeatureInteger(device, feature::GAIN, &Record(kSlotGain), 0, 500), STATUS_DEVICE_DATA_ERROR);
    ControlRecord request{};
    request.Value = 700;
    EXPECT_EQ(SetFeatureRecord(device, feature::GAIN, &Record(kSlotGain), kCommandBase, request),
              STATUS_DEVICE_DATA_ERROR);
    EXPECT_EQ(Record(kSlotGain).Control, before);
}

// RegisterMutex makes each read-modify-write whole: a second request reaches the camera only once
// the first has written. The bus holds every request until the test releases it.
TEST_F(FeatureRegisters, ARequestWaitsForTheReadModifyWriteInProgress) {
    ASSERT_EQ(SetUpSlot(kSlotGain), STATUS_SUCCESS);
    FeatureRecord* gain = &Record(kSlotGain);
    rig->Bus().ClearLog();
    // In held mode each bus request waits until the test calls ReleaseHeld.
    rig->Bus().SetCompletionMode(bus1394::CompletionMode::Held);
    std::atomic<int> finished{0};
    // The value is captured by copy, and the rest by reference, since the threads outlive no other
    // local.
    auto request = [&](LONG value) {
        return std::thread([&, value] {
            EXPECT_EQ(SetFeatureInteger(device, feature::GAIN, gain, kControlFlagManual, value),
                      STATUS_SUCCESS);
            ++finished;
        });
    };
    // Spins up to 100000 yields for the held count to reach count, and reports whether it did.
    auto heldCountReaches = [&](size_t count) {
        for (int spin = 0; spin < 100'000 && rig->Bus().HeldCount() < count; ++spin)
            std::this_thread::yield();
        return rig->Bus().HeldCount() >= count;
    };

    std::thread first = request(100);
    // The first request's read is held, so it is inside its read-modify-write and holds the mutex.
    ASSERT_TRUE(heldCountReaches(1)) << "the first request's read";
    std::thread second = request(200);
    // However long the second request is given, nothing of it reaches the bus yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Still one held request: the second thread is blocked before the bus.
    EXPECT_EQ(rig->Bus().HeldCount(), 1u);

    // Releases held requests one at a time until both threads finish, and yields when nothing is
    // held.
    for (int spin = 0; spin < 1'000'000 && finished < 2; ++spin)
        if (!rig->Bus().ReleaseHeld())
            std::this_thread::yield();
    first.join();
    second.join();
    std::vector<ULONG> functions;
    for (const auto& record : rig->Bus().Log())
        functions.push_back(record.function);
    // The strict read, write, read, write order shows the two read-modify-writes did not
    // interleave.
    EXPECT_EQ(functions, (std::vector<ULONG>{REQUEST_ASYNC_READ, REQUEST_ASYNC_WRITE, REQUEST_ASYNC_READ,
                                             REQUEST_ASYNC_WRITE}));
    // The second request ran last, so its 200 is what the camera keeps.
    EXPECT_EQ(regs::control::Value(CameraControl(feature::GAIN)), 200u);
    EXPECT_EQ(gain->Control, CameraControl(feature::GAIN));
}

// ---- Record operations ----------------------------------------------------------------------------

TEST_F(FeatureRegisters, RecordGetReportsTheModeAsFlags) {
    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
    struct Case {
        ULONG camera; // the control word the camera holds
        ULONG flags;
    } cases[] = {
        {0x82000032, kControlFlagManual},
        {0xC2000032, 0}, // absolute control in use: neither automatic nor manual
        {0x83000032, kControlFlagAutomatic},
        {0x80000032, kControlFlagManual | kControlFlagOff},
        {0x86000032, kControlFlagManual | kControlFlagOnePush}, // running on the frozen clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.camera);
        // The plain manual word goes in first, so each case's word is poked over a known state.
        Camera().PokeRegister(ControlAt(feature::SHUTTER), 0x82000032);
        Camera().PokeRegister(ControlAt(feature::SHUTTER), c.camera);
        ControlRecord result;
        // The 0xAB fill shows any field the get leaves unwritten, such as the client's property
        // header checked below.
        std::memset(&result, 0xAB, sizeof(result));
        ASSERT_EQ(GetFeatureRecord(device, feature::SHUTTER, &Record(kSlotShutter), kCommandBase, &result),
                  STATUS_SUCCESS);
        EXPECT_EQ(result.Flags, c.flags);
        // The value is the low twelve bits of the camera's word, 0x32 = 50, whatever the mode.
        EXPECT_EQ(result.Value, 0x32);
        EXPECT_EQ(result.Capabilities,
                  kCapabilityAutomatic | kCapabilityManual | kCapabilityOnOff | kCapabilityOnePush);
        EXPECT_EQ(result.Minimum, 1);
        EXPECT_EQ(result.Maximum, 4095);
        EXPECT_EQ(result.Default, 1);
        EXPECT_EQ(result.Property.Id, 0xABABABABu) << "the client's area is left alone";
        // The get refreshes the record's word from the camera.
        EXPECT_EQ(Record(kSlotShutter).Control, c.camera);
    }
}

TEST_F(FeatureRegisters, RecordSetChangesTheModeOrTheValueAndWritesOnlyAChange) {
    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
    struct Case {
        const char* what;
        ULONG camera;
        ULONG flags;
        LONG value;
        std::optional<ULONG> written;
    } cases[] = {
        {"a value change leaves absolute mode", 0xC2000032, 0, 100, 0x82000064},
        {"an unchanged value keeps absolute mode", 0xC2000032, 0, 50, {}},
        {"a mode change with a value changes only the mode", 0x82000032, kControlFlagAutomatic, 100,
         0x83000032},
        {"leaving automatic keeps the value", 0x83000032, 0, 100, 0x82000032},
        {"manual flag ignored, nothing changes", 0x82000032, kControlFlagManual, 50, {}},
        {"only the low twelve bits of the value count", 0x82000032, 0, 0x1064, 0x82000064},
        {"switch off", 0x82000032, kControlFlagOff, 50, 0x80000032},
        {"start one-push", 0x82000032, kControlFlagOnePush, 50, 0x86000032},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera().PokeRegister(ControlAt(feature::SHUTTER), 0x82000032);
        Camera().PokeRegister(ControlAt(feature::SHUTTER), c.camera);
        // The record's word is zeroed, so the set must take its starting word from the camera.
        // Each written word here derives from the case's camera word.
        Record(kSlotShutter).Control = 0;
        rig->Bus().ClearLog();
        ControlRecord request{};
        request.Flags = c.flags;
        request.Value = c.value;
        ASSERT_EQ(SetFeatureRecord(device, feature::SHUTTER, &Record(kSlotShutter), kCommandBase, request),
                  STATUS_SUCCESS);
        if (c.written) {
            EXPECT_EQ(Writes(), std::vector<ULONG>{ControlAt(feature::SHUTTER)});
            EXPECT_EQ(Record(kSlotShutter).Control, *c.written);
        } else {
            // Without a write the record is not checked, since the test zeroed it.
            EXPECT_TRUE(Writes().empty());
        }
    }
}

// ---- Absolute operations ------------------------------------------------------------------------

TEST_F(FeatureRegisters, AbsoluteSetWritesTheModeAndTheValueOnlyWhenTheModeStays) {
    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
    struct Case {
        const char* what;
        ULONG camera;
        ULONG flags;
        std::optional<ULONG> control; // written
        bool valueWritten;
    } cases[] = {
        {"manual value: only the value", 0xC2000001, 0, {}, true},
        {"from automatic to manual: only the mode", 0xC3000001, 0, 0xC2000001, false},
        {"from manual to automatic: only the mode", 0xC2000001, kAbsoluteFlagAutomatic, 0xC3000001, false},
        {"into absolute mode, with the value", 0x82000001, 0, 0xC2000001, true},
        {"switch off, with the value", 0xC2000001, kAbsoluteFlagOff, 0xC0000001, true},
        {"start one-push, with the value", 0xC2000001, kAbsoluteFlagOnePush, 0xC6000001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the camera's value and the record's last written value are 0.1, so a value write
        // shows as 0.5.
        PokeSingle(kShutterAbsolute + 8, 0.1f);
        Camera().PokeRegister(ControlAt(feature::SHUTTER), 0x82000001); // back to integer 1
        Camera().PokeRegister(ControlAt(feature::SHUTTER), c.camera);
        FeatureRecord& shutter = Record(kSlotShutter);
        shutter.AbsoluteLastWritten = 0.1f;
        rig->Bus().ClearLog();

        AbsExposureRecord request{};
        request.Flags = c.flags;
        request.Value = 0.5f;
        ASSERT_EQ(SetFeatureAbsolute(device, feature::SHUTTER, &shutter, kCommandBase, request),
                  STATUS_SUCCESS);
        // The control register is written only when the mode changes or absolute mode must be
        // entered.
        EXPECT_EQ(Wrote(ControlAt(feature::SHUTTER)), c.control.has_value());
        if (c.control) {
            EXPECT_EQ(shutter.Control, *c.control);
        }
        EXPECT_EQ(Wrote(kShutterAbsolute + 8), c.valueWritten);
        // The last written value moves to 0.5 only when the value was actually written.
        EXPECT_EQ(shutter.AbsoluteLastWritten, c.valueWritten ? 0.5f : 0.1f);
    }
}

TEST_F(FeatureRegisters, AbsoluteSetRefusesValuesThatAreNotNumbers) {
    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    // NaN and both infinities are refused before any bus access.
    for (float value : values) {
        rig->Bus().ClearLog();
        AbsExposureRecord request{};
        request.Value = value;
        EXPECT_EQ(SetFeatureAbsolute(device, feature::SHUTTER, &Record(kSlotShutter), kCommandBase, request),
                  STATUS_INVALID_PARAMETER);
        EXPECT_EQ(Traffic(), 0u);
    }
}

TEST_F(FeatureRegisters, AbsoluteSetAnswersTheStatusOfItsLastWrite) {
    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
    const float before = Record(kSlotShutter).AbsoluteLastWritten;
    // The value write fails with a timeout, and that status is what the set must answer.
    Camera().FailRegister(kShutterAbsolute + 8, sim::RegisterAccess::Write, STATUS_IO_TIMEOUT);
    AbsExposureRecord request{};
    request.Value = 0.5f;
    request.Flags = kAbsoluteFlagOff; // the mode write succeeds first
    EXPECT_EQ(SetFeatureAbsolute(device, feature::SHUTTER, &Record(kSlotShutter), kCommandBase, request),
              STATUS_IO_TIMEOUT);
    // The failed value write leaves the last written value as it was.
    EXPECT_EQ(Record(kSlotShutter).AbsoluteLastWritten, before);
    // The mode write succeeded, so the record's word already has the on bit clear.
    EXPECT_FALSE(Record(kSlotShutter).Control & regs::control::kOn);
}

TEST_F(FeatureRegisters, AbsoluteGetPutsTheFeatureBackIntoAbsoluteMode) {
    ASSERT_EQ(SetUpSlot(kSlotShutter), STATUS_SUCCESS);
    struct Case {
        ULONG camera;
        ULONG flags;
        bool written;
    } cases[] = {
        {0xC2000001, kAbsoluteFlagInUse, false},
        {0x82000001, kAbsoluteFlagInUse, true},
        {0xC3000001, kAbsoluteFlagInUse | kAbsoluteFlagAutomatic, false},
        {0xC0000001, kAbsoluteFlagInUse | kAbsoluteFlagOff, false},
        {0xC6000001, kAbsoluteFlagInUse | kAbsoluteFlagOnePush, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.camera);
        // Each case starts from the integer-mode word, then pokes its own.
        Camera().PokeRegister(ControlAt(feature::SHUTTER), 0x82000001);
        Camera().PokeRegister(ControlAt(feature::SHUTTER), c.camera);
        PokeSingle(kShutterAbsolute + 8, 0.125f);
        rig->Bus().ClearLog();
        AbsExposureRecord result{};
        ASSERT_EQ(GetFeatureAbsolute(device, feature::SHUTTER, &Record(kSlotShutter), kCommandBase, &result),
                  STATUS_SUCCESS);
        // The control is written only when the camera was out of absolute mode, as with
        // 0x82000001.
        EXPECT_EQ(Wrote(ControlAt(feature::SHUTTER)), c.written);
        EXPECT_TRUE(CameraControl(feature::SHUTTER) & regs::control::kAbsoluteInUse);
        EXPECT_EQ(result.Flags, c.flags);
        EXPECT_EQ(result.Value, 0.125f);
        // The range and the default come from the camera's absolute block: kShutterPowerUp to 2.0
        // s.
        EXPECT_EQ(result.Minimum, kShutterPowerUp);
        EXPECT_EQ(result.Maximum, 2.0f);
        EXPECT_EQ(result.Default, kShutterPowerUp);
        EXPECT_EQ(result.Capabilities,
                  kCapabilityAutomatic | kCapabilityManual | kCapabilityOnOff | kCapabilityOnePush);
    }
}

// ---- One-push focus ------------------------------------------------------------------------------

TEST_F(FeatureRegisters, OnePushFocusStartsAnAdjustmentInManualMode) {
    ASSERT_EQ(SetUpSlot(kSlotFocus), STATUS_SUCCESS);
    // Focus is automatic, with value 0x640.
    Camera().PokeRegister(ControlAt(feature::FOCUS), 0x83000640); // automatic
    ASSERT_EQ(StartOnePushFocus(device), STATUS_SUCCESS);
    const ULONG focus = CameraControl(feature::FOCUS);
    // A one-push start sets one-push and clears automatic, so it runs in manual mode.
    EXPECT_TRUE(focus & regs::control::kOnePush);
    EXPECT_FALSE(focus & regs::control::kAutomatic);

    Restart();
    // Clearing one-push from focus's inquiry makes set-up record that the camera can't do it.
    Camera().PokeRegister(InquiryAt(feature::FOCUS),
                          Camera().PeekRegister(InquiryAt(feature::FOCUS)) & ~regs::inquiry::kOnePush);
    ASSERT_EQ(SetUpSlot(kSlotFocus), STATUS_SUCCESS);
    rig->Bus().ClearLog();
    // Refused from the record alone, with no bus traffic.
    EXPECT_EQ(StartOnePushFocus(device), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(Traffic(), 0u);
}

} // namespace
