// The isochronous transmitter driven the way the bus drives it: pulled at every cycle it names.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "sim/transmitter.h"

namespace sim {
namespace {

namespace header = bus1394::isoch_header;

// One packet as Run recorded it: the cycle it went out in, its header and its payload bytes.
struct Packet {
    uint64_t cycle;
    uint32_t header;
    std::vector<uint8_t> payload;
};

// Drives one Transmitter with settings a test may change at any point; the transmitter sees them
// only through settingsOf. Everything it sends lands in packets, which Frames and NumberOf take
// apart. The frame settings make 256x9 Mono8 images of 2304 bytes.
class TransmitterTest : public ::testing::Test {
protected:
    TransmitterTest() : transmitter(Layout()) {
        settings.enabled = true;
        settings.channel = 5;
        settings.speedFlags = 0x04;
        settings.packetBytes = 600;
        settings.frameBytes = 2304;       // 4 packets, the last with 504 bytes of image and 96 of padding
        // Intervals count 1250 units to a bus cycle, so frame k is due floor(k x 333333 / 1250)
        // cycles after the start.
        settings.frameInterval = 333'333; // 266.67 cycles
        settings.frame.width = 256;       // wide enough for all 32 frame-number blocks
        settings.frame.height = 9;
        settings.frame.coding = ColorCoding::Mono8;
    }

    // The scene that frames are rendered from: a 512x16 sensor, larger than the 256x9 frame. Tests
    // rebuild it to render the expected images with RenderFrame.
    static SceneLayout Layout() {
        SceneLayout layout;
        layout.sensorWidth = 512;
        layout.sensorHeight = 16;
        layout.edgeStep = 3;
        return layout;
    }

    // Pulls at every cycle the transmitter names, from `cycle` until `until` (exclusive), at most
    // `burst` packets at a time, and records each packet with its cycle; returns the cycle named last.
    uint64_t Run(uint64_t cycle, uint64_t until, uint32_t burst = 1) {
        while (cycle < until) {
            bus1394::IsochBurst sent;
            uint64_t next = 0;
            // Pull may send up to burst packets from cycle on, and it names in next the cycle at
            // which it wants to be pulled again.
            const uint32_t count = transmitter.Pull(cycle, burst, settingsOf, sent, next);
            EXPECT_LE(count, burst);
            // Every packet of a burst shares one header, so its data length is also the stride
            // between the packets' payloads.
            const uint32_t size = header::DataLength(sent.header);
            for (uint32_t i = 0; i < count; ++i) {
                EXPECT_EQ(sent.speedFlags, settings.speedFlags);
                const uint8_t* data = sent.payload + size_t(i) * size;
                packets.push_back(
                    {cycle + i, i == 0 ? sent.header : sent.header & ~0xFu, {data, data + size}});
            }
            // next must lie past every cycle the burst used, and at least one past the pulled
            // cycle even when nothing went out, so the loop always advances.
            EXPECT_GE(next, cycle + std::max<uint32_t>(count, 1));
            // kNoCycle means the transmitter wants no further pull, as after Stop, after disabled
            // settings or while it waits for a trigger. Run returns it so tests can check it.
            if (next == bus1394::kNoCycle)
                return next;
            cycle = next;
        }
        return cycle;
    }

    // The frames sent, by the cycle of their first packet, reassembled from their packets.
    std::map<uint64_t, std::vector<uint8_t>> Frames() const {
        std::map<uint64_t, std::vector<uint8_t>> frames;
        // Packets that arrive before the first Sy mark are gathered under cycle 0.
        uint64_t start = 0;
        for (const Packet& packet : packets) {
            // A packet marked Sy 1 opens a new frame keyed by its cycle. Later packets append to
            // that frame, padding included.
            if (header::Sy(packet.header) == 1)
                start = packet.cycle;
            auto& frame = frames[start];
            frame.insert(frame.end(), packet.payload.begin(), packet.payload.end());
        }
        return frames;
    }

    // A frame cut short reads as if its missing bytes were zero.
    uint32_t NumberOf(std::vector<uint8_t> frame) const {
        // Pads the frame to the 256x9 image size of the current coding (2304 bytes for Mono8), so
        // ReadFrameNumber never reads past a frame cut short by Stop or a fault. A longer frame is
        // left as it is.
        frame.resize(std::max<size_t>(frame.size(), ImageBytes(settings.frame.coding, 256, 9)));
        return ReadFrameNumber(settings.frame, frame.data());
    }

    TransmitSettings settings;
    int settingsReads = 0;
    // Hands the transmitter a copy of settings as they stand at the moment of the call and counts
    // the calls. Tests can therefore change settings between frames and check how often they are
    // read.
    std::function<TransmitSettings()> settingsOf = [this] {
        ++settingsReads;
        return settings;
    };
    Transmitter transmitter;
    std::vector<Packet> packets;
};

TEST_F(TransmitterTest, FramesFollowTheScheduleOnePacketPerCycle) {
    transmitter.Start(100);
    Run(100, 100 + 1333); // frame 5 is due at 100 + 1333
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 5u);
    uint32_t k = 0;
    for (const auto& [cycle, frame] : frames) {
        // Frame k starts at 100 + floor(k x 333333 / 1250): 100, 366, 633, 899 and 1166.
        EXPECT_EQ(cycle, 100 + k * 333'333ull / 1250) << "frame " << k;
        ASSERT_EQ(frame.size(), 4u * 600);
        std::vector<uint8_t> expected(2304);
        RenderFrame(Layout(), settings.frame, k, expected.data());
        expected.resize(4 * 600, 0); // padded with zeros
        EXPECT_EQ(frame, expected) << "frame " << k;
        ++k;
    }
    for (size_t i = 0; i < packets.size(); ++i) {
        const Packet& packet = packets[i];
        // Every fourth packet, the first of each frame, carries Sy 1; all the others carry 0.
        EXPECT_EQ(packet.header, header::Make(600, 1, 5, i % 4 == 0 ? 1 : 0));
        EXPECT_EQ(header::Channel(packet.header), 5u);
        EXPECT_EQ(packet.header >> 4 & 0xF, header::kTcodeIsochronous);
        if (i % 4) {
            EXPECT_EQ(packet.cycle, packets[i - 1].cycle + 1) << "one packet per cycle";
        }
    }
    EXPECT_EQ(transmitter.Stats().framesSent, 5u);
    EXPECT_EQ(transmitter.Stats().packetsSent, 20u);
    EXPECT_EQ(settingsReads, 5) << "the settings are read once per frame, at its start";
    EXPECT_EQ(transmitter.NextFrameNumber(), 5u);
}

TEST_F(TransmitterTest, NamesTheExactCycleOfTheNextFrame) {
    transmitter.Start(0);
    bus1394::IsochBurst burst;
    uint64_t next = 0;
    // Frame 0's four packets go out in cycles 0 to 3, one per pull.
    for (uint64_t cycle = 0; cycle < 4; ++cycle)
        ASSERT_EQ(transmitter.Pull(cycle, 1, settingsOf, burst, next), 1u);
    EXPECT_EQ(next, 266u) << "frame 1 is due at floor(333333 / 1250)";
    // Settings read at frame 1's start with enabled unset stop the transmitter outright rather
    // than skip the frame.
    EXPECT_EQ(transmitter.Pull(
                  next, 1, [] { return TransmitSettings{}; }, burst, next),
              0u)
        << "not enabled";
    EXPECT_FALSE(transmitter.Running());
    EXPECT_EQ(next, bus1394::kNoCycle);
}

TEST_F(TransmitterTest, ContentFollowsSettingsChangedBetweenFrames) {
    transmitter.Start(0);
    // Run returns 533, the cycle named after frame 1, and the next Run picks up there.
    uint64_t cycle = Run(0, 300); // frames 0 and 1 at the scene as designed
    settings.frame.gain = 1.7;
    settings.frame.coding = ColorCoding::YUV422; // 4608 image bytes: 8 packets
    settings.frameBytes = 4608;
    // Frames 2 to 4 start at 533, 799 and 1066, and each is built from the settings read at its
    // start.
    Run(cycle, 1100);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 5u);
    uint32_t k = 0;
    for (const auto& [start, frame] : frames) {
        // Frames 0 and 1 were read before the change, so they are expected at gain 1.0 and in
        // Mono8.
        FrameSettings taken = settings.frame;
        if (k < 2) {
            taken.gain = 1.0;
            taken.coding = ColorCoding::Mono8;
        }
        std::vector<uint8_t> expected(ImageBytes(taken.coding, 256, 9));
        RenderFrame(Layout(), taken, k, expected.data());
        // Only the image bytes are compared; the packet padding after them is ignored.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin())) << "frame " << k;
        ++k;
    }
}

TEST_F(TransmitterTest, AFrameDueWhileTheLastIsSentIsSkippedAndItsNumberUsedUp) {
    settings.frameInterval = 2500; // every 2 cycles, but a frame takes 4
    transmitter.Start(10);
    // Frame 0 fills cycles 10 to 13, so frame 1, due at 12, is skipped and frame 2, due at 14,
    // goes out at once. Over 20 cycles frames 0, 2, 4, 6 and 8 are sent. Frames 1, 3, 5, 7 and 9
    // are skipped; frame 9 was due at 28, while frame 8 ran to 29.
    Run(10, 30);
    std::vector<uint32_t> numbers;
    for (const auto& [start, frame] : Frames())
        numbers.push_back(NumberOf(frame));
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 2, 4, 6, 8}));
    EXPECT_EQ(Frames().begin()->first, 10u);
    EXPECT_EQ(std::next(Frames().begin())->first, 14u);
    EXPECT_EQ(transmitter.Stats().framesSkipped, 5u);
}

TEST_F(TransmitterTest, FramesMissedByALatePullAreSkipped) {
    transmitter.Start(0);
    Run(0, 4);
    bus1394::IsochBurst burst;
    uint64_t next = 0;
    ASSERT_EQ(transmitter.Pull(900, 1, settingsOf, burst, next), 1u); // frames 1 and 2 were due at 266, 533
    // The late pull sends the newest frame that is due, frame 3 (due at 799), starting at cycle
    // 900. The two older due frames count as skipped.
    EXPECT_EQ(header::Sy(burst.header), 1u);
    EXPECT_EQ(transmitter.Stats().framesSkipped, 2u);
    EXPECT_EQ(transmitter.NextFrameNumber(), 4u) << "frame 3 is the one on its way";
}

TEST_F(TransmitterTest, StopCutsAFrameShortAndRestartingResetsTheNumbers) {
    transmitter.Start(0);
    // Two of frame 0's four packets go out before Stop.
    Run(0, 2);
    transmitter.Stop();
    bus1394::IsochBurst burst;
    uint64_t next = 0;
    EXPECT_EQ(transmitter.Pull(2, 1, settingsOf, burst, next), 0u);
    EXPECT_EQ(next, bus1394::kNoCycle);

    // A restart counts frames from 0 again and names 50 as the first cycle.
    transmitter.Start(50);
    Run(50, 54);
    // Two packets of the cut-short frame plus four of the new one.
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[2].cycle, 50u);
    EXPECT_EQ(NumberOf(Frames().at(50)), 0u);
}

// Pulled one packet at a time or in bursts as long as the bus allows, the same packets go out in
// the same cycles, faults included.
TEST_F(TransmitterTest, FaultsApplyOnceToTheNextFrameWhetherPulledOneByOneOrInBursts) {
    // dropped is the expected Stats().packetsDropped.
    struct Case {
        TransmitFault fault;
        std::vector<uint64_t> firstFrameCycles; // of the faulty frame's packets, from its start
        std::vector<uint32_t> numbers;          // of the first two frames sent
        uint64_t dropped;
    };
    // DropPacket at index 1 leaves cycle 1 silent. ShortFrame ends the frame after two packets and
    // counts the other two as dropped. ExtraPackets appends two packets to make six.
    const Case cases[] = {
        {{TransmitFault::DropPacket, 1}, {0, 2, 3}, {0, 1}, 1},
        {{TransmitFault::ShortFrame, 0, 2}, {0, 1}, {0, 1}, 2},
        {{TransmitFault::ExtraPackets, 0, 2}, {0, 1, 2, 3, 4, 5}, {0, 1}, 0},
        // Quiet for 700 cycles from frame 0's start: frames 0 to 2 (due at 0, 266, 533) are skipped.
        // frame 3, due at floor(3 x 333333 / 1250) = 799, is the first one sent.
        {{TransmitFault::Stall, 0, 0, 700 * 1250}, {799, 800, 801, 802}, {3, 4}, 0},
    };
    for (uint32_t burst : {1u, 64u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.fault.kind) + " in bursts of " + std::to_string(burst));
            packets.clear();
            Transmitter fresh(Layout());
            // Each case gets a fresh transmitter, so no fault, statistic or frame number carries
            // over. The swap puts it in the member that Run pulls.
            std::swap(transmitter, fresh);
            transmitter.InjectFault(c.fault);
            transmitter.Start(0);
            Run(0, 1300, burst);
            std::vector<uint64_t> cycles;
            for (const Packet& packet : packets)
                if (packet.cycle < c.firstFrameCycles.back() + 1 &&
                    packet.cycle >= c.firstFrameCycles.front())
                    cycles.push_back(packet.cycle);
            EXPECT_EQ(cycles, c.firstFrameCycles);
            const auto frames = Frames();
            ASSERT_GE(frames.size(), 2u);
            EXPECT_EQ(NumberOf(frames.begin()->second), c.numbers[0]);
            EXPECT_EQ(NumberOf(std::next(frames.begin())->second), c.numbers[1]);
            EXPECT_EQ(std::next(frames.begin())->second.size(), 4u * 600) << "the next frame is whole";
            EXPECT_EQ(transmitter.Stats().packetsDropped, c.dropped);
            if (c.fault.kind == TransmitFault::ExtraPackets) {
                // packets[4] is the first extra packet: it carries no Sy mark and only zero bytes.
                EXPECT_EQ(header::Sy(packets[4].header), 0u);
                EXPECT_EQ(packets[4].payload, std::vector<uint8_t>(600, 0));
            }
        }
}

TEST_F(TransmitterTest, InTriggerModeEachTriggerStartsOneFrame) {
    settings.waitForTrigger = true;
    transmitter.Start(0);
    EXPECT_EQ(Run(0, 1000), bus1394::kNoCycle) << "nothing to send until a trigger";
    EXPECT_TRUE(packets.empty());

    // Two triggers queue two frames.
    transmitter.Trigger();
    transmitter.Trigger();
    // After the second frame the transmitter names kNoCycle again, which ends the run.
    Run(40, 1000);
    const auto frames = Frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames.begin()->first, 40u) << "at the first cycle pulled after the trigger";
    EXPECT_EQ(std::next(frames.begin())->first, 44u) << "the second trigger waited for the first frame";
    EXPECT_EQ(NumberOf(std::next(frames.begin())->second), 1u);

    settings.waitForTrigger = false; // back to the interval, counted from the cycle it resumes at
    packets.clear();
    // Frames go out at 500 and 766; the next one, due at 1033, lies past 800.
    Run(500, 800);
    ASSERT_EQ(Frames().size(), 2u);
    EXPECT_EQ(Frames().begin()->first, 500u);
    EXPECT_EQ(std::next(Frames().begin())->first, 500u + 266);
}

TEST_F(TransmitterTest, UnsendableSettingsSkipTheFrame) {
    // With no bytes per packet no frame can be sent. Frames due at 0, 266 and 533 are each
    // skipped, yet the transmitter keeps running and naming cycles.
    settings.packetBytes = 0;
    transmitter.Start(0);
    Run(0, 600);
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(transmitter.Stats().framesSkipped, 3u);
    EXPECT_TRUE(transmitter.Running());
}

} // namespace
} // namespace sim
