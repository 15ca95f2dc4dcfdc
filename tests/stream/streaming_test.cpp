// Streaming end to end through the stream class: every built-in camera's formats delivered frame
// by frame on a stepped clock, the pin's states and what they keep or reset, the read queue's
// refusals, cancellation and flushing, the open refused while the camera sends, and the allocator
// framing.
#include "tests/stream/streaming_support.h"

#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "platform/kernel/pool.h"
#include "sim/builtin_profiles.h"

#include <nlohmann/json.hpp>

namespace {

using namespace streamtest;

class Streaming : public StreamingTest {};

// Each case starts its own camera on SetUp's fast clock, so start-up settles quickly, and ends
// with StopCameras. The next case then gets a new rig and pin. A failed ASSERT ends the whole
// test, and TearDown still removes whatever is left.
TEST_F(Streaming, EveryCameraDeliversEveryFrameInOrderWithItsTimeAndNumber) {
    struct Case {
        const char* profile;
        const char* range;
    } cases[] = {
        {"mono-fixed", "Y800 640x480"}, {"yuv-fixed", "UYVY 640x480"},
        {"yuv-fixed", "RGB3 640x480"}, // the camera's RGB8, turned round by the conversion thread
        {"color-f7", "RGB3 1280x960"}, // demosaiced
        {"color-f7", "RGB4 1280x960"},  {"color-f7", "Y800 96x96..1280x960/8x8"},
        {"color-f7", "Y800 640x480"},   {"bin-f7", "Y16  1600x1200"},
        {"bin-f7", "Y800 800x600"}, // binned by 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + c.range);
        StartCamera(c.profile);
        // Freezing after start-up means frames arrive only when Step moves virtual time on, so
        // each Step below yields exactly one frame.
        kclock::Freeze();
        RunPin(c.range);
        // The values come from the format the driver keeps for the open pin, not from the bytes
        // the intersection returned, so a frame is checked against what the driver actually
        // streams.
        const KS_DATAFORMAT_VIDEOINFOHEADER& format = Stream()->StreamFormat;
        const LONGLONG interval = format.VideoInfoHeader.AvgTimePerFrame;
        const ULONG width = ULONG(format.VideoInfoHeader.bmiHeader.biWidth);
        const ULONG height = ULONG(format.VideoInfoHeader.bmiHeader.biHeight);
        const ULONG code = FourccFromSubtype(format.DataFormat.SubFormat);

        // The count is taken only after the first frame and its requeue, so one-time costs of the
        // first delivery are excluded. The check after the loop then demands no pool allocation
        // for frames 2 to 8.
        size_t allocationsAfterFirstFrame = 0;
        uint32_t firstNumber = 0;
        LONGLONG previousTime = -1;
        for (int k = 1; k <= 8; ++k) {
            Step(interval);
            const CapturedFrame frame = Next();
            ASSERT_EQ(frame.status, STATUS_SUCCESS);
            EXPECT_EQ(frame.header.DataUsed, format.VideoInfoHeader.bmiHeader.biSizeImage);
            EXPECT_EQ(frame.header.OptionsFlags, 0x111u);
            EXPECT_EQ(frame.header.Duration, interval);
            // previousTime starts at -1, so the first frame only needs a time of zero or more;
            // after that, presentation times must rise strictly.
            EXPECT_GT(frame.header.PresentationTime.Time, previousTime);
            previousTime = frame.header.PresentationTime.Time;
            EXPECT_EQ(frame.info.PictureNumber, k);
            EXPECT_EQ(frame.info.DropCount, 0);
            // The number is the one the camera drew into the pixels, so it is read from the
            // delivered frame after any conversion or demosaicing. The first frame fixes the base:
            // if frame 1 reads 5, frame 3 must read 7, which shows no frame was skipped or
            // repeated.
            const uint32_t number = FrameNumberOf(frame.data, code, width, height);
            if (k == 1)
                firstNumber = number;
            EXPECT_EQ(number, firstNumber + uint32_t(k - 1)) << "frame " << k;
            // Requeueing each buffer keeps RunPin's four reads waiting, so no frame finds the
            // queue empty and DropCount stays 0.
            pin->Requeue(frame.slot);
            if (k == 1)
                allocationsAfterFirstFrame = pool::AllocationCount();
        }
        EXPECT_EQ(pool::AllocationCount(), allocationsAfterFirstFrame) << "nothing allocated per frame";
        EXPECT_EQ(Stream()->Stats.Delivered.load(), 8u);
        EXPECT_EQ(Stream()->Stats.DropCount.load(), 0u);
        EXPECT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
        EXPECT_EQ(pin->Close(), STATUS_SUCCESS);
        // After STOP and close, the bus must have given back both the channel and every
        // isochronous resource the pin took.
        EXPECT_EQ(rig->Bus().Isoch().ChannelsInUse(), 0u);
        EXPECT_EQ(rig->Bus().Isoch().ResourceCount(), 0u);
        StopCameras();
    }
}

TEST_F(Streaming, PauseKeepsTheCountersAndReadsWhileStopThenPauseStartsAfresh) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    // Only two reads are queued, so the queue can be run dry on purpose a few steps later.
    RunPin("Y800 640x480", 2);
    const LONGLONG interval = Stream()->StreamFormat.VideoInfoHeader.AvgTimePerFrame;
    Step(interval);
    Step(interval);
    // Both completed frames are requeued, which leaves two reads waiting again.
    pin->Requeue(Next().slot);
    pin->Requeue(Next().slot);
    Step(interval);
    // The next frame is taken; the one after finds one request left, the third none.
    Step(interval);
    Step(interval);
    // One frame, the third of the three steps just made, found no read; that is counted once in
    // SrbDrops.
    EXPECT_EQ(Stream()->Stats.SrbDrops.load(), 1u);

    ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    KSSTATE state{};
    // In PAUSE the pin answers with STATUS_NO_DATA_DETECTED and still fills in the state.
    EXPECT_EQ(pin->GetState(&state), STATUS_NO_DATA_DETECTED);
    EXPECT_EQ(state, KSSTATE_PAUSE);
    EXPECT_EQ(rig->Camera().Transmitting(), false);
    // The camera has stopped sending, so three more intervals produce nothing new. The two Next
    // calls collect the frames completed by the first two of the three steps above, which were
    // never requeued, so Delivered reaches 2 + 2 = 4.
    Step(interval * 3);
    Next();
    Next();
    EXPECT_FALSE(pin->NextFrame(nullptr, std::chrono::milliseconds(0))) << "nothing more in PAUSE";
    EXPECT_EQ(Stream()->Stats.Delivered.load(), 4u) << "PAUSE from RUN keeps counting";
    EXPECT_EQ(Stream()->Stats.DropCount.load(), 1u);

    ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    // Going from STOP back to PAUSE clears all three counters and sets TimeBase to one frame
    // interval again.
    EXPECT_EQ(Stream()->Stats.Delivered.load(), 0u) << "STOP then PAUSE starts afresh";
    EXPECT_EQ(Stream()->Stats.DropCount.load(), 0u);
    EXPECT_EQ(Stream()->Stats.SrbDrops.load(), 0u);
    EXPECT_EQ(Stream()->TimeBase, interval);
}

// Every road back to RUN: through ACQUIRE, and through a power-down during which the client
// changed the state. Each RUN that follows a stop starts reception once; one that finds it still
// live resumes it; and the pin never claims a state its camera is not in.
TEST_F(Streaming, EveryRoadBackToRunStartsReceptionExactlyOnce) {
    enum Move { kRun, kAcquire, kPause, kPowerDown, kPowerUp };
    const struct Case {
        const char* what;
        std::vector<Move> moves;
        KSSTATE final;
        // This is the number of REQUEST_ISOCH_LISTEN requests the bus logs after the pin is
        // paused. The log is cleared just before the moves, so only the moves are counted.
        uint64_t starts; // listen requests: reception started
    } cases[] = {
        {"RUN, ACQUIRE, PAUSE, RUN resumes", {kRun, kAcquire, kPause, kRun}, KSSTATE_RUN, 1},
        {"RUN, power down, PAUSE, power up: RUN again", {kRun, kPowerDown, kPause, kPowerUp}, KSSTATE_RUN, 2},
        {"PAUSE, power down, RUN, power up: PAUSE again",
         {kPause, kPowerDown, kRun, kPowerUp},
         KSSTATE_PAUSE,
         1},
        {"... and a RUN after it transmits", {kPause, kPowerDown, kRun, kPowerUp, kRun}, KSSTATE_RUN, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCamera("mono-fixed");
        kclock::Freeze();
        ASSERT_NO_FATAL_FAILURE(PausePin("Y800 640x480", 2));
        rig->Bus().ClearLog();
        // The power request is sent straight to the device, outside the pin. Its status is read
        // once Send has returned.
        auto power = [&](DEVICE_POWER_STATE state) {
            auto request = rig->Host().NewRequest(rig->Device(), SRB_CHANGE_POWER_STATE);
            request->AttachIrp(IRP_MJ_POWER, IRP_MN_SET_POWER);
            request->Srb().CommandData.DeviceState = state;
            rig->Host().Send(*request);
            return request->Srb().Status;
        };
        for (Move move : c.moves) {
            switch (move) {
            case kRun:
                ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
                break;
            case kAcquire:
                ASSERT_EQ(pin->SetState(KSSTATE_ACQUIRE), STATUS_SUCCESS);
                break;
            case kPause:
                ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
                break;
            case kPowerDown:
                ASSERT_EQ(power(PowerDeviceD3), STATUS_SUCCESS);
                break;
            case kPowerUp:
                ASSERT_EQ(power(PowerDeviceD0), STATUS_SUCCESS);
                break;
            }
        }
        KSSTATE state{};
        pin->GetState(&state);
        EXPECT_EQ(state, c.final);
        EXPECT_EQ(rig->Bus().RequestCount(REQUEST_ISOCH_LISTEN), c.starts);
        const bool running = c.final == KSSTATE_RUN;
        EXPECT_EQ(rig->Camera().Transmitting(), running);
        // The receiver's buffers are attached to the bus only while the camera is running, so the
        // count must be all of them in RUN and zero otherwise.
        EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), running ? Stream()->Receiver->BufferCount : 0u);
        if (running) {
            // One more interval must bring a good frame, which proves reception really resumed and
            // not just the reported state.
            Step(Interval());
            EXPECT_EQ(Next().status, STATUS_SUCCESS) << "frames come";
        }
        StopCameras();
    }
}

TEST_F(Streaming, ReadsAreRefusedOutsidePauseAndRunAndFlushedAtStopAndClose) {
    StartCamera("mono-fixed");
    ASSERT_EQ(OpenPin(FormatFor("Y800 640x480")), STATUS_SUCCESS);
    const ULONG bytes = Stream()->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage;
    // The pin is still in STOP and the clock is running. The read is completed at once with
    // STATUS_UNSUCCESSFUL, and the same happens in ACQUIRE below.
    pin->QueueReads(1, bytes);
    CapturedFrame frame;
    ASSERT_TRUE(pin->NextFrame(&frame, std::chrono::seconds(5)));
    EXPECT_EQ(frame.status, STATUS_UNSUCCESSFUL) << "STOP";
    ASSERT_EQ(pin->SetState(KSSTATE_ACQUIRE), STATUS_SUCCESS);
    pin->Requeue(frame.slot);
    ASSERT_TRUE(pin->NextFrame(&frame, std::chrono::seconds(5)));
    EXPECT_EQ(frame.status, STATUS_UNSUCCESSFUL) << "ACQUIRE";
    EXPECT_EQ(frame.header.DataUsed, 0u);

    ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    // The next allocation tagged ZcQn fails, which the message below treats as the read's queue
    // node. The read must therefore complete at once and never enter the queue.
    pool::FailNthAllocationWithTag(PoolTag("ZcQn"), 1);
    pin->Requeue(frame.slot);
    ASSERT_TRUE(pin->NextFrame(&frame, std::chrono::seconds(5)));
    // Faults are cleared as soon as the refused read is back, so the reads queued next allocate
    // normally.
    pool::ClearAllocationFaults();
    EXPECT_EQ(frame.status, STATUS_INSUFFICIENT_RESOURCES) << "no queue node: refused, never queued";
    EXPECT_EQ(frame.header.DataUsed, 0u);
    pin->Requeue(frame.slot);
    pin->QueueReads(2, bytes);
    // The outstanding reads are the requeued slot plus the two new ones, so 1 + 2 = 3.
    EXPECT_EQ(pin->Outstanding(), 3u) << "queued in PAUSE";
    ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    EXPECT_EQ(pin->Outstanding(), 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pin->NextFrame(&frame, std::chrono::seconds(5)));
        EXPECT_EQ(frame.status, STATUS_CANCELLED) << "flushed at STOP";
    }

    ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
    // Slots 0 and 1 are put back in PAUSE, so Close has queued reads to flush; none may remain
    // afterwards.
    pin->Requeue(0);
    pin->Requeue(1);
    EXPECT_EQ(pin->Close(), STATUS_SUCCESS);
    EXPECT_EQ(pin->Outstanding(), 0u) << "flushed at close";
}

TEST_F(Streaming, ACancelledReadCompletesOnceAndATakenOneCompletesWithItsFrame) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    RunPin("Y800 640x480", 2);
    // The first request is taken for a frame; cancelling it afterwards changes nothing.
    Step(Stream()->StreamFormat.VideoInfoHeader.AvgTimePerFrame);
    pin->CancelReads();
    CapturedFrame first = Next();
    CapturedFrame second = Next();
    EXPECT_EQ(first.status, STATUS_SUCCESS);
    EXPECT_EQ(second.status, STATUS_CANCELLED);
    EXPECT_EQ(second.header.DataUsed, 0u);
    EXPECT_EQ(pin->Outstanding(), 0u);
    // A zero wait finds no third completion, so neither read was completed twice.
    EXPECT_FALSE(pin->NextFrame(&first, std::chrono::milliseconds(0))) << "each completed once";
}

TEST_F(Streaming, TheOpenIsRefusedWhileTheCameraSendsAndAsksForTheChannelUsedBefore) {
    StartCamera("mono-fixed");
    const Bytes format = FormatFor("Y800 640x480");
    DeviceExtension* device = Device();
    // Setting ISO_EN by hand makes the camera send before any pin exists. The open must then be
    // refused without asking the bus for a channel.
    ASSERT_EQ(WriteRegister(device, CommandRegister(device, regs::ISO_EN), regs::kIsoEnableOn),
              STATUS_SUCCESS);
    rig->Bus().ClearLog();
    EXPECT_EQ(OpenPin(format), STATUS_UNSUCCESSFUL);
    EXPECT_TRUE(kit::RequestsOf(rig->Bus(), REQUEST_ISOCH_ALLOCATE_CHANNEL).empty()) << "nothing allocated";
    ASSERT_EQ(WriteRegister(device, CommandRegister(device, regs::ISO_EN), regs::kIsoEnableOff),
              STATUS_SUCCESS);

    ASSERT_EQ(OpenPin(format), STATUS_SUCCESS);
    // The channel of the first open is remembered. Close sets Isoch.Channel to -1, and the reopen
    // must allocate again yet end on the same channel.
    const LONG channel = device->Isoch.Channel;
    ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
    EXPECT_EQ(device->Isoch.Channel, -1);
    rig->Bus().ClearLog();
    ASSERT_EQ(OpenPin(format), STATUS_SUCCESS);
    const auto requests = kit::RequestsOf(rig->Bus(), REQUEST_ISOCH_ALLOCATE_CHANNEL);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(device->Isoch.Channel, channel);
}

// A camera that sends from power-up (set so by its maker, or left sending by another host), on a
// paced and on an unpaced bus that nobody listens on: start-up reaches it and resets it, and the
// pin refuses to open a camera that is already sending (another node may be receiving it).
TEST_F(Streaming, ACameraSendingFromPowerUpStartsAndItsPinIsRefused) {
    for (const bus1394::Pacing pacing : {bus1394::Pacing::Paced, bus1394::Pacing::Unpaced}) {
        SCOPED_TRACE(pacing == bus1394::Pacing::Paced ? "paced" : "unpaced");
        nlohmann::json json = nlohmann::json::parse(sim::FindBuiltinProfile("mono-fixed"));
        // The profile sets ISO_EN in the register block, so the built-in mono camera sends from
        // power-up.
        json["registers"] = {{"ISO_EN", "0x80000000"}};
        std::vector<sim::CameraProfile> profiles;
        profiles.push_back(sim::ParseProfile(json.dump(), "sending-mono-fixed"));
        // Real time: the camera renders every frame it sends from power-up, and a fast clock would
        // ask for more frames than a sanitizer build renders.
        kclock::SetSpeed(1);
        rig = std::make_unique<kit::CameraRig>(std::move(profiles));
        rig->Bus().Isoch().SetPacing(pacing);
        ASSERT_EQ(rig->Start(), STATUS_SUCCESS);
        // The freeze comes only after start-up has finished in real time. Until StopCameras
        // restores speed 200, no more cycles pass while the open is tried.
        kclock::Freeze();
        EXPECT_TRUE(rig->Camera().Transmitting()) << "sending again after the start-up's reset";
        EXPECT_EQ(OpenPin(FormatFor("Y800 640x480")), STATUS_UNSUCCESSFUL);
        StopCameras();
    }
}

TEST_F(Streaming, AllocatorFramingAsksForFourFramesOfTheImage) {
    StartCamera("mono-fixed");
    ASSERT_EQ(OpenPin(FormatFor("Y800 640x480")), STATUS_SUCCESS);
    KSALLOCATOR_FRAMING framing{};
    ULONG returned = 0;
    ASSERT_EQ(pin->GetProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, &framing,
                               sizeof(framing), &returned),
              STATUS_SUCCESS);
    // 24 bytes is the size of KSALLOCATOR_FRAMING: six 4-byte fields.
    EXPECT_EQ(returned, 24u);
    EXPECT_EQ(framing.RequirementsFlags, 0x80000002u);
    EXPECT_EQ(framing.PoolType, 0u);
    EXPECT_EQ(framing.Frames, 4u);
    // 307200 = 640 × 480 at one byte per Y800 pixel, which is the image size of the open format.
    EXPECT_EQ(framing.FrameSize, 307200u);
    // 3 is FILE_LONG_ALIGNMENT, meaning 4-byte alignment.
    EXPECT_EQ(framing.FileAlignment, 3u);
    // Only the allocator-framing property of the connection set is answered; property 1 is not
    // implemented, and an 8-byte buffer is too small.
    EXPECT_EQ(pin->GetProperty(KSPROPSETID_Connection, 1, &framing, sizeof(framing), &returned),
              STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(pin->GetProperty(KSPROPSETID_Connection, KSPROPERTY_CONNECTION_ALLOCATORFRAMING, &framing, 8,
                               &returned),
              STATUS_BUFFER_TOO_SMALL);
}

} // namespace
