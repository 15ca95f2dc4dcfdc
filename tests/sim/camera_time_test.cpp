// What the camera does on camera time: INITIALIZE's delay and the power-up it restores, one-push
// adjustments that clear themselves, automatic modes that step once per frame period. The clock
// is frozen, so the camera moves only when the test steps it.
#include <gtest/gtest.h>

#include <map>

#include "tests/sim/camera_bus.h"

namespace {

using namespace simtest;

constexpr uint32_t kInitialize = kBase + 0x000;
constexpr uint32_t kIsoEn = kBase + 0x614;
constexpr uint32_t kTriggerMode = kBase + 0x830;
constexpr uint32_t kBrightness = kBase + 0x800;
constexpr uint32_t kShutter = kBase + 0x81C;
constexpr uint32_t kGain = kBase + 0x820;
constexpr uint32_t kF7ImageSize = kBase + 0x2000 + 0x00C;
constexpr uint32_t kMakerWhiteBalance = kMaker + 0x80C;
constexpr uint32_t kMakerControl038 = kMaker + 0x038;

constexpr uint32_t kOn = 0x80000000;
constexpr uint32_t kOnePush = 1u << 26;
constexpr uint32_t kFeatureOn = 1u << 25;
constexpr uint32_t kAuto = 1u << 24;

using CameraTime = FrozenClockTest;

TEST_F(CameraTime, InitializeReadsBusyForItsDelayThenRestoresPowerUp) {
    sim::Camera camera(sim::LoadProfile("color-f7"));
    const uint32_t memory = camera.Profile().maker->memoryBlock->address;
    const std::vector<uint8_t> defectList = camera.PeekMemory(memory, 8);
    ASSERT_EQ(defectList, (std::vector<uint8_t>{0x01, 0x00, 0xFF, 0x00, 0x02, 0x00, 0x16, 0x00})); // a list record

    // Change what a reset must undo, and what it must keep.
    const uint32_t changes[][2] = {
        {kBrightness, kFeatureOn | 200},  {kIsoEn, kOn},         {kTriggerMode, kOn | 1u << 25 | 1u << 16},
        {kF7ImageSize, 640u << 16 | 480}, {kMakerControl038, 7}, {kBase + 0x61C, 0x55},
    };
    std::map<uint32_t, uint32_t> powerUp;
    for (const auto& [address, value] : changes) {
        powerUp[address] = Read(camera, address);
        ASSERT_EQ(Write(camera, address, value), STATUS_SUCCESS);
        ASSERT_NE(Read(camera, address), powerUp[address]) << std::hex << address;
    }
    ASSERT_EQ(Write(camera, memory + 8, 0x12345678), STATUS_SUCCESS);

    ASSERT_EQ(Write(camera, kInitialize, kOn), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kInitialize), kOn);
    AdvanceMs(9.9);
    EXPECT_EQ(Read(camera, kInitialize), kOn) << "busy for initialize_ms";
    AdvanceMs(0.1);
    EXPECT_EQ(Read(camera, kInitialize), 0u);

    for (const auto& [address, value] : powerUp)
        EXPECT_EQ(Read(camera, address), value) << std::hex << address;
    EXPECT_EQ(camera.PeekMemory(memory, 8), defectList) << "camera memory is non-volatile";
    EXPECT_EQ(camera.PeekMemory(memory + 8, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
}

TEST_F(CameraTime, InitializeReadOnlyOnceAfterLongStillClears) {
    sim::Camera camera(sim::LoadProfile("mono-fixed"));
    ASSERT_EQ(Write(camera, kInitialize, kOn), STATUS_SUCCESS);
    AdvanceMs(5000);
    EXPECT_EQ(Read(camera, kInitialize), 0u);
    ASSERT_EQ(Write(camera, kInitialize, 0), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kInitialize), 0u) << "writing 0 starts nothing";
}

TEST_F(CameraTime, HeldInitializeNeverClears) {
    sim::Camera camera(ProfileFrom(TestProfile(R"("initialize_ms":1,"faults":{"hold_initialize":true})")));
    ASSERT_EQ(Write(camera, kInitialize, kOn), STATUS_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        AdvanceMs(10'000);
        EXPECT_EQ(Read(camera, kInitialize), kOn);
    }
}

TEST_F(CameraTime, OnePushClearsItselfAndLandsOnTheTarget) {
    // mono-fixed's shutter: one-push to 420 in the default 100 ms.
    sim::Camera camera(sim::LoadProfile("mono-fixed"));
    ASSERT_EQ(Write(camera, kShutter, kFeatureOn | kOnePush | 300), STATUS_SUCCESS);
    EXPECT_EQ(Read(camera, kShutter), kOn | kOnePush | kFeatureOn | 300);
    AdvanceMs(99.9);
    EXPECT_EQ(Read(camera, kShutter) & kOnePush, kOnePush);
    AdvanceMs(0.1);
    EXPECT_EQ(Read(camera, kShutter), kOn | kFeatureOn | 420);

    // The maker's white balance, three components, 200 ms.
    sim::Camera colour(sim::LoadProfile("color-f7"));
    ASSERT_EQ(Write(colour, kMakerWhiteBalance, kOnePush | kFeatureOn), STATUS_SUCCESS);
    AdvanceMs(199);
    EXPECT_EQ(Read(colour, kMakerWhiteBalance), kOnePush | kFeatureOn | 96u << 16 | 128u << 8 | 140);
    AdvanceMs(1);
    EXPECT_EQ(Read(colour, kMakerWhiteBalance), kFeatureOn | 110u << 16 | 128u << 8 | 122);
}

TEST_F(CameraTime, AutomaticModeStepsOncePerFramePeriodHoweverSeldomItIsRead) {
    // mono-fixed powers up in Format_0 mode 5 at 60 fps; its gain steps 8 a frame toward 120.
    constexpr LONGLONG kFrame = 166666;
    struct Case {
        const char* reads;
        std::vector<LONGLONG> steps; // the clock moves by these, with a read after each
    } cases[] = {
        {"every frame", std::vector<LONGLONG>(7, kFrame)},
        {"twice", {3 * kFrame + 5, 4 * kFrame - 5}},
        {"once", {7 * kFrame}},
        {"at odd instants", {1, kFrame - 2, 2 * kFrame + 1000, kFrame, 3 * kFrame - 999}},
    };
    for (const Case& c : cases) {
        sim::Camera camera(sim::LoadProfile("mono-fixed"));
        ASSERT_EQ(Write(camera, kGain, kFeatureOn | kAuto), STATUS_SUCCESS);
        for (LONGLONG step : c.steps) {
            kclock::Advance(step);
            Read(camera, kBase + 0x100); // any register: time runs on every access
        }
        EXPECT_EQ(Read(camera, kGain), kOn | kFeatureOn | kAuto | 56) << c.reads;
        kclock::Advance(100 * kFrame);
        EXPECT_EQ(Read(camera, kGain), kOn | kFeatureOn | kAuto | 120) << c.reads << ": stops at the target";
    }
}

TEST_F(CameraTime, AutomaticModeFollowsTheFrameRateInForce) {
    // At 7.5 fps a frame lasts 1333333 units; leaving the automatic mode freezes the value.
    sim::Camera camera(sim::LoadProfile("mono-fixed"));
    ASSERT_EQ(Write(camera, kBase + 0x600, 2u << 29), STATUS_SUCCESS);
    ASSERT_EQ(Write(camera, kGain, kFeatureOn | kAuto), STATUS_SUCCESS);
    kclock::Advance(3 * 1333333);
    EXPECT_EQ(Read(camera, kGain) & 0xFFF, 24u);
    ASSERT_EQ(Write(camera, kGain, kFeatureOn | 24), STATUS_SUCCESS);
    kclock::Advance(10 * 1333333);
    EXPECT_EQ(Read(camera, kGain) & 0xFFF, 24u);
}

} // namespace
