// The isochronous host controller on a stepped clock: packets one per cycle into attached lists,
// frame lists that start on sy and end at the next frame, header stripping, bus-reset gaps and the
// resource manager, detaching mid-frame, and the unpaced clock's back-pressure.
#include <gtest/gtest.h>

#include "tests/kit/bus_test_support.h"

namespace {

using bus1394::Bus;
using bustest::Call;
using bustest::ReceiveBuffer;

// The talker sends one frame as kPackets packets of kBytes each, one packet per cycle, and starts
// a new frame every kPeriod cycles; a frame with headers stripped fills kFrameBytes = 4 * 64 = 256
// bytes.
constexpr uint32_t kChannel = 3;
constexpr uint32_t kPackets = 4;
constexpr uint32_t kBytes = 64;
constexpr uint64_t kPeriod = 10;
constexpr ULONG kFrameBytes = kPackets * kBytes;

class HostControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock is frozen before the bus exists, so no cycle passes until a test calls Step or
        // Settle.
        kclock::Freeze();
        bus = std::make_unique<Bus>();
        device = bus->AddNode(talker);
    }
    // The clock goes back to speed 1 after the bus is gone, so a later test does not start on a
    // frozen clock.
    void TearDown() override {
        bus.reset();
        kclock::SetSpeed(1);
    }

    // Allocates a resource for the channel and starts listening on it. Each frame's buffer is at
    // most kFrameBytes. Failures are only EXPECTed, so the test goes on with whatever handle came
    // back.
    HANDLE ListenOn(uint32_t channel,
                    ULONG flags = RESOURCE_USED_IN_LISTENING | RESOURCE_STRIP_ADDITIONAL_QUADLETS) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_RESOURCES;
        auto& request = irb.u.IsochAllocateResources;
        request.fulSpeed = SPEED_FLAGS_400;
        request.fulFlags = flags;
        request.nChannel = channel;
        request.nMaxBytesPerFrame = kBytes;
        request.nNumberOfBuffers = 4;
        request.nMaxBufferSize = kFrameBytes;
        // One quadlet, the packet header, is stripped only when the strip flag is passed. Without
        // it each packet keeps its 4 header bytes in the buffer.
        request.nQuadletsToStrip = (flags & RESOURCE_STRIP_ADDITIONAL_QUADLETS) ? 1 : 0;
        EXPECT_EQ(Call(device, irb), STATUS_SUCCESS);
        HANDLE resource = request.hResource;
        IRB listen{};
        listen.FunctionNumber = REQUEST_ISOCH_LISTEN;
        listen.u.IsochListen.hResource = resource;
        EXPECT_EQ(Call(device, listen), STATUS_SUCCESS);
        return resource;
    }
    // Attach and detach both fill the IsochAttachBuffers member. Every descriptor of the buffer
    // goes in one request.
    NTSTATUS Buffers(ULONG function, HANDLE resource, ReceiveBuffer& buffer) {
        IRB irb{};
        irb.FunctionNumber = function;
        irb.u.IsochAttachBuffers.hResource = resource;
        irb.u.IsochAttachBuffers.nNumberOfDescriptors = ULONG(buffer.descriptors.size());
        irb.u.IsochAttachBuffers.pIsochDescriptor = buffer.descriptors.data();
        return Call(device, irb);
    }
    NTSTATUS Attach(HANDLE resource, ReceiveBuffer& buffer) {
        return Buffers(REQUEST_ISOCH_ATTACH_BUFFERS, resource, buffer);
    }
    NTSTATUS Detach(HANDLE resource, ReceiveBuffer& buffer) {
        return Buffers(REQUEST_ISOCH_DETACH_BUFFERS, resource, buffer);
    }
    // Moves the bus on by `cycles` and waits until the cycle clock has caught up.
    void Step(uint64_t cycles) {
        // The tests treat the first Step as counting from cycle zero, so Step(start + n) ends with
        // the packet of cycle start + n delivered.
        kclock::Advance(LONGLONG(cycles) * bus1394::kCycleUnits);
        bus->Isoch().Settle();
    }
    // True when `bytes` of `memory` from `offset` are packet `index` of frame `frame`.
    static bool HoldsPacket(const uint8_t* memory, uint64_t frame, uint32_t index) {
        // Every byte of packet i of frame f is f * 16 + i. For example, frame 1 packet 0 is 16 and
        // frame 0 packet 3 is 3. The value wraps in uint8_t after frame 15.
        const uint8_t expected = uint8_t(frame * 16 + index);
        for (uint32_t i = 0; i < kBytes; ++i)
            if (memory[i] != expected)
                return false;
        return true;
    }

    // Arguments are channel, packets per frame, bytes per packet and period in cycles.
    bustest::FrameTalker talker{kChannel, kPackets, kBytes, kPeriod};
    std::unique_ptr<Bus> bus;
    PDEVICE_OBJECT device = nullptr;
};

TEST_F(HostControllerTest, PacedFramesArriveWholeOnePacketPerCycleOnTheSteppedClock) {
    HANDLE resource = ListenOn(kChannel);
    ReceiveBuffer first(1, kFrameBytes), second(1, kFrameBytes);
    ASSERT_EQ(Attach(resource, first), STATUS_SUCCESS);
    ASSERT_EQ(Attach(resource, second), STATUS_SUCCESS);
    talker.Start();
    const uint64_t start = talker.StartCycle();

    Step(start + kPackets - 2); // cycles up to start + 2: three packets of frame 0
    EXPECT_EQ(first.callbacks, 0) << "a list completes with its last byte, not before";
    // Cycle start + 3 carries the fourth packet, which fills the 256th byte.
    Step(1);
    EXPECT_EQ(first.callbacks, 1);
    EXPECT_EQ(first.Received(), kFrameBytes);
    EXPECT_EQ(first.descriptors[0].status, STATUS_SUCCESS);
    // The cycle count wraps every 8000 cycles, and the descriptor carries the cycle of the frame's
    // first packet.
    EXPECT_EQ(first.descriptors[0].CycleTime.CL_CycleCount, start % 8000);
    for (uint32_t i = 0; i < kPackets; ++i)
        EXPECT_TRUE(HoldsPacket(first.memory.data() + i * kBytes, 0, i)) << "packet " << i;

    // Moves the clock from cycle start + 3 to start + 13, the last packet of frame 1, which starts
    // at start + 10.
    Step(kPeriod);
    EXPECT_EQ(second.callbacks, 1) << "frame 1 went to the next list";
    for (uint32_t i = 0; i < kPackets; ++i)
        EXPECT_TRUE(HoldsPacket(second.memory.data() + i * kBytes, 1, i));
    EXPECT_EQ(bus->Isoch().Stats().packetsReceived, 2 * kPackets);
    EXPECT_EQ(Detach(resource, first), STATUS_SUCCESS);
    EXPECT_EQ(Detach(resource, second), STATUS_SUCCESS);
}

TEST_F(HostControllerTest, HeaderQuadletTravelsInFrontOfEachPacketUnlessStripped) {
    HANDLE resource = ListenOn(kChannel, RESOURCE_USED_IN_LISTENING);
    // The headers are kept, so each packet takes 64 + 4 = 68 bytes and the frame takes 272.
    ReceiveBuffer buffer(1, kPackets * (kBytes + 4));
    ASSERT_EQ(Attach(resource, buffer), STATUS_SUCCESS);
    talker.Start();
    Step(talker.StartCycle() + kPackets);
    ASSERT_EQ(buffer.callbacks, 1);
    for (uint32_t i = 0; i < kPackets; ++i) {
        const uint8_t* packet = buffer.memory.data() + i * (kBytes + 4);
        const uint32_t header = LoadBusQuadlet(packet);
        EXPECT_EQ(bus1394::isoch_header::DataLength(header), kBytes);
        EXPECT_EQ(bus1394::isoch_header::Channel(header), kChannel);
        // Sy is set only on a frame's first packet. That is the mark a frame list waits for before
        // it takes data.
        EXPECT_EQ(bus1394::isoch_header::Sy(header), i == 0 ? 1u : 0u);
        EXPECT_TRUE(HoldsPacket(packet + 4, 0, i));
    }
    EXPECT_EQ(Detach(resource, buffer), STATUS_SUCCESS);
}

TEST_F(HostControllerTest, FrameListStartsAtAFramesFirstPacketOnly) {
    HANDLE resource = ListenOn(kChannel);
    talker.Start();
    // Packets 0 and 1 arrive at cycles start and start + 1, while no buffer is attached.
    Step(talker.StartCycle() + 1); // packets 0 and 1 of frame 0 find no buffer
    ReceiveBuffer buffer(1, kFrameBytes);
    ASSERT_EQ(Attach(resource, buffer), STATUS_SUCCESS);
    // The clock moves 12 cycles, from start + 1 to start + 13. Packets 2 and 3 of frame 0 find the
    // buffer but carry no sy, so they are skipped.
    Step(kPeriod + kPackets - 2); // through the last packet of frame 1
    ASSERT_EQ(buffer.callbacks, 1);
    auto stats = bus->Isoch().Stats();
    EXPECT_EQ(stats.packetsWithoutBuffer, 2u);
    EXPECT_EQ(stats.packetsBeforeSync, 2u) << "the rest of frame 0 is skipped";
    EXPECT_TRUE(HoldsPacket(buffer.memory.data(), 1, 0)) << "frame 1 fills it from its first packet";
    EXPECT_EQ(Detach(resource, buffer), STATUS_SUCCESS);
}

TEST_F(HostControllerTest, LostPacketCutsItsFrameShortAndTheNextFrameArrivesWhole) {
    // Frame 0 loses its packet 2.
    talker.Drop(0, 2);
    HANDLE resource = ListenOn(kChannel);
    ReceiveBuffer first(1, kFrameBytes), second(1, kFrameBytes);
    ASSERT_EQ(Attach(resource, first), STATUS_SUCCESS);
    ASSERT_EQ(Attach(resource, second), STATUS_SUCCESS);
    talker.Start();
    Step(talker.StartCycle() + kPackets);
    // After three packets, 64 bytes of the list are still empty. Nothing yet shows whether the
    // frame is over.
    EXPECT_EQ(first.callbacks, 0) << "a short frame is known only when the next one begins";
    Step(kPeriod);
    EXPECT_EQ(first.callbacks, 1);
    EXPECT_EQ(first.Received(), 3 * kBytes);
    // Packet 3 follows packet 1 directly, at offset 2 * 64 = 128, because nothing fills the lost
    // packet's place.
    EXPECT_TRUE(HoldsPacket(first.memory.data() + 2 * kBytes, 0, 3));
    EXPECT_EQ(second.callbacks, 1);
    // Frame 1 starts the next list rather than filling the rest of the short one.
    EXPECT_EQ(second.Received(), kFrameBytes);
    EXPECT_TRUE(HoldsPacket(second.memory.data(), 1, 0));
    EXPECT_EQ(bus->Isoch().Stats().listsCutShort, 1u);
    EXPECT_EQ(Detach(resource, first), STATUS_SUCCESS);
    EXPECT_EQ(Detach(resource, second), STATUS_SUCCESS);
}

TEST_F(HostControllerTest, BusResetSilencesItsCyclesAndTakesBackChannelsAndBandwidth) {
    IRB channel{};
    channel.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
    channel.u.IsochAllocateChannel.nRequestedChannel = kChannel;
    ASSERT_EQ(Call(device, channel), STATUS_SUCCESS);
    IRB bandwidth{};
    bandwidth.FunctionNumber = REQUEST_ISOCH_ALLOCATE_BANDWIDTH;
    bandwidth.u.IsochAllocateBandwidth.nMaxBytesPerFrameRequested = kBytes;
    bandwidth.u.IsochAllocateBandwidth.fulSpeed = SPEED_FLAGS_400;
    ASSERT_EQ(Call(device, bandwidth), STATUS_SUCCESS);
    // A cycle's full bandwidth is no longer free once 64 bytes at S400 are taken.
    EXPECT_LT(bus->Isoch().BandwidthUnitsAvailable(), bus1394::kBandwidthUnitsPerCycle);

    HANDLE resource = ListenOn(kChannel);
    ReceiveBuffer first(1, kFrameBytes), second(1, kFrameBytes);
    ASSERT_EQ(Attach(resource, first), STATUS_SUCCESS);
    ASSERT_EQ(Attach(resource, second), STATUS_SUCCESS);
    talker.Start();
    Step(talker.StartCycle() + 1); // packets 0 and 1
    const ULONG generation = bus->Generation();
    // The reset frees the channel and the bandwidth taken above, while the listening resource
    // stays.
    bus->Reset(); // packets 2 and 3 fall into the reset's gap
    EXPECT_EQ(bus->Generation(), generation + 1);
    EXPECT_EQ(bus->Isoch().ChannelsInUse(), 0u);
    EXPECT_EQ(bus->Isoch().BandwidthUnitsAvailable(), bus1394::kBandwidthUnitsPerCycle);

    Step(kPeriod);
    // The lost count equals the gap's length in cycles.
    EXPECT_EQ(bus->Isoch().Stats().packetsLostInReset, bus1394::kResetGapCycles);
    // The frame in flight keeps only packets 0 and 1, 128 bytes, and is closed when frame 1
    // begins.
    EXPECT_EQ(first.Received(), 2 * kBytes) << "the frame in flight arrives short";
    EXPECT_EQ(second.Received(), kFrameBytes) << "listening goes on across the reset";

    // The handle of bandwidth taken back by the reset can still be freed, without counting it twice.
    IRB freeBandwidth{};
    freeBandwidth.FunctionNumber = REQUEST_ISOCH_FREE_BANDWIDTH;
    freeBandwidth.u.IsochFreeBandwidth.hBandwidth = bandwidth.u.IsochAllocateBandwidth.hBandwidth;
    EXPECT_EQ(Call(device, freeBandwidth), STATUS_SUCCESS);
    EXPECT_EQ(bus->Isoch().BandwidthUnitsAvailable(), bus1394::kBandwidthUnitsPerCycle);
    // A second free of the same handle is refused, so units cannot be returned twice.
    EXPECT_EQ(Call(device, freeBandwidth), STATUS_INVALID_PARAMETER) << "a handle is freed once";
    // Reuses the first request's IRB, so channel 3 is asked for again.
    EXPECT_EQ(Call(device, channel), STATUS_SUCCESS) << "the channel is free again after the reset";
    EXPECT_EQ(Detach(resource, first), STATUS_SUCCESS);
    EXPECT_EQ(Detach(resource, second), STATUS_SUCCESS);
}

TEST_F(HostControllerTest, DetachMidFrameReportsWhatEachDescriptorReceived) {
    HANDLE resource = ListenOn(kChannel);
    // Three descriptors of 128 bytes each, room for two packets apiece.
    ReceiveBuffer buffer(3, 2 * kBytes);
    ASSERT_EQ(Attach(resource, buffer), STATUS_SUCCESS);
    talker.Start();
    // Packets 0 and 1 fill descriptor 0, and packet 2 half fills descriptor 1.
    Step(talker.StartCycle() + 2); // three packets: descriptor 0 full, descriptor 1 half
    ASSERT_EQ(Detach(resource, buffer), STATUS_SUCCESS);
    EXPECT_EQ(buffer.descriptors[0].ulLength, 2 * kBytes);
    EXPECT_EQ(buffer.descriptors[0].status, STATUS_SUCCESS);
    EXPECT_EQ(buffer.descriptors[1].ulLength, kBytes);
    EXPECT_EQ(buffer.descriptors[2].ulLength, 0u);
    EXPECT_EQ(buffer.descriptors[2].status, STATUS_CANCELLED);
    // Detaching reports lengths and statuses in the descriptors without calling back.
    EXPECT_EQ(buffer.callbacks, 0);
    EXPECT_EQ(bus->Isoch().AttachedListCount(), 0u);
    EXPECT_EQ(Detach(resource, buffer), STATUS_INVALID_PARAMETER) << "not attached any more";
}

TEST_F(HostControllerTest, UnpacedClockWaitsForTheReceiverInsteadOfDroppingPackets) {
    // Unpaced, Settle runs cycles without any Advance until nothing can take the next packet.
    bus->Isoch().SetPacing(bus1394::Pacing::Unpaced);
    HANDLE resource = ListenOn(kChannel);
    ReceiveBuffer first(1, kFrameBytes), second(1, kFrameBytes);
    ASSERT_EQ(Attach(resource, first), STATUS_SUCCESS);
    talker.Start();
    bus->Isoch().Settle(); // frame 0 arrives, then the clock waits for a buffer
    EXPECT_EQ(first.callbacks, 1);
    ASSERT_EQ(Attach(resource, second), STATUS_SUCCESS);
    bus->Isoch().Settle();
    EXPECT_EQ(second.callbacks, 1);
    // Frame 1 waited for the second buffer instead of being sent into no buffer.
    EXPECT_TRUE(HoldsPacket(second.memory.data(), 1, 0)) << "no frame was lost while no buffer was there";
    EXPECT_EQ(bus->Isoch().Stats().packetsWithoutBuffer, 0u);
    EXPECT_EQ(Detach(resource, first), STATUS_SUCCESS);
    EXPECT_EQ(Detach(resource, second), STATUS_SUCCESS);
}

TEST_F(HostControllerTest, ResourceManagerRefusesWhatItDoesNotHave) {
    auto allocateChannel = [&](ULONG requested, ULONG* granted = nullptr) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_CHANNEL;
        irb.u.IsochAllocateChannel.nRequestedChannel = requested;
        NTSTATUS status = Call(device, irb);
        if (granted)
            *granted = irb.u.IsochAllocateChannel.Channel;
        return status;
    };
    EXPECT_EQ(allocateChannel(5), STATUS_SUCCESS);
    EXPECT_EQ(allocateChannel(5), STATUS_INSUFFICIENT_RESOURCES) << "taken";
    // Channels run from 0 to 63, so 64 is out of range.
    EXPECT_EQ(allocateChannel(64), STATUS_INSUFFICIENT_RESOURCES) << "no such channel";
    // Preset to a nonzero value, so reading 0 shows the granted channel was written.
    ULONG granted = 99;
    EXPECT_EQ(allocateChannel(ISOCH_ANY_CHANNEL, &granted), STATUS_SUCCESS);
    // Channel 5 is taken, so a request for any channel is granted 0, the lowest free one.
    EXPECT_EQ(granted, 0u) << "the lowest free one";
    // Channels 0 and 5 are taken, and 62 more requests (i from 2 to 63) take the rest of the 64.
    for (int i = 2; i < 64; ++i)
        ASSERT_EQ(allocateChannel(ISOCH_ANY_CHANNEL), STATUS_SUCCESS);
    EXPECT_EQ(allocateChannel(ISOCH_ANY_CHANNEL), STATUS_INSUFFICIENT_RESOURCES) << "all 64 in use";

    auto allocateBandwidth = [&](ULONG bytes, ULONG speed) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ISOCH_ALLOCATE_BANDWIDTH;
        irb.u.IsochAllocateBandwidth.nMaxBytesPerFrameRequested = bytes;
        irb.u.IsochAllocateBandwidth.fulSpeed = speed;
        return Call(device, irb);
    };
    // 4096 bytes at S400 take most of a cycle's units, so the same request again cannot fit.
    EXPECT_EQ(allocateBandwidth(4096, SPEED_FLAGS_400), STATUS_SUCCESS); // most of a cycle
    EXPECT_EQ(allocateBandwidth(4096, SPEED_FLAGS_400), STATUS_INSUFFICIENT_RESOURCES);
    // A speed flag the controller does not know is a bad parameter, not a lack of bandwidth.
    EXPECT_EQ(allocateBandwidth(64, 0x40), STATUS_INVALID_PARAMETER) << "unknown speed";

    // Receive buffers the host cannot fill, and one attached twice.
    bus->Host().maxDmaBufferSize = 1024;
    HANDLE resource = ListenOn(kChannel);
    ReceiveBuffer tooLarge(1, 2048), fits(1, 1024);
    // 2048 bytes is more than the host's 1024-byte DMA limit. Exactly 1024 is accepted.
    EXPECT_EQ(Attach(resource, tooLarge), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(Attach(resource, fits), STATUS_SUCCESS);
    // Attaching the same buffer while it is still attached is refused.
    EXPECT_EQ(Attach(resource, fits), STATUS_INVALID_PARAMETER);
    IRB release{};
    release.FunctionNumber = REQUEST_ISOCH_FREE_RESOURCES;
    release.u.IsochFreeResources.hResource = resource;
    // A resource can be freed only after all its buffers are detached, so the detach must come
    // first.
    EXPECT_EQ(Call(device, release), STATUS_INVALID_DEVICE_STATE) << "its buffers are still attached";
    EXPECT_EQ(Detach(resource, fits), STATUS_SUCCESS);
    EXPECT_EQ(Call(device, release), STATUS_SUCCESS);
    EXPECT_EQ(bus->Isoch().ResourceCount(), 0u);
}

TEST_F(HostControllerTest, UnpluggedNodeSendsNothingAndItsRequestsFail) {
    HANDLE resource = ListenOn(kChannel);
    ReceiveBuffer buffer(1, kFrameBytes);
    ASSERT_EQ(Attach(resource, buffer), STATUS_SUCCESS);
    talker.Start();
    // Packets 0 and 1 are sent before the node leaves.
    Step(talker.StartCycle() + 1);
    const ULONG generation = bus->Generation();
    bus->Unplug(0);
    EXPECT_EQ(bus->Generation(), generation + 1) << "a node leaving resets the bus";
    EXPECT_FALSE(bus->IsPlugged(0));
    // Five whole periods pass, and the node would have sent a frame in each one.
    Step(5 * kPeriod);
    // Frame 0 never fills its list, so no callback comes.
    EXPECT_EQ(buffer.callbacks, 0) << "nothing more arrives";
    EXPECT_EQ(bus->Isoch().Stats().packetsSent, 2u);

    ULONG speed = 0;
    IRB query{};
    query.FunctionNumber = REQUEST_GET_SPEED_BETWEEN_DEVICES;
    query.u.GetMaxSpeedBetweenDevices.fulFlags = USE_LOCAL_NODE;
    query.u.GetMaxSpeedBetweenDevices.fulSpeed = &speed;
    // Requests that need the node fail while it is unplugged.
    EXPECT_EQ(Call(device, query), bus1394::STATUS_NODE_GONE);
    EXPECT_EQ(Detach(resource, buffer), STATUS_SUCCESS) << "the host still takes its requests";

    // Putting the node back resets the bus a second time.
    bus->Replug(0);
    EXPECT_EQ(bus->Generation(), generation + 2);
    EXPECT_EQ(Call(device, query), STATUS_SUCCESS);
    EXPECT_EQ(speed, ULONG(SPEED_FLAGS_400));
}

} // namespace
