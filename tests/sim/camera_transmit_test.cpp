// The camera's side of transmission: the settings it builds for the transmitter from its registers,
// and when it starts, stops and tells the bus.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "platform/bus1394/irb.h"
#include "tests/sim/camera_bus.h"

namespace {

using namespace simtest;

// Register addresses are offsets from kBase; kOn is the top bit, which these registers use as
// their on or presence flag.
constexpr uint32_t kInitialize = kBase + 0x000;
constexpr uint32_t kRate = kBase + 0x600, kMode = kBase + 0x604, kFormat = kBase + 0x608;
constexpr uint32_t kIsoChannelSpeed = kBase + 0x60C, kPower = kBase + 0x610, kIsoEn = kBase + 0x614;
constexpr uint32_t kOn = 0x80000000;

// Each video field sits in the top three bits of its register, so a value of 5 is written as 5 <<
// 29. The helper writes format, then mode, then rate; tests that pass an unoffered combination
// still expect every write to succeed.
void SetVideo(sim::Camera& camera, uint32_t format, uint32_t mode, uint32_t rate) {
    ASSERT_EQ(Write(camera, kFormat, format << 29), STATUS_SUCCESS);
    ASSERT_EQ(Write(camera, kMode, mode << 29), STATUS_SUCCESS);
    ASSERT_EQ(Write(camera, kRate, rate << 29), STATUS_SUCCESS);
}

// For every fixed mode, the packet size, frame size and pacing come from a table. The window comes
// out centred on the sensor, or binned down to fit it. For example, on mono-fixed F0 m5, 640x480
// Mono8 is 307200 bytes, sent as 240 packets of 1280. The window is centred at (1024-640)/2 = 192
// and (768-480)/2 = 144. On yuv-fixed, 1280x960 binned by 4 gives 320x240, and YUV422 makes that
// 153600 bytes. Rate 4 gives 333333 units per frame, rate 3 twice that, and rate 2 four times it.
TEST(TransmitSettings, FixedModesSendTheirTablePacketsAndSeeTheWholeSensor) {
    struct Case {
        const char* profile;
        uint32_t format, mode, rate;
        uint32_t packetBytes;
        uint64_t frameBytes;
        LONGLONG frameInterval;
        sim::ColorCoding coding;
        uint32_t width, height, left, top, binning; // mono-fixed's sensor is 1024x768, yuv-fixed's 1280x960
    } cases[] = {
        {"mono-fixed", 0, 5, 4, 1280, 307200, 333333, sim::ColorCoding::Mono8, 640, 480, 192, 144, 1},
        {"mono-fixed", 1, 5, 3, 1536, 786432, 666666, sim::ColorCoding::Mono8, 1024, 768, 0, 0, 1},
        {"mono-fixed", 0, 6, 2, 640, 614400, 1333333, sim::ColorCoding::Mono16, 640, 480, 192, 144, 1},
        {"yuv-fixed", 0, 1, 2, 160, 153600, 1333333, sim::ColorCoding::YUV422, 320, 240, 0, 0, 4},
        {"yuv-fixed", 0, 4, 4, 3840, 921600, 333333, sim::ColorCoding::RGB8, 640, 480, 0, 0, 2},
        // A colour sensor's monochrome mode carries its raw mosaic, through its BGGR filter.
        {"yuv-fixed", 2, 2, 4, 5120, 1228800, 333333, sim::ColorCoding::Raw8, 1280, 960, 0, 0, 1},
    };
    for (const Case& c : cases) {
        sim::Camera camera(sim::LoadProfile(c.profile));
        SetVideo(camera, c.format, c.mode, c.rate);
        ASSERT_EQ(Write(camera, kIsoEn, kOn), STATUS_SUCCESS);
        const sim::TransmitSettings s = camera.CurrentTransmitSettings();
        const std::string what =
            std::string(c.profile) + " F" + std::to_string(c.format) + " m" + std::to_string(c.mode);
        EXPECT_TRUE(s.enabled) << what;
        EXPECT_EQ(s.packetBytes, c.packetBytes) << what;
        EXPECT_EQ(s.frameBytes, c.frameBytes) << what;
        EXPECT_EQ(s.frameInterval, c.frameInterval) << what;
        EXPECT_EQ(s.frame.coding, c.coding) << what;
        if (c.coding == sim::ColorCoding::Raw8) {
            EXPECT_EQ(s.frame.filter, sim::BayerFilter::BGGR) << what;
        }
        EXPECT_EQ(std::vector<uint32_t>(
                      {s.frame.width, s.frame.height, s.frame.left, s.frame.top, s.frame.binning}),
                  std::vector<uint32_t>({c.width, c.height, c.left, c.top, c.binning}))
            << what;
        // Only the product is checked, so a power-up value may move between the factors as long as
        // the light stays neutral.
        EXPECT_DOUBLE_EQ(s.frame.exposure * s.frame.gain * s.frame.redBalance * s.frame.blueBalance, 1.0)
            << what << ": at power-up the scene looks as designed";
    }
}

// Transmission needs ISO_EN, power and a format, mode and rate that the profile offers; removing
// any one of them disables it.
TEST(TransmitSettings, NothingIsSentUnlessEnabledPoweredAndOffered) {
    sim::Camera camera(sim::LoadProfile("mono-fixed"));
    SetVideo(camera, 0, 5, 4);
    EXPECT_FALSE(camera.CurrentTransmitSettings().enabled) << "ISO_EN off";
    ASSERT_EQ(Write(camera, kIsoEn, kOn), STATUS_SUCCESS);
    EXPECT_TRUE(camera.CurrentTransmitSettings().enabled);
    struct Case {
        const char* what;
        uint32_t format, mode, rate;
    } unoffered[] = {
        {"120 fps is not offered", 0, 5, 6},
        {"mode 4 is not offered", 0, 4, 4},
        {"no Format_2", 2, 0, 2},
        {"no Format_7 mode", 7, 0, 0},
    };
    for (const Case& c : unoffered) {
        SetVideo(camera, c.format, c.mode, c.rate);
        EXPECT_FALSE(camera.CurrentTransmitSettings().enabled) << c.what;
    }
    // An offered mode is restored first, so that power alone is what turns transmission off here.
    SetVideo(camera, 0, 5, 4);
    ASSERT_EQ(Write(camera, kPower, 0), STATUS_SUCCESS);
    EXPECT_FALSE(camera.CurrentTransmitSettings().enabled) << "powered off";
}

// A word with bit 15 clear is read in the legacy layout: channel in bits 28-31, speed in bits
// 24-25, where 0 means S100 and 1 means S200. With bit 15 set, the channel is in bits 8-13 and the
// speed in the low bits, where 3 means S800. A speed above the camera's maximum comes back as that
// maximum.
TEST(TransmitSettings, ChannelAndSpeedAreDecodedInBothLayouts) {
    struct Case {
        const char* what;
        const char* profile;
        uint32_t word;
        uint32_t channel;
        ULONG speed;
    } cases[] = {
        {"power-up: legacy, channel 0, S400", "color-f7", 0, 0, SPEED_FLAGS_400},
        {"legacy channel 3, S200", "color-f7", 3u << 28 | 1u << 24, 3, SPEED_FLAGS_200},
        {"legacy channel 15, S100", "color-f7", 15u << 28, 15, SPEED_FLAGS_100},
        {"1394b channel 45, S800", "color-f7", 1u << 15 | 45u << 8 | 3, 45, SPEED_FLAGS_800},
        {"1394b channel 63, S100", "color-f7", 1u << 15 | 63u << 8 | 0, 63, SPEED_FLAGS_100},
        {"S800 asked of an S400 camera", "mono-fixed", 1u << 15 | 1u << 8 | 3, 1, SPEED_FLAGS_400},
    };
    for (const Case& c : cases) {
        sim::Camera camera(sim::LoadProfile(c.profile));
        // A zero word means the register is not written, so its power-up value is what gets
        // decoded.
        if (c.word) {
            ASSERT_EQ(Write(camera, kIsoChannelSpeed, c.word), STATUS_SUCCESS);
        }
        const sim::TransmitSettings s = camera.CurrentTransmitSettings();
        EXPECT_EQ(s.channel, c.channel) << c.what;
        EXPECT_EQ(s.speedFlags, c.speed) << c.what;
    }
}

// The writes to mode 1's block set size 400x300 at 0x00C, position 200,100 at 0x008, the Mono16
// coding at 0x010 and 4000-byte packets at 0x044. At binning 2 the position comes back doubled as
// 400,200. The frame is 240000 bytes, sent as 60 packets at one per 1250-unit cycle.
TEST(TransmitSettings, Format7SendsItsProgrammedWindowAndTheLightFollowsTheFeatures) {
    sim::Camera bin(sim::LoadProfile("bin-f7"));
    SetVideo(bin, 7, 1, 0);
    const uint32_t mode1 = Pointed(bin, kBase + 0x2E4);
    ASSERT_EQ(Write(bin, mode1 + 0x00C, 400u << 16 | 300), STATUS_SUCCESS);
    ASSERT_EQ(Write(bin, mode1 + 0x008, 200u << 16 | 100), STATUS_SUCCESS);
    ASSERT_EQ(Write(bin, mode1 + 0x010, 5u << 24), STATUS_SUCCESS); // Mono16
    ASSERT_EQ(Write(bin, mode1 + 0x044, 4000u << 16), STATUS_SUCCESS);
    sim::TransmitSettings s = bin.CurrentTransmitSettings();
    EXPECT_EQ(s.packetBytes, 4000u);
    EXPECT_EQ(s.frameBytes, 400u * 300 * 2);
    EXPECT_EQ(s.frameInterval, 60 * 1250) << "240000 bytes in 60 packets";
    EXPECT_EQ(
        std::vector<uint32_t>({s.frame.width, s.frame.height, s.frame.left, s.frame.top, s.frame.binning}),
        std::vector<uint32_t>({400, 300, 400, 200, 2}))
        << "the window in sensor pixels";
    EXPECT_EQ(s.frame.coding, sim::ColorCoding::Mono16);

    // color-f7: absolute shutter in seconds, gain in dB, the maker's white balance.
    sim::Camera colour(sim::LoadProfile("color-f7"));
    // An absolute shutter of 0.02 s is expected to double the exposure. A gain of 6.0206 dB is
    // 20·log10(2), a factor of 2.
    ASSERT_EQ(WriteSingle(colour, Pointed(colour, kBase + 0x71C) + 8, 0.02f), STATUS_SUCCESS);
    ASSERT_EQ(WriteSingle(colour, Pointed(colour, kBase + 0x720) + 8, 6.0206f), STATUS_SUCCESS);
    // Bit 25 turns the feature on; 192 and 70 are the two outer components, and the test expects
    // them to give a blue balance of 2.0 and a red balance of 0.5.
    ASSERT_EQ(Write(colour, kMaker + 0x80C, 1u << 25 | 192u << 16 | 128u << 8 | 70), STATUS_SUCCESS);
    s = colour.CurrentTransmitSettings();
    EXPECT_NEAR(s.frame.exposure, 2.0, 1e-6);
    EXPECT_NEAR(s.frame.gain, 2.0, 1e-4);
    EXPECT_DOUBLE_EQ(s.frame.blueBalance, 2.0);
    EXPECT_DOUBLE_EQ(s.frame.redBalance, 0.5);
    EXPECT_EQ(s.frame.filter, sim::BayerFilter::BGGR);

    // mono-fixed: integer shutter, relative to its power-up value.
    sim::Camera mono(sim::LoadProfile("mono-fixed"));
    // 600 is twice mono-fixed's power-up shutter value, so the exposure is 2.0.
    ASSERT_EQ(Write(mono, kBase + 0x81C, 1u << 25 | 600), STATUS_SUCCESS);
    EXPECT_DOUBLE_EQ(mono.CurrentTransmitSettings().frame.exposure, 2.0);
}

// A bus port that counts what the camera asks of it, and checks that the camera's lock is free
// whenever it is called (a call under the lock would deadlock on the camera's own mutex).
class RecordingPort : public bus1394::BusPort {
public:
    explicit RecordingPort(sim::Camera& camera) : camera_(camera) {}
    // The cycle is a fixed value; no test here depends on the schedule's absolute position.
    uint64_t CurrentCycle() const override { return 1000; }
    void TransmissionChanged() override {
        (void)camera_.TriggersTaken();
        ++changes;
    }
    // The tests compare this counter before and after a step, so only its increase matters.
    std::atomic<int> changes{0};

private:
    sim::Camera& camera_;
};

TEST(Transmission, StartsAndStopsWithIsoEnPowerResetAndTheBus) {
    sim::Camera camera(sim::LoadProfile("color-f7"));
    RecordingPort port(camera);
    ASSERT_EQ(Write(camera, kIsoEn, kOn), STATUS_SUCCESS);
    EXPECT_FALSE(camera.Transmitting()) << "off the bus";
    bus1394::IsochBurst burst;
    uint64_t next = 0;
    // Before Connect, nothing is pulled and no next cycle is scheduled.
    EXPECT_EQ(camera.PullIsochPackets(0, 1, burst, next), 0u);
    EXPECT_EQ(next, bus1394::kNoCycle);

    camera.Connect(&port);
    EXPECT_TRUE(camera.Transmitting()) << "ISO_EN was set before";
    camera.BusReset(2);
    EXPECT_TRUE(camera.Transmitting()) << "a bus reset keeps ISO_EN";

    struct Step {
        const char* what;
        uint32_t address, value;
        bool transmitting;
    } steps[] = {
        {"ISO_EN off", kIsoEn, 0, false},
        {"ISO_EN on", kIsoEn, kOn, true},
        {"power off", kPower, 0, false},
        {"power on", kPower, kOn, true},
        {"INITIALIZE clears ISO_EN", kInitialize, kOn, false},
    };
    // The order matters. Power on resumes transmission only because ISO_EN stayed set through
    // power off. INITIALIZE comes last because it clears ISO_EN. Every step must also notify the
    // port.
    for (const Step& s : steps) {
        const int before = port.changes;
        ASSERT_EQ(Write(camera, s.address, s.value), STATUS_SUCCESS);
        EXPECT_EQ(camera.Transmitting(), s.transmitting) << s.what;
        EXPECT_GT(port.changes, before) << s.what << ": the bus is told";
    }

    ASSERT_EQ(Write(camera, kIsoEn, kOn), STATUS_SUCCESS);
    // Setting bit 25 of the trigger mode register, with kOn, makes the settings wait for a
    // trigger. The following write to kBase + 0x62C is expected to count as that trigger and to
    // notify the port.
    ASSERT_EQ(Write(camera, kBase + 0x830, kOn | 1u << 25), STATUS_SUCCESS);
    EXPECT_TRUE(camera.CurrentTransmitSettings().waitForTrigger);
    int before = port.changes;
    ASSERT_EQ(Write(camera, kBase + 0x62C, kOn), STATUS_SUCCESS);
    EXPECT_GT(port.changes, before) << "a trigger changes the schedule";
    before = port.changes;
    camera.InjectTransmitFault({sim::TransmitFault::DropPacket, 3});
    EXPECT_GT(port.changes, before) << "so does a transmit fault";

    // Disconnecting stops transmission even with ISO_EN still set.
    camera.Disconnect();
    EXPECT_FALSE(camera.Transmitting());
}

} // namespace
