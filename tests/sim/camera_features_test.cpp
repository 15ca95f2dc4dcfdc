// Feature and trigger registers: absolute and integer values kept consistent through the feature's
// map, values clamped as a camera clamps them, and triggers taken from both trigger registers.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/sim/camera_bus.h"

namespace {

using namespace simtest;

// Each feature's absolute pointer register sits 0x100 below its control register: shutter 0x81C
// with 0x71C, gain 0x820 with 0x720, and brightness 0x800 with 0x700.
constexpr uint32_t kShutter = kBase + 0x81C;
constexpr uint32_t kShutterAbsPointer = kBase + 0x71C;
constexpr uint32_t kGain = kBase + 0x820;
constexpr uint32_t kGainAbsPointer = kBase + 0x720;
constexpr uint32_t kTriggerMode = kBase + 0x830;
constexpr uint32_t kSoftwareTrigger = kBase + 0x62C;
// Byte offsets inside the block a pointer register designates: minimum, maximum and current value,
// each a single-precision quadlet.
constexpr uint32_t kAbsMin = 0, kAbsMax = 4, kAbsValue = 8;

// Control word bits as read back; kPresent is set in every read the tests expect.
constexpr uint32_t kPresent = 0x80000000;
constexpr uint32_t kAbsoluteInUse = 1u << 30;
constexpr uint32_t kFeatureOn = 1u << 25;
constexpr uint32_t kAuto = 1u << 24;

// Member initializers run in declaration order, so camera must come before shutterAbs and gainAbs,
// which read its pointer registers; Pointed turns the register into an address by shifting left 2
// and setting 0xF0000000.
class Features : public FrozenClockTest {
protected:
    sim::Camera camera{sim::LoadProfile("color-f7")};
    uint32_t shutterAbs = Pointed(camera, kShutterAbsPointer);
    uint32_t gainAbs = Pointed(camera, kGainAbsPointer);
};

TEST_F(Features, AbsoluteAndIntegerValuesFollowEachOtherThroughTheMap) {
    // Shutter: a table [1, 20 us], [1000, 10 ms], [4095, 0.5 s]; gain: 0..680 onto 0..34 dB.
    EXPECT_FLOAT_EQ(ReadSingle(camera, shutterAbs + kAbsMin), 0.00002f);
    EXPECT_FLOAT_EQ(ReadSingle(camera, shutterAbs + kAbsMax), 0.5f);
    // The integer value 1000 at power-up is the table point at 10 ms.
    EXPECT_FLOAT_EQ(ReadSingle(camera, shutterAbs + kAbsValue), 0.01f) << "power-up value 1000";
    struct Case {
        const char* what;
        uint32_t absolute; // the absolute value registers
        uint32_t control;  // the control register
        float written;     // absolute value written
        uint32_t integer;  // the integer it gives
        float readBack;    // the absolute value read back
    } absoluteWrites[] = {
        {"shutter on the table's second segment", shutterAbs, kShutter, 0.02f, 1000 + 63, 0.02f},
        {"shutter below the range clamps", shutterAbs, kShutter, 1e-9f, 1, 0.00002f},
        {"shutter above the range clamps", shutterAbs, kShutter, 3.0f, 4095, 0.5f},
        {"gain, nearest integer", gainAbs, kGain, 6.02f, 120, 6.02f},
        {"gain, negative clamps", gainAbs, kGain, -5.0f, 0, 0.0f},
    };
    // An absolute write keeps the written value and derives the integer. For example, 0.02 s lies
    // on the segment from 1000 (0.01 s) to 4095 (0.5 s), with 0.49/3095 s per step, so 0.01 s past
    // the point is 63.2 steps, giving 1063. Gain has 0.05 dB per step, so 6.02 dB is 120.4, giving
    // 120.
    for (const Case& c : absoluteWrites) {
        ASSERT_EQ(WriteSingle(camera, c.absolute + kAbsValue, c.written), STATUS_SUCCESS);
        EXPECT_FLOAT_EQ(ReadSingle(camera, c.absolute + kAbsValue), c.readBack) << c.what;
        EXPECT_EQ(Read(camera, c.control) & 0xFFF, c.integer) << c.what;
    }
    struct IntegerCase {
        const char* what;
        uint32_t absolute;
        uint32_t control;
        uint32_t written;
        uint32_t integer;
        float absoluteValue;
    } integerWrites[] = {
        {"shutter on the table's first segment", shutterAbs, kShutter, 500, 500,
         float(0.00002 + 499 * (0.01 - 0.00002) / 999)},
        {"shutter on a table point", shutterAbs, kShutter, 4095, 4095, 0.5f},
        {"gain", gainAbs, kGain, 340, 340, 17.0f},
        {"gain above max clamps", gainAbs, kGain, 0xFFF, 680, 34.0f},
    };
    // An integer write, sent manual and with the feature on, recomputes the absolute value by
    // interpolation. For example, 500 is 499 steps along the first segment, which spans 999 steps.
    // A gain of 0xFFF clamps to 680.
    for (const IntegerCase& c : integerWrites) {
        ASSERT_EQ(Write(camera, c.control, kFeatureOn | c.written), STATUS_SUCCESS);
        EXPECT_EQ(Read(camera, c.control) & 0xFFF, c.integer) << c.what;
        EXPECT_FLOAT_EQ(ReadSingle(camera, c.absolute + kAbsValue), c.absoluteValue) << c.what;
    }
}

// 10 dB is integer 200 at 0.05 dB per step; the NaN and infinity writes still succeed but change
// neither register.
TEST_F(Features, NonFiniteAbsoluteValueIsIgnored) {
    ASSERT_EQ(WriteSingle(camera, gainAbs + kAbsValue, 10.0f), STATUS_SUCCESS);
    ASSERT_EQ(WriteSingle(camera, gainAbs + kAbsValue, std::nanf("")), STATUS_SUCCESS);
    ASSERT_EQ(WriteSingle(camera, gainAbs + kAbsValue, INFINITY), STATUS_SUCCESS);
    EXPECT_FLOAT_EQ(ReadSingle(camera, gainAbs + kAbsValue), 10.0f);
    EXPECT_EQ(Read(camera, kGain) & 0xFFF, 200u);
}

TEST_F(Features, ControlWritesKeepWhatTheFeatureCannotDo) {
    // The value field counts in manual operation only.
    ASSERT_EQ(Write(camera, kGain, kFeatureOn | kAuto | 500), STATUS_SUCCESS);
    // In automatic mode the value field reads 0 and the 500 is dropped.
    EXPECT_EQ(Read(camera, kGain), kPresent | kFeatureOn | kAuto | 0)
        << "automatic: the value is the camera's";
    ASSERT_EQ(Write(camera, kGain, kAbsoluteInUse | kFeatureOn | 500), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kGain), kPresent | kAbsoluteInUse | kFeatureOn | 0) << "absolute control owns it";

    // Brightness has neither on/off, nor automatic mode, nor absolute control.
    ASSERT_EQ(Write(camera, kBase + 0x800, kAbsoluteInUse | kAuto | 0x0FFF), STATUS_SUCCESS);
    // Bits the feature lacks are cleared, the on bit is forced, and 0xFFF clamps to 255.
    EXPECT_EQ(Read(camera, kBase + 0x800), kPresent | kFeatureOn | 255)
        << "stays on and manual, value clamped";
    // A pointer register of 0 means the feature has no absolute block.
    EXPECT_EQ(Read(camera, kBase + 0x700), 0u) << "no absolute value registers";
}

// The mode sits in bits 16 to 19 and the parameter in the low bits. Writing an unoffered mode
// keeps the previous mode but still takes the on bit, and switching off keeps mode 14.
TEST_F(Features, TriggerModeAcceptsWhatTheCameraOffers) {
    constexpr uint32_t kOn = 1u << 25, kPolarity = 1u << 24;
    struct Case {
        const char* what;
        uint32_t written;
        uint32_t read;
    } cases[] = {
        {"mode 1, on, high polarity, parameter", kOn | kPolarity | 1u << 16 | 0x123,
         kPresent | kOn | kPolarity | 1u << 16 | 0x123},
        {"mode 14", kOn | 14u << 16, kPresent | kOn | 14u << 16},
        {"mode 3 is not offered: the mode stays", kOn | 3u << 16, kPresent | kOn | 14u << 16},
        {"off", 14u << 16, kPresent | 14u << 16},
        {"mode 0 again", 0, kPresent},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Write(camera, kTriggerMode, c.written), STATUS_SUCCESS);
        EXPECT_EQ(Read(camera, kTriggerMode), c.read) << c.what;
    }
    // yuv-fixed gets a fresh camera, showing that mode 1 is accepted on a profile other than
    // color-f7.
    sim::Camera yuv(sim::LoadProfile("yuv-fixed"));
    ASSERT_EQ(Write(yuv, kTriggerMode, kOn | 1u << 16), STATUS_SUCCESS);
    EXPECT_EQ(Read(yuv, kTriggerMode), kPresent | kOn | 1u << 16) << "no software trigger register needed";
}

// In these cases, the software trigger register counts a trigger when bit 31 is set, and the maker
// register counts one for all ones but none for bit 31 alone.
TEST_F(Features, TriggersComeFromBothTriggerRegisters) {
    struct Case {
        uint32_t address;
        uint32_t value;
        size_t triggers;
    } cases[] = {
        {kSoftwareTrigger, 0x80000000, 1},
        {kSoftwareTrigger, 0x00000000, 0},
        {kMaker + 0x054, 0xFFFFFFFF, 1},
        {kMaker + 0x054, 0x80000000, 0},
    };
    // Each write is measured against the count taken just before it, so earlier triggers don't add
    // up across cases.
    for (const Case& c : cases) {
        const size_t before = camera.TriggersTaken();
        ASSERT_EQ(Write(camera, c.address, c.value), STATUS_SUCCESS);
        EXPECT_EQ(camera.TriggersTaken() - before, c.triggers) << std::hex << c.address << " " << c.value;
        EXPECT_EQ(Read(camera, c.address), 0u) << "reads back 0 once taken";
    }
}

} // namespace
