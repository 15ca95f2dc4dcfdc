// A Format_7 mode answers from its programmed state: TOTAL_BYTES, FRAME_INTERVAL_INQ in each of its
// models, the error flags of refused writes and of the Setting_1 latch, and the overrides that
// change what the mode reports for some states.
#include <gtest/gtest.h>

#include "tests/sim/camera_bus.h"

namespace {

using namespace simtest;

// Programs one Format_7 mode of an inline test profile through its registers and checks what the
// mode reports back: total bytes, the frame interval in the mode's model and in the transmitter's
// settings, the flags of refused writes, the Setting_1 latch and how the image position is
// clamped. The fixture builds one camera per test. The profile's overrides key on width, height or
// coding, so each case picks its behaviour by the size and coding it writes. Program writes the
// coding, then the size, then the packet size, and every test reads results only after those
// writes.
constexpr uint32_t kMode = kBase + 0x2000;
constexpr uint32_t kPosition = kMode + 0x008, kSize = kMode + 0x00C, kCoding = kMode + 0x010;
constexpr uint32_t kTotalHi = kMode + 0x038, kTotalLo = kMode + 0x03C, kPacket = kMode + 0x044;
constexpr uint32_t kFrameInterval = kMode + 0x050, kValueSetting = kMode + 0x07C;

constexpr uint32_t kPresent = 1u << 31, kSetting1 = 1u << 30, kErrorFlag1 = 1u << 23, kErrorFlag2 = 1u << 22;
constexpr uint32_t kMono8 = 0, kYuv411 = 1, kRgb8 = 4, kMono16 = 5, kRaw8 = 9;

// Packs two 16-bit halves into one quadlet, upper first. A lower value above 0xFFFF would spill
// into the upper half.
constexpr uint32_t Pair(uint32_t upper, uint32_t lower) {
    return upper << 16 | lower;
}

class Format7 : public FrozenClockTest {
protected:
    // Seconds with a factor of 1.25 unless an override says otherwise; two packet sizes refused.
    sim::Camera camera{ProfileFrom(TestProfile(R"("format7":{"modes":{"0":{
        "max_image_size":[1280,960], "unit_size":[8,4], "unit_position":[16,2],
        "color_codings":["Mono8","YUV411","RGB8","Mono16"], "packet":{"unit":8,"max":4096},
        "frame_interval":{"kind":"seconds","factor":1.25}, "error_flag_2":[4000,[3000,3096]],
        "overrides":[
          {"when":{"width":640,"height":480}, "frame_interval":{"kind":"fps"}, "error_flag_1":true},
          {"when":{"width":320}, "frame_interval":{"kind":"zero"}},
          {"when":{"width":160,"coding":"Mono16"}, "total_bytes":"0x100000010",
           "frame_interval":{"kind":"constant","value":15,"unit":"fps"}},
          {"when":{"width":8}, "value_setting":"fail"},
          {"when":{"width":16}, "value_setting":"absent"}]}}})"))};

    // Each write must be accepted at the bus level. A refused value still returns STATUS_SUCCESS
    // and shows only in VALUE_SETTING, as the next test checks. An ASSERT in this void helper
    // returns only from the helper, so the calling test carries on after a failure.
    void Program(uint32_t width, uint32_t height, uint32_t coding, uint32_t packet) {
        ASSERT_EQ(Write(camera, kCoding, coding << 24), STATUS_SUCCESS);
        ASSERT_EQ(Write(camera, kSize, Pair(width, height)), STATUS_SUCCESS);
        ASSERT_EQ(Write(camera, kPacket, packet << 16), STATUS_SUCCESS);
    }
};

TEST_F(Format7, TotalBytesAndFrameIntervalFollowTheProgrammedState) {
    // Each packet takes one 125 µs cycle. For 1280x960 Mono8 that is 1228800 bytes in 1228800 /
    // 4096 = 300 packets, or 0.0375 s, times 1.25 = 0.046875 s. The transmitter holds this as
    // 468750 units of 100 ns.
    struct Case {
        uint32_t width, height, coding, packet;
        uint64_t totalBytes;
        float frameIntervalInq;
        LONGLONG transmitted; // the transmitter's interval, 100 ns units
    } cases[] = {
        // 300 packets: seconds, x 1.25.
        {1280, 960, kMono8, 4096, 1228800, float(300 * 125e-6 * 1.25), 468750},
        // 450 packets, frames per second by the override, whose model (factor 1) replaces the mode's.
        {640, 480, kRgb8, 2048, 921600, float(1 / (450 * 125e-6)), 562500},
        // 12 bits a pixel: 115200 bytes in 116 packets; zero by the override, n cycles sent.
        {320, 240, kYuv411, 1000, 115200, 0.0f, 116 * 1250},
        // A total above 32 bits, and a constant 15 fps.
        {160, 120, kMono16, 512, 0x100000010, 15.0f, 666667},
    };
    ASSERT_EQ(Write(camera, kBase + 0x608, 7u << 29),
              STATUS_SUCCESS); // the transmitter follows Format_7 mode 0
    // The 320x240 case rounds 115200 / 1000 up to 116 packets of 1250 units each. The 160x120 case
    // drops its computed 38400 bytes for the override's total, and 1/15 s rounds to 666667 units.
    for (const Case& c : cases) {
        Program(c.width, c.height, c.coding, c.packet);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        // TOTAL_BYTES spans two quadlets. Only the 160x120 case puts a nonzero value, 1, in the
        // high one.
        EXPECT_EQ(uint64_t(Read(camera, kTotalHi)) << 32 | Read(camera, kTotalLo), c.totalBytes) << what;
        EXPECT_FLOAT_EQ(ReadSingle(camera, kFrameInterval), c.frameIntervalInq) << what;
        // The transmitter takes its frame and packet sizes from the same state as the inquiry
        // registers. Where FRAME_INTERVAL_INQ reads zero, it still counts the cycles the packets
        // take.
        const sim::TransmitSettings settings = camera.CurrentTransmitSettings();
        EXPECT_EQ(settings.frameBytes, c.totalBytes) << what;
        EXPECT_EQ(settings.packetBytes, c.packet) << what;
        EXPECT_EQ(settings.frameInterval, c.transmitted) << what;
    }
}

TEST_F(Format7, RefusedWritesLeaveTheStateAndRaiseTheirErrorFlag) {
    struct Step {
        const char* what;
        uint32_t address;
        uint32_t value;
        uint32_t valueSetting; // VALUE_SETTING after it
    } steps[] = {
        {"width not a multiple of the unit", kSize, Pair(1284, 960), kPresent | kErrorFlag1},
        {"zero width", kSize, Pair(0, 480), kPresent | kErrorFlag1},
        {"larger than the sensor", kSize, Pair(1288, 960), kPresent | kErrorFlag1},
        {"an accepted size clears it", kSize, Pair(1024, 768), kPresent},
        {"a coding the mode lacks", kCoding, kRaw8 << 24, kPresent | kErrorFlag1},
        {"an accepted coding clears it", kCoding, kMono16 << 24, kPresent},
        {"packet not a multiple of the unit", kPacket, 4004u << 16, kPresent | kErrorFlag2},
        {"packet above the maximum", kPacket, 4104u << 16, kPresent | kErrorFlag2},
        {"packet flagged by error_flag_2", kPacket, 4000u << 16, kPresent | kErrorFlag2},
        {"packet inside a flagged range", kPacket, 3048u << 16, kPresent | kErrorFlag2},
        {"an accepted packet clears it", kPacket, 2048u << 16, kPresent},
        {"a refused size leaves the packet flag alone", kSize, Pair(7, 4), kPresent | kErrorFlag1},
    };
    // The steps share one camera and run in order, so each expected VALUE_SETTING depends on what
    // earlier steps set or cleared. 1284 / 8 leaves 4, 1288 exceeds 1280, 4004 is not a multiple
    // of 8, 4104 exceeds 4096, and 3048 lies in [3000, 3096].
    for (const Step& s : steps) {
        ASSERT_EQ(Write(camera, s.address, s.value), STATUS_SUCCESS);
        EXPECT_EQ(Read(camera, kValueSetting), s.valueSetting) << s.what;
    }
    // Only accepted writes change the state, so the last accepted size, coding and packet remain.
    // The packet register's lower half reports 4096, the mode's maximum.
    EXPECT_EQ(Read(camera, kSize), Pair(1024, 768));
    EXPECT_EQ(Read(camera, kCoding), kMono16 << 24);
    EXPECT_EQ(Read(camera, kPacket), Pair(2048, 4096)) << "recommended: the largest packet accepted";
}

TEST_F(Format7, SettingOneLatchesAndReportsTheProfilesVerdict) {
    // The first latch, on an accepted 1280x960 state, reports no flag.
    Program(1280, 960, kMono8, 4096);
    ASSERT_EQ(Write(camera, kValueSetting, kSetting1), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kValueSetting), kPresent) << "Setting_1 reads back cleared";

    Program(640, 480, kMono8, 2048); // error_flag_1 for this state, by the override
    EXPECT_EQ(Read(camera, kValueSetting), kPresent) << "judged at the latch";
    // The override's error_flag_1 appears only once Setting_1 is written for the 640x480 state.
    // The override keys on width and height alone, so Mono8 matches too.
    ASSERT_EQ(Write(camera, kValueSetting, kSetting1), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kValueSetting), kPresent | kErrorFlag1);
    // An accepted size write ends the latched verdict, even when the new state would carry no
    // flag.
    ASSERT_EQ(Write(camera, kSize, Pair(1280, 960)), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kValueSetting), kPresent) << "a new state awaits its own latch";

    // VALUE_SETTING itself, by override.
    Program(8, 4, kMono8, 8);
    uint32_t value = 0;
    // The width-8 override makes the VALUE_SETTING read itself fail. 8x4 with packet 8 fits the 8
    // and 4 size units and the packet unit, so Program's writes are still accepted.
    EXPECT_EQ(TryRead(camera, kValueSetting, value), STATUS_DEVICE_DATA_ERROR);
    Program(16, 4, kMono8, 8);
    // The width-16 override drops even the presence bit.
    EXPECT_EQ(Read(camera, kValueSetting), 0u) << "absent";
}

TEST_F(Format7, ImagePositionStaysOnTheSensorInWholePositionUnits) {
    // Position units are 16 across and 2 down. Writes are rounded down to these units and clamped
    // so the 640x480 window stays on the 1280x960 sensor: 100 becomes 96, 101 becomes 100, and
    // 1000 and 700 are cut to 640 and 480.
    ASSERT_EQ(Write(camera, kSize, Pair(640, 480)), STATUS_SUCCESS);
    struct Case {
        uint32_t written, read;
    } cases[] = {
        {Pair(100, 101), Pair(96, 100)},   // rounded down to 16 x 2
        {Pair(1000, 700), Pair(640, 480)}, // clamped to 1280 - 640, 960 - 480
        {Pair(0xFFFF, 3), Pair(640, 2)},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Write(camera, kPosition, c.written), STATUS_SUCCESS);
        EXPECT_EQ(Read(camera, kPosition), c.read) << std::hex << c.written;
    }
    // At full sensor size the only position left is 0, so the size write alone moves the stored
    // 640x2 to 0x0.
    ASSERT_EQ(Write(camera, kSize, Pair(1280, 960)), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kPosition), 0u) << "a larger image moves the window back onto the sensor";
}

} // namespace
