// Isochronous reception: the receive-buffer layout, the channels a stream may ask for, a stop that
// meets a buffer still being attached, stops and closes while the buffers cycle, and a receiver
// that could not be made.
#include "driver_src/stream/isoch_receiver.h"

#include <atomic>
#include <thread>

#include "tests/stream/streaming_support.h"

namespace {

using namespace streamtest;

TEST(ReceiveGeometry, EachBufferHoldsAWholeFrameInStepsOfWholePackets) {
    struct Case {
        ULONG frame, step, count, packet;
        ReceiveGeometry expected;
    } cases[] = {
        // 640x480 Y800 in one descriptor; 3 x 1 + 3 buffers requested.
        {307200, 307200, 6, 1280, {1, 307200, 0, 6, 307200 + 8192}},
        // 1280x960 UYVY over a host limit of 61440-byte steps: 40 descriptors, 3 buffers.
        {2457600, 61440, 123, 3840, {40, 61440, 0, 3, 2457600 + 8192}},
        // A remainder already a packet multiple.
        {307200, 61200, 21, 1200, {6, 61200, 1200, 3, 5 * 61200 + 1200 + 8192}},
        // A remainder rounded up to a packet; large packets widen the reserve.
        {100000, 40000, 12, 6000, {3, 40000, 24000, 4, 104000 + 12000}},
    };
    for (const Case& c : cases) {
        const ReceiveGeometry g = PlanReceiveGeometry(c.frame, c.step, c.count, c.packet);
        EXPECT_EQ(g.DescriptorCount, c.expected.DescriptorCount) << c.frame;
        EXPECT_EQ(g.StepBytes, c.expected.StepBytes) << c.frame;
        EXPECT_EQ(g.LastDescriptorBytes, c.expected.LastDescriptorBytes) << c.frame;
        EXPECT_EQ(g.BufferCount, c.expected.BufferCount) << c.frame;
        EXPECT_EQ(g.DataBytes, c.expected.DataBytes) << c.frame;
    }
    EXPECT_EQ(PlanReceiveGeometry(307200, 0, 6, 1280).BufferCount, 0u) << "no step";
    EXPECT_EQ(PlanReceiveGeometry(307200, 1000, 3, 1000).BufferCount, 0u)
        << "fewer buffers than a frame's parts";
    // A frame near 4 GiB: its descriptor count must not wrap to zero (a division by it followed),
    // and a buffer past 32 bits is refused.
    EXPECT_EQ(PlanReceiveGeometry(0xFFFFF000u, 0x7FFFF000u, 6, 4096).BufferCount, 0u);
    EXPECT_EQ(PlanReceiveGeometry(0xFFFFFFFFu, 0x10000u, 0xFFFFFFFFu, 4096).BufferCount, 0u);
}

class Reception : public StreamingTest {};

TEST_F(Reception, BelowS800OnlyTheCamerasFourBitChannelsAreAskedFor) {
    StartCamera("mono-fixed"); // an S400 camera
    const Bytes format = FormatFor("Y800 640x480");
    for (ULONG channel = 0; channel < 15; ++channel)
        TakeChannel(channel);
    ASSERT_EQ(OpenPin(format), STATUS_SUCCESS);
    EXPECT_EQ(Device()->Isoch.Channel, 15);
    ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
    pin.reset();

    TakeChannel(15);
    const size_t blocks = kit::DriverPoolBlocks();
    EXPECT_EQ(OpenPin(format), STATUS_INSUFFICIENT_RESOURCES)
        << "channels above 15 are useless to this camera";
    EXPECT_EQ(Device()->Isoch.Channel, -1);
    EXPECT_EQ(rig->Bus().Isoch().ResourceCount(), 0u);
    EXPECT_EQ(kit::DriverPoolBlocks(), blocks);
}

TEST_F(Reception, AStopThatMeetsABufferBeingAttachedWaitsForItAndLeavesItIdle) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    ASSERT_NO_FATAL_FAILURE(PausePin("Y800 640x480", 2));
    rig->Bus().SetCompletionMode(bus1394::CompletionMode::Held, {},
                                 rig->RequestsOf(0, REQUEST_ISOCH_ATTACH_BUFFERS));
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS) << "attaches are on their way";
    const size_t buffers = Stream()->Receiver->BufferCount;
    EXPECT_EQ(rig->Bus().HeldCount(), buffers);

    // The stop waits for the held attaches; released, each sees the stop and detaches at once.
    std::atomic<bool> stopped{false};
    std::thread releaser([&] {
        while (!stopped)
            if (!rig->Bus().ReleaseHeld())
                std::this_thread::yield();
    });
    EXPECT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    stopped = true;
    releaser.join();
    for (ULONG i = 0; i < buffers; ++i)
        EXPECT_EQ(Stream()->Receiver->Buffers[i]->State, kBufferIdle) << i;
    EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), 0u);
    EXPECT_EQ(Stream()->Stats.Delivered.load() + Stream()->Stats.DropCount.load(), 0u)
        << "no frame came of it";
    EXPECT_EQ(pin->Outstanding(), 2u);

    rig->Bus().SetCompletionMode(bus1394::CompletionMode::Synchronous, {},
                                 rig->RequestsOf(0, REQUEST_ISOCH_ATTACH_BUFFERS));
    ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    Step(Interval());
    EXPECT_EQ(Next().status, STATUS_SUCCESS);
}

// Buffers cycling as fast as the bus can fill them while the client stops, runs and closes: each
// stop finds every buffer idle and none attached, no buffer is ever attached twice, and the close
// gives everything back.
TEST_F(Reception, StopsAndClosesWhileBuffersCycleNeverLeaveOrDoubleABuffer) {
    StartCamera("mono-fixed");
    rig->Bus().Isoch().SetPacing(bus1394::Pacing::Unpaced);
    const Bytes format = FormatFor("Y800 640x480");
    const size_t blocks = kit::DriverPoolBlocks();
    for (int pinNumber = 0; pinNumber < 5; ++pinNumber) {
        ASSERT_EQ(OpenPin(format), STATUS_SUCCESS);
        ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        pin->QueueReads(2, FormatOf(format).VideoInfoHeader.bmiHeader.biSizeImage);
        const ULONG buffers = Stream()->Receiver->BufferCount;
        for (int round = 0; round < 40; ++round) {
            ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
            EXPECT_LE(rig->Bus().Isoch().AttachedListCount(), buffers);
            CapturedFrame frame;
            while (pin->NextFrame(&frame, std::chrono::milliseconds(0)))
                pin->Requeue(frame.slot);
            std::this_thread::yield();
            ASSERT_EQ(pin->SetState(round % 2 ? KSSTATE_PAUSE : KSSTATE_STOP), STATUS_SUCCESS);
            ASSERT_EQ(rig->Bus().Isoch().AttachedListCount(), 0u) << "round " << round;
            for (ULONG i = 0; i < buffers; ++i)
                ASSERT_EQ(Stream()->Receiver->Buffers[i]->State, kBufferIdle) << "round " << round;
            if (round % 2 == 0) { // STOP cancelled the reads
                while (pin->NextFrame(&frame, std::chrono::milliseconds(0)))
                    ;
                ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
                pin->Requeue(0);
                pin->Requeue(1);
            }
        }
        ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        ASSERT_EQ(pin->Close(), STATUS_SUCCESS) << "closed while the buffers cycle";
        pin.reset();
        EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), 0u);
        EXPECT_EQ(kit::DriverPoolBlocks(), blocks);
    }
}

TEST_F(Reception, APinWhoseReceiverCouldNotBeMadeOpensButRefusesToRunAndLeavesNothing) {
    StartCamera("color-f7");
    const Bytes format = FormatFor("RGB3 1280x960");
    const size_t blocks = kit::DriverPoolBlocks();
    const struct {
        ULONG tag;
        size_t nth;
    } faults[] = {{PoolTag("ZcIr"), 1},
                  {PoolTag("ZcRb"), 3},
                  {PoolTag("ZcFd"), 2},
                  {PoolTag("ZcDs"), 2},
                  {PoolTag("ZcFc"), 3}};
    for (const auto& fault : faults) {
        SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&fault.tag), 4));
        pool::FailNthAllocationWithTag(fault.tag, fault.nth);
        ASSERT_EQ(OpenPin(format), STATUS_SUCCESS);
        pool::ClearAllocationFaults();
        EXPECT_EQ(Stream()->Receiver, nullptr);
        ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        EXPECT_EQ(pin->SetState(KSSTATE_RUN), STATUS_UNSUCCESSFUL);
        ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
        pin.reset();
        EXPECT_EQ(kit::DriverPoolBlocks(), blocks);
    }
}

} // namespace
