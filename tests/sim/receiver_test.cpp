// A receiver written directly on the bus API, as a driver's reception is: it programs a camera over
// asynchronous writes, allocates a channel, attaches whole-frame receive buffers, listens, sets
// ISO_EN, and steps the frozen clock. Every built-in camera must deliver whole frames, numbered in
// order, at its programmed interval; a lost packet, a short frame, a bus reset and an unplugged
// camera must show up as they would on a real bus.
#include <gtest/gtest.h>

#include "sim/builtin_profiles.h"
#include "tests/kit/bus_receiver.h"

namespace {

using bus1394::Bus;
using bustest::ReceiveBuffer;
namespace iidc = sim::iidc;

// A camera on a bus with a frozen clock, a receiver and a few whole-frame buffers.
class ReceiverTest : public ::testing::Test {
protected:
    void Open(const std::string& profile, size_t buffers) {
        camera = std::make_unique<sim::Camera>(sim::LoadProfile(profile));
        kclock::Freeze();
        bus = std::make_unique<Bus>();
        device = bus->AddNode(*camera);
        receiver = std::make_unique<bustest::CameraReceiver>(*bus, device, *camera);
        ASSERT_EQ(receiver->Program(plan), STATUS_SUCCESS) << profile;
        std::vector<ReceiveBuffer*> attached;
        for (size_t i = 0; i < buffers; ++i) {
            frames.push_back(std::make_unique<ReceiveBuffer>(1, plan.FrameBufferBytes()));
            attached.push_back(frames.back().get());
        }
        ASSERT_EQ(receiver->Start(attached, plan.packetBytes), STATUS_SUCCESS) << profile;
        settings = camera->CurrentTransmitSettings();
        ASSERT_TRUE(camera->Transmitting()) << profile;
        ASSERT_GT(settings.frameInterval, 0);
    }
    void TearDown() override {
        bus.reset(); // stops the clock before the buffers and the camera go
        kclock::SetSpeed(1);
    }
    // Moves the clock on by whole frame intervals (rounded up to a cycle) and lets the bus catch up.
    void StepFrames(double count) {
        kclock::Advance(LONGLONG(count * double(settings.frameInterval)) + bus1394::kCycleUnits);
        bus->Isoch().Settle();
    }
    uint32_t NumberIn(const ReceiveBuffer& buffer) const {
        return sim::ReadFrameNumber(settings.frame, buffer.memory.data());
    }
    uint64_t FirstCycleOf(const ReceiveBuffer& buffer) const {
        const CYCLE_TIME& time = buffer.descriptors.front().CycleTime;
        return uint64_t(time.CL_SecondCount) * 8000 + time.CL_CycleCount;
    }

    std::unique_ptr<sim::Camera> camera;
    std::unique_ptr<Bus> bus;
    PDEVICE_OBJECT device = nullptr;
    std::unique_ptr<bustest::CameraReceiver> receiver;
    bustest::StreamPlan plan;
    sim::TransmitSettings settings;
    std::vector<std::unique_ptr<ReceiveBuffer>> frames;
};

class EveryBuiltinCamera : public ReceiverTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(EveryBuiltinCamera, DeliversWholeFramesInOrderAtItsInterval) {
    constexpr size_t kFrames = 4;
    Open(GetParam(), kFrames);
    StepFrames(kFrames);
    for (size_t k = 0; k < kFrames; ++k) {
        const ReceiveBuffer& frame = *frames[k];
        SCOPED_TRACE(plan.mode + ", frame " + std::to_string(k));
        ASSERT_EQ(frame.callbacks, 1);
        EXPECT_EQ(frame.Received(), plan.FrameBufferBytes()) << "whole";
        EXPECT_EQ(NumberIn(frame), k) << "in order";
        // Paced from the first frame's start, never drifting: k intervals later, to the cycle.
        const uint64_t expected = uint64_t(k) * uint64_t(settings.frameInterval) / bus1394::kCycleUnits;
        EXPECT_EQ((FirstCycleOf(frame) + 128 * 8000 - FirstCycleOf(*frames[0])) % (128 * 8000), expected);
    }
    EXPECT_EQ(bus->Isoch().Stats().listsCutShort, 0u);
}

INSTANTIATE_TEST_SUITE_P(Profiles, EveryBuiltinCamera, ::testing::ValuesIn(sim::BuiltinProfileNames()),
                         [](const ::testing::TestParamInfo<std::string>& profile) {
                             std::string name = profile.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(ReceiverTest, LostPacketAndShortFrameArriveShortAndTheNextFramesWhole) {
    Open("mono-fixed", 4);
    camera->InjectTransmitFault({sim::TransmitFault::DropPacket, 7});
    StepFrames(1.5); // frame 0 short by a packet, known to be short when frame 1 begins
    camera->InjectTransmitFault({sim::TransmitFault::ShortFrame, 0, 100});
    StepFrames(3);
    EXPECT_EQ(frames[0]->Received(), plan.FrameBufferBytes() - plan.packetBytes) << "one packet lost";
    EXPECT_EQ(frames[1]->Received(), plan.FrameBufferBytes());
    EXPECT_EQ(frames[2]->Received(), 100 * plan.packetBytes) << "the short frame";
    EXPECT_EQ(frames[3]->Received(), plan.FrameBufferBytes());
    for (size_t k = 0; k < frames.size(); ++k)
        EXPECT_EQ(NumberIn(*frames[k]), k) << "no frame lost around the short ones";
    EXPECT_EQ(bus->Isoch().Stats().listsCutShort, 2u);
}

TEST_F(ReceiverTest, BusResetCutsTheFrameInFlightAndTransmissionGoesOn) {
    Open("mono-fixed", 3);
    StepFrames(0.5); // half of frame 0 is through
    const ULONG generation = bus->Generation();
    bus->Reset();
    StepFrames(2.5);
    EXPECT_EQ(bus->Generation(), generation + 1);
    EXPECT_EQ(bus->Isoch().ChannelsInUse(), 0u) << "the reset took the channel back";
    EXPECT_EQ(frames[0]->Received(), plan.FrameBufferBytes() - bus1394::kResetGapCycles * plan.packetBytes);
    EXPECT_EQ(frames[1]->Received(), plan.FrameBufferBytes()) << "the camera kept ISO_EN";
    EXPECT_EQ(NumberIn(*frames[2]), 2u);
    EXPECT_EQ(receiver->Read(iidc::ISO_EN), 0x80000000u);
}

TEST_F(ReceiverTest, UnpluggedCameraFallsSilentAndAnswersNothing) {
    Open("color-f7", 3);
    StepFrames(1.5); // frame 0 whole, frame 1 under way
    bus->Unplug(0);
    StepFrames(4);
    EXPECT_EQ(frames[0]->callbacks, 1);
    EXPECT_EQ(frames[1]->callbacks, 0) << "the frame in flight never ends";
    EXPECT_EQ(frames[2]->callbacks, 0);
    EXPECT_FALSE(camera->Transmitting());
    uint32_t value = 0;
    EXPECT_EQ(bustest::Quadlet(*bus, device, REQUEST_ASYNC_READ, camera->Profile().commandRegsBase, value),
              bus1394::STATUS_NODE_GONE);
    EXPECT_EQ(receiver->Buffers(REQUEST_ISOCH_DETACH_BUFFERS, *frames[1]), STATUS_SUCCESS)
        << "the receiver can still take its buffers back";
}

} // namespace
