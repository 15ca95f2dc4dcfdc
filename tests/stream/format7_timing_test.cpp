// Format_7 measurement against cameras that answer in known ways: the register protocol of the
// sweep and the probe, intervals from the camera or from packet counts, the caches, the packet
// size for a requested interval, the refusal to reprogram a running camera, and the image position.
#include "driver_src/stream/format7_timing.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <limits>

#include "driver_src/device/register_map.h"
#include "driver_src/stream/format7_registers.h"
#include "driver_src/stream/range_queries.h"
#include "tests/stream/stream_test_support.h"

namespace {

using streamtest::FormatTest;
using Sweep = std::vector<std::pair<LONGLONG, ULONG>>; // interval, bytes per packet
// Register base that the logged offsets are compared against; kMode0 is the block where mode 0's
// Format_7 registers sit.
constexpr ULONG kBase = 0xF0F00000;
constexpr ULONG kMode0 = kBase + 0x2000;

// A Format_7 Mono8 camera of `size` whose FRAME_INTERVAL_INQ reads 0, so every interval is the
// packet count times 1250.
sim::CameraProfile CountingCamera(const std::string& size, const std::string& packet,
                                  const std::string& cameraExtra = "") {
    // Setting unit_size equal to max_image_size leaves size as the only image size the mode
    // offers. cameraExtra is appended to the profile as it is.
    return streamtest::Format7Profile(R"("max_image_size": )" + size + R"(, "unit_size": )" + size +
                                          R"(, "color_codings": ["Mono8"], "packet": )" + packet +
                                          R"(, "frame_interval": {"kind": "zero"})",
                                      cameraExtra);
}

// Runs the sweep, checks its status against expected, and copies whatever the list holds into
// (interval, bytes per packet) pairs in list order. The list is then freed with the ZcSw tag.
Sweep SweepOf(DeviceExtension* device, ModeEntry& mode, ULONG width, ULONG height, NTSTATUS expected = STATUS_SUCCESS) {
    GrowableList<PacketSweepItem> items{};
    EXPECT_EQ(SweepFormat7Packets(device, mode, width, height, &items), expected);
    Sweep sweep;
    for (ULONG i = 0; i < items.Count; ++i)
        sweep.emplace_back(items.Items[i].Interval, items.Items[i].BytesPerPacket);
    FreeList(items, PoolTag("ZcSw"));
    return sweep;
}

// Register traffic since the log was cleared: (read or write, address) in order.
std::vector<std::pair<char, ULONG>> Traffic(const bus1394::Bus& bus) {
    // Keeps only asynchronous reads and writes, in log order, by the low half of their address;
    // every other request function is left out.
    std::vector<std::pair<char, ULONG>> traffic;
    for (const auto& record : bus.Log()) {
        if (record.function == REQUEST_ASYNC_READ || record.function == REQUEST_ASYNC_WRITE)
            traffic.emplace_back(record.function == REQUEST_ASYNC_READ ? 'r' : 'w', record.offsetLow);
    }
    return traffic;
}

// Counts reads and writes since the last ClearLog; zero means the call was answered from a cache.
size_t CameraAccesses(const bus1394::Bus& bus) {
    return bus.RequestCount(REQUEST_ASYNC_READ) + bus.RequestCount(REQUEST_ASYNC_WRITE);
}

class Format7Timing : public FormatTest {};

TEST_F(Format7Timing, TheSweepFollowsTheRegisterProtocolAndKeepsAcceptedSizesByInterval) {
    kit::CameraRig rig(std::vector<sim::CameraProfile>{
        streamtest::Format7Profile(R"("max_image_size": [32, 8], "unit_size": [16, 8], "color_codings": ["Mono8"],
            "packet": {"unit": 4, "max": 12}, "error_flag_2": [4], "frame_interval": {"kind": "zero"})")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    ModeEntry& mode = device->ModeList.Items[0];
    // The log is cleared after start-up, so only the sweep's own traffic is compared.
    rig.Bus().ClearLog();
    // 16x8 is 128 bytes a frame: 11 packets of 12 bytes, 16 of 8; 4 bytes is refused.
    EXPECT_EQ(SweepOf(device, mode, 16, 8), (Sweep{{11 * 1250, 12}, {16 * 1250, 8}}));
    // First come the setup writes, then a VALUE_SETTING write and read-back, the packet parameters
    // and both halves of the total byte count. Then each packet size gets a BYTE_PER_PACKET write
    // and a VALUE_SETTING read for its flags. FRAME_INTERVAL_INQ is read only when the size was
    // accepted.
    const std::vector<std::pair<char, ULONG>> expected = {
        {'w', kBase + regs::ISO_CHANNEL_SPEED}, {'w', kBase + regs::CUR_V_FORMAT},
        {'w', kBase + regs::CUR_V_MODE},        {'w', kMode0 + regs::format7::COLOR_CODING_ID},
        {'w', kMode0 + regs::format7::IMAGE_SIZE}, {'w', kMode0 + regs::format7::IMAGE_POSITION},
        {'w', kMode0 + regs::format7::VALUE_SETTING}, {'r', kMode0 + regs::format7::VALUE_SETTING},
        {'r', kMode0 + regs::format7::PACKET_PARA_INQ}, {'r', kMode0 + regs::format7::TOTAL_BYTES_LO_INQ},
        {'r', kMode0 + regs::format7::TOTAL_BYTES_HI_INQ},
        // 4 bytes: refused by ErrorFlag_2, so no interval is read.
        {'w', kMode0 + regs::format7::BYTE_PER_PACKET}, {'r', kMode0 + regs::format7::VALUE_SETTING},
        {'w', kMode0 + regs::format7::BYTE_PER_PACKET}, {'r', kMode0 + regs::format7::VALUE_SETTING},
        {'r', kMode0 + regs::format7::FRAME_INTERVAL_INQ},
        {'w', kMode0 + regs::format7::BYTE_PER_PACKET}, {'r', kMode0 + regs::format7::VALUE_SETTING},
        {'r', kMode0 + regs::format7::FRAME_INTERVAL_INQ}};
    EXPECT_EQ(Traffic(rig.Bus()), expected);
}

TEST_F(Format7Timing, IntervalsComeFromTheCameraOrFromThePacketCount) {
    // Intervals are kept in units of 100 ns, 1250 to a bus cycle. So 0.5 s reads back as 5000000,
    // and 30 frames per second as 10000000 / 30 = 333333, truncated.
    struct Case {
        const char* what;
        sim::CameraProfile camera;
        Sweep expected;
    } cases[] = {
        {"FRAME_INTERVAL_INQ reads 0: 307200 bytes in 1280-byte packets are 240 cycles",
         CountingCamera("[640, 480]", R"({"unit": 640, "max": 1280})"), Sweep{{300000, 1280}, {600000, 640}}},
        {"seconds", streamtest::Format7Profile(R"("max_image_size": [640, 480], "unit_size": [640, 480],
            "color_codings": ["Mono8"], "packet": {"unit": 1280, "max": 1280},
            "frame_interval": {"kind": "constant", "value": 0.5})"),
         Sweep{{5000000, 1280}}},
        {"frames per second, on the family whose early firmware keeps a rate there",
         streamtest::Format7Profile(R"("max_image_size": [640, 480], "unit_size": [640, 480],
            "color_codings": ["Mono8"], "packet": {"unit": 1280, "max": 1280},
            "frame_interval": {"kind": "constant", "value": 30, "unit": "fps"})",
                                    R"(, "firmware_version": 10216, "maker": {})", "0x20"),
         Sweep{{333333, 1280}}},
    };
    // Each case starts a rig of its own and sweeps the one 640x480 size.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CameraRig rig(std::vector<sim::CameraProfile>{c.camera});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        EXPECT_EQ(SweepOf(rig.Extension(), rig.Extension()->ModeList.Items[0], 640, 480), c.expected);
    }
}

TEST_F(Format7Timing, OnlyAFiniteIntervalThatFitsIsTakenFromTheRegister) {
    // Register words are fed in as the raw bits of a float.
    const auto bits = [](float value) { return std::bit_cast<ULONG>(value); };
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        ULONG word;
        bool holdsRate;
        std::optional<LONGLONG> expected;
    } cases[] = {
        {bits(0.5f), false, 5000000},
        {bits(30.0f), true, 333333},
        {bits(1.0f / 30), false, 333333},
        {0, false, std::nullopt},
        {bits(-0.5f), false, std::nullopt},
        {bits(-30.0f), true, std::nullopt},
        {bits(inf), false, std::nullopt},
        {bits(std::nanf("")), true, std::nullopt},
        {bits(1e30f), false, std::nullopt},
        {bits(1e-9f), false, std::nullopt},
        {bits(1e-30f), true, std::nullopt},
        {bits(214.0f), false, 2140000000},
    };
    // Zero, negative values, infinity and NaN are refused. 1e-9 s is 0.01 units, and 1e-30 frames
    // per second is an interval far out of range, so both are refused too. 214 s gives 2140000000,
    // just under the largest 32-bit signed value, and is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << (c.holdsRate ? " as a rate" : " as seconds"));
        LONGLONG interval = -1;
        // The return says whether an interval was taken; after a refusal the test does not look at
        // interval.
        EXPECT_EQ(IntervalFromFrameIntervalRegister(c.word, c.holdsRate, &interval), c.expected.has_value());
        if (c.expected) {
            EXPECT_EQ(interval, *c.expected);
        }
    }
}

TEST_F(Format7Timing, MeasurementsAreCachedPerSizeAndNeverRepeated) {
    kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::Format7Profile(
        R"("max_image_size": [64, 64], "unit_size": [8, 8], "color_codings": ["Mono8"],
           "packet": {"unit": 8, "max": 64}, "frame_interval": {"kind": "zero"})")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    ModeEntry& mode = device->ModeList.Items[0];

    rig.Bus().ClearLog();
    const Sweep full = SweepOf(device, mode, 64, 64);
    EXPECT_EQ(CameraAccesses(rig.Bus()), 0u) << "start-up swept the full size already";
    LONGLONG longest = 0, shortest = 0;
    EXPECT_EQ(ProbeFormat7Limits(device, mode, 64, 64, &longest, &shortest), STATUS_SUCCESS);
    // The probe's longest interval is the sweep's last entry and its shortest is the first, so the
    // sweep runs from short intervals to long ones.
    EXPECT_EQ(std::pair(longest, shortest), std::pair(full.back().first, full.front().first));
    EXPECT_EQ(CameraAccesses(rig.Bus()), 0u) << "the probe answers from the sweep";

    // A different size reprograms the camera and replaces the mode's one swept size.
    const Sweep small = SweepOf(device, mode, 32, 32);
    EXPECT_NE(CameraAccesses(rig.Bus()), 0u);
    EXPECT_EQ(std::pair(mode.SweepWidth, mode.SweepHeight), std::pair(32u, 32u)) << "the new size replaced it";
    EXPECT_NE(small, full);

    rig.Bus().ClearLog();
    // 64x32 was neither swept nor probed, so the first probe goes to the camera and the second is
    // served from the probe cache.
    EXPECT_EQ(ProbeFormat7Limits(device, mode, 64, 32, &longest, &shortest), STATUS_SUCCESS);
    EXPECT_NE(CameraAccesses(rig.Bus()), 0u);
    rig.Bus().ClearLog();
    EXPECT_EQ(ProbeFormat7Limits(device, mode, 64, 32, &longest, &shortest), STATUS_SUCCESS);
    EXPECT_EQ(CameraAccesses(rig.Bus()), 0u) << "a probed size is kept";

    // The probe cache holds 32 sizes and then stops growing; every probe still answers.
    for (ULONG height = 8; height <= 64; height += 8)
        for (ULONG width = 8; width <= 64; width += 8)
            EXPECT_EQ(ProbeFormat7Limits(device, mode, width, height, &longest, &shortest), STATUS_SUCCESS);
    // The loop probes 64 sizes from 8x8 to 64x64 in steps of 8, yet only 32 are kept.
    EXPECT_EQ(mode.IntervalProbeCache.Count, 32u);
}

TEST_F(Format7Timing, TheProbeWalksInFromBothEnds) {
    // packetWrites counts the BYTE_PER_PACKET writes; longest and shortest are the expected probe
    // outputs.
    struct Case {
        const char* what;
        std::string refused; // packet sizes the camera refuses at 16x8
        NTSTATUS expected;
        size_t packetWrites;
        LONGLONG longest, shortest;
    } cases[] = {
        // 16x8 is 128 bytes a frame; packets of 4 to 24 bytes.
        {"everything accepted", "", STATUS_SUCCESS, 2, 32 * 1250, 6 * 1250},
        {"only the largest size", "[[4, 20]]", STATUS_SUCCESS, 7, 6 * 1250, 6 * 1250},
        {"the ends refused", "[4, 24]", STATUS_SUCCESS, 4, 16 * 1250, 7 * 1250},
        {"nothing accepted", "[[4, 24]]", STATUS_NO_MATCH, 6, 0, 0},
    };
    // Packet sizes run 4, 8, ..., 24. With all accepted, only the ends are written: 4 bytes gives
    // 32 packets and 24 gives ceil(128 / 24) = 6. Refusing 4 to 20 leaves 24: five refusals plus
    // 24 written from each end make 7 writes. Refusing 4 and 24 gives 8 (16 packets) and 20
    // (ceil(128 / 20) = 7) in 4 writes. Refusing every size takes six writes and returns zeros.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The refusals apply only while 16x8 is set, so the start-up sweep at other sizes is
        // unaffected.
        const std::string overrides =
            c.refused.empty() ? ""
                              : R"(, "overrides": [{"when": {"width": 16, "height": 8}, "error_flag_2": )" +
                                    c.refused + "}]";
        kit::CameraRig rig(std::vector<sim::CameraProfile>{streamtest::Format7Profile(
            R"("max_image_size": [16, 16], "unit_size": [8, 8], "color_codings": ["Mono8"],
               "packet": {"unit": 4, "max": 24}, "frame_interval": {"kind": "zero"})" +
            overrides)});
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        DeviceExtension* device = rig.Extension();
        rig.Bus().ClearLog();
        LONGLONG longest = 0, shortest = 0;
        EXPECT_EQ(ProbeFormat7Limits(device, device->ModeList.Items[0], 16, 8, &longest, &shortest), c.expected);
        EXPECT_EQ(std::pair(longest, shortest), std::pair(c.longest, c.shortest));
        size_t packetWrites = 0;
        for (const auto& [kind, address] : Traffic(rig.Bus()))
            packetWrites += kind == 'w' && address == kMode0 + regs::format7::BYTE_PER_PACKET;
        EXPECT_EQ(packetWrites, c.packetWrites);
        EXPECT_EQ(rig.Bus().RequestCount(REQUEST_ASYNC_READ), 3u + c.packetWrites + (NT_SUCCESS(c.expected) ? 2 : 0))
            << "the latch, the packet parameters and the low total (never the high part), then each size's flags "
               "and the intervals of the two accepted";
    }
}

TEST_F(Format7Timing, ThePacketSizeIsTheOneWhoseIntervalIsNearestTheRequest) {
    // 307200 bytes: 1280-byte packets give 300000, 640-byte packets 600000.
    kit::CameraRig rig(std::vector<sim::CameraProfile>{CountingCamera("[640, 480]", R"({"unit": 640, "max": 1280})")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    struct Case {
        LONGLONG requested;
        ULONG expected;
    } cases[] = {
        {100000, 1280}, {300000, 1280}, {449999, 1280}, {450000, 640}, {500000, 640}, {900000, 640},
    };
    // 449999 is nearer 300000. 450000 lies exactly halfway, 150000 from each, and goes to 640, so
    // a tie picks the smaller packet and the longer interval.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        ULONG bytes = 0;
        EXPECT_EQ(ChooseFormat7PacketSize(device, device->ModeList.Items[0], 640, 480, c.requested, &bytes),
                  STATUS_SUCCESS);
        EXPECT_EQ(bytes, c.expected);
    }
}

TEST_F(Format7Timing, AModeThatTakesNoPacketSizeOffersNothingAndChoosesNothing) {
    // The profile makes every write to F7_0.BYTE_PER_PACKET fail, so no packet size can be set.
    kit::CameraRig rig(std::vector<sim::CameraProfile>{CountingCamera(
        "[64, 64]", R"({"unit": 8, "max": 64})",
        R"(, "faults": {"registers": [{"register": "F7_0.BYTE_PER_PACKET", "access": "write"}]})")});
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    // With no packet size accepted, nothing reaches Catalogue.
    EXPECT_EQ(device->Catalogue.Count, 0u);
    ULONG bytes = 0;
    EXPECT_EQ(ChooseFormat7PacketSize(device, device->ModeList.Items[0], 64, 64, 300000, &bytes), STATUS_NO_MATCH);
    LONGLONG longest = 0, shortest = 0;
    EXPECT_EQ(ProbeFormat7Limits(device, device->ModeList.Items[0], 64, 64, &longest, &shortest),
              STATUS_DEVICE_DATA_ERROR)
        << "the probe gives up on a failed write";
}

TEST_F(Format7Timing, NothingReprogramsTheCameraWhileTheStreamRuns) {
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    ModeEntry& mode = device->ModeList.Items[0];
    AcquireMutex(&device->Format7Mutex);
    // Marks the stream running. From here on, each call must either answer from a cache or refuse
    // with STATUS_DEVICE_BUSY.
    device->StreamRunning = TRUE;
    ReleaseMutex(&device->Format7Mutex);
    rig.Bus().ClearLog();

    // 640x480 is the swept size, so its 2048 entries come back without the camera; 648x480 has no
    // cache at all.
    EXPECT_EQ(SweepOf(device, mode, 640, 480).size(), 2048u) << "a swept size answers from its cache";
    EXPECT_TRUE(SweepOf(device, mode, 648, 480, STATUS_DEVICE_BUSY).empty());
    LONGLONG longest = 0, shortest = 0;
    EXPECT_EQ(ProbeFormat7Limits(device, mode, 648, 480, &longest, &shortest), STATUS_DEVICE_BUSY);
    ULONG count = 0;
    EXPECT_EQ(GetFrameIntervalList(device, 0, 648, 480, 0, nullptr, &count), STATUS_DEVICE_BUSY);
    // No write reaches the camera across all four calls.
    EXPECT_EQ(rig.Bus().RequestCount(REQUEST_ASYNC_WRITE), 0u);
}

TEST_F(Format7Timing, MeasurementsFromSeveralThreadsNeverInterleaveOnTheCamera) {
    // Each sweep replaces the mode's cache, so every round below reprograms the camera; two threads
    // doing so at once must still each measure the size they asked for.
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    DeviceExtension* device = rig.Extension();
    ModeEntry& mono = device->ModeList.Items[0];
    ModeEntry& bayer = device->ModeList.Items[1];
    // Reference results are taken on one thread first; every later sweep must match the one for
    // its mode and size.
    const Sweep small = SweepOf(device, mono, 320, 240);
    const Sweep wide = SweepOf(device, mono, 1280, 480);
    const Sweep other = SweepOf(device, bayer, 640, 240);
    // Atomic, because both threads add to it.
    std::atomic<int> mismatches{0};
    std::thread first([&] {
        for (int round = 0; round < 20; ++round)
            mismatches += SweepOf(device, mono, 320, 240) != small;
    });
    std::thread second([&] {
        for (int round = 0; round < 20; ++round) {
            mismatches += SweepOf(device, mono, 1280, 480) != wide;
            mismatches += SweepOf(device, bayer, 640, 240) != other;
        }
    });
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST_F(Format7Timing, TheImageSitsCentredOrAtTheRequestedOffsetsInSensorPixels) {
    struct Case {
        const char* what;
        const char* profile;
        ULONG modeNumber;
        bool centre;
        ULONG requestedLeft, requestedTop, width, height;
        ULONG left, top;
    } cases[] = {
        {"centred", "color-f7", 0, true, 0, 0, 640, 480, 320, 240},
        {"requested", "color-f7", 0, false, 200, 96, 640, 480, 200, 96},
        {"requested beyond the room left", "color-f7", 0, false, 1000, 900, 640, 480, 640, 480},
        {"a 2x2 binned image spans twice its size", "bin-f7", 1, true, 0, 0, 400, 300, 400, 300},
        {"a 4x4 binned image spans the whole sensor", "bin-f7", 2, true, 0, 0, 400, 300, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::CameraRig rig(c.profile);
        ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
        DeviceExtension* device = rig.Extension();
        const ModeEntry* mode = nullptr;
        // Modes are looked up by their Mode number, not by their index in ModeList.
        for (ULONG i = 0; i < device->ModeList.Count && !mode; ++i)
            if (device->ModeList.Items[i].Mode == c.modeNumber)
                mode = &device->ModeList.Items[i];
        ASSERT_NE(mode, nullptr);
        device->CentreImage = c.centre;
        device->RequestedLeft = c.requestedLeft;
        device->RequestedTop = c.requestedTop;
        // color-f7 centres 640x480 at 320,240 and clamps 1000,900 to 640,480, both fitting a
        // 1280x960 sensor. On bin-f7 a 400x300 image binned 2x2 covers 800x600 sensor pixels,
        // centred at 400,300. Binned 4x4 it covers 1600x1200 at 0,0.
        ASSERT_EQ(WriteImagePosition(device, *mode, c.width, c.height), STATUS_SUCCESS);
        EXPECT_EQ(std::pair(device->CurrentLeft, device->CurrentTop), std::pair(c.left, c.top));
    }
    kit::CameraRig rig("color-f7");
    ASSERT_EQ(rig.Start(), STATUS_SUCCESS);
    ASSERT_EQ(WriteImagePosition(rig.Extension(), rig.Extension()->ModeList.Items[0], 640, 480), STATUS_SUCCESS);
    // With the rig's own position settings the image is centred, and the register holds left in
    // its upper 16 bits and top in its lower: 320 << 16 | 240.
    EXPECT_EQ(rig.Camera().PeekRegister(kMode0 + regs::format7::IMAGE_POSITION), 320u << 16 | 240);
}

TEST(IsoChannelSpeed, EachSpeedHasItsLayoutAndNoChannelMasksToTheLargest) {
    struct Case {
        LONG channel;
        ULONG speed;
        ULONG expected;
    } cases[] = {
        {3, SPEED_FLAGS_100, 0x30000000}, {3, SPEED_FLAGS_200, 0x31000000}, {3, SPEED_FLAGS_400, 0x32000000},
        {3, SPEED_FLAGS_800, 0x8303},     {-1, SPEED_FLAGS_400, 0xF2000000}, {-1, SPEED_FLAGS_800, 0xBF03},
        {40, SPEED_FLAGS_400, 0x82000000}, {40, SPEED_FLAGS_800, 0xA803},   {3, 0x10, 0},
    };
    // Below the 800 flag, the channel sits in bits 28 to 31 with the speed code 0, 1 or 2 just
    // below it. At 800 the word is 0x8000 | channel << 8 | 3. Channel -1 becomes 15 or 63, the
    // largest each layout holds. Channel 40 keeps only its low four bits (8) below 800 and all of
    // itself at 800. An unknown speed flag gives 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channel << " at " << c.speed);
        EXPECT_EQ(IsoChannelSpeedWord(c.channel, c.speed), c.expected);
    }
}

} // namespace
