// Bus resets through the real stack on a stepped clock: the generation refresh, one recovery per
// burst 100 ms after its last reset, what a recovery does in each pin state, a channel another
// node took meanwhile, a reset while a recovery runs or before an older work item ran, a recovery
// that failed half-way, a reset whose own allocations fail, teardown with work still pending, and
// a thousand resets in a row.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "driver_src/device/pool_tags.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/device/reset_recovery.h"
#include "platform/bus1394/isoch_resource_manager.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/system_thread.h"
#include "platform/kernel/work_item.h"
#include "tests/stream/streaming_support.h"

namespace {

using namespace streamtest;

constexpr LONGLONG kSettleUnits = 1'000'000; // the 100 ms the driver leaves the bus after a reset
constexpr LONGLONG kWithinABurst = 200'000;  // 20 ms between the resets of a burst
constexpr auto kPendingLook = std::chrono::milliseconds(50); // how long teardown is seen waiting

// Waits for what another thread finishes, with a real-time bound no loaded machine comes near.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Keeps every system worker thread busy until released, so that a work item queued meanwhile
// stays queued.
class WorkerBlock {
public:
    WorkerBlock() {
        KeInitializeEvent(&release_, NotificationEvent, FALSE);
        for (PIO_WORKITEM& item : items_) {
            item = IoAllocateWorkItem(nullptr);
            IoQueueWorkItem(item, &Hold, DelayedWorkQueue, this);
        }
        EXPECT_TRUE(WaitFor([&] { return started_ == kSystemWorkerThreads; }));
    }
    ~WorkerBlock() {
        Release();
        for (PIO_WORKITEM item : items_)
            IoFreeWorkItem(item);
    }
    void Release() {
        KeSetEvent(&release_, IO_NO_INCREMENT, FALSE);
        EXPECT_TRUE(WaitFor([&] { return finished_ == kSystemWorkerThreads; }));
    }

private:
    static void Hold(PDEVICE_OBJECT, PVOID context) {
        auto* self = static_cast<WorkerBlock*>(context);
        ++self->started_;
        KeWaitForSingleObject(&self->release_, Executive, KernelMode, FALSE, nullptr);
        ++self->finished_;
    }

    KEVENT release_;
    PIO_WORKITEM items_[kSystemWorkerThreads];
    std::atomic<int> started_{0};
    std::atomic<int> finished_{0};
};

// Keeps the DPC thread busy until released, so that a DPC queued meanwhile stays queued.
class DpcBlock {
public:
    DpcBlock() {
        KeInitializeDpc(&dpc_, &Spin, this);
        KeInsertQueueDpc(&dpc_, nullptr, nullptr);
        EXPECT_TRUE(WaitFor([&] { return started_.load(); }));
    }
    ~DpcBlock() {
        Release();
        KeFlushQueuedDpcs();
    }
    void Release() { released_ = true; }

private:
    // At dispatch level, where nothing may wait: it spins.
    static void Spin(PKDPC, PVOID context, PVOID, PVOID) {
        auto* self = static_cast<DpcBlock*>(context);
        self->started_ = true;
        while (!self->released_)
            std::this_thread::yield();
    }

    KDPC dpc_;
    std::atomic<bool> started_{false};
    std::atomic<bool> released_{false};
};

size_t ThreadObjects() {
    const auto usage = pool::OutstandingByTag();
    const auto found = usage.find(kThreadObjectTag);
    return found == usage.end() ? 0 : found->second.blocks;
}

// The channel in an ISO_CHANNEL / ISO_SPEED word, in either of its two layouts.
ULONG ChannelInRegister(ULONG word) {
    return (word & 0x8000) ? (word >> 8) & 0x3F : word >> 28;
}

class ResetRecoveryTest : public StreamingTest {
protected:
    ResetRecovery* Record() { return Device()->Recovery; }
    LONG Recoveries() { return std::atomic_ref(Record()->Recoveries).load(); }
    LONG Deferrals() { return std::atomic_ref(Record()->Deferrals).load(); }
    LONG Rundown() { return std::atomic_ref(Record()->Rundown).load(); }
    uint64_t Requests(ULONG function) { return rig->Bus().RequestCount(function); }

    // Resets the bus `count` times, `spacing` of virtual time apart.
    void ResetBus(int count = 1, LONGLONG spacing = kWithinABurst) {
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                Step(spacing);
            rig->Bus().Reset();
        }
    }
    // Lets the 100 ms after the last reset pass, then waits until the work it set off has ended.
    // The timer's DPC waits until the bus has caught up with the whole step, so that the recovery
    // meets the camera where a bus keeping real time would have it.
    void LetRecoveryRun() {
        {
            DpcBlock dpcs;
            Step(kSettleUnits);
        }
        ASSERT_TRUE(WaitFor([&] { return Rundown() == 1; })) << "the recovery never ended";
    }

    uint32_t NumberOf(const CapturedFrame& frame) {
        const KS_DATAFORMAT_VIDEOINFOHEADER& format = Stream()->StreamFormat;
        return FrameNumberOf(frame.data, FourccFromSubtype(format.DataFormat.SubFormat),
                             ULONG(format.VideoInfoHeader.bmiHeader.biWidth),
                             ULONG(format.VideoInfoHeader.bmiHeader.biHeight));
    }
    // The camera's numbers of the frames delivered so far, each read sent back. Only for the direct
    // path, which completes its frames within the step that received them. A frame a reset cut
    // short completes its read without a frame (and counts as lost).
    std::vector<uint32_t> TakeFrames() {
        std::vector<uint32_t> numbers;
        CapturedFrame frame;
        while (pin->NextFrame(&frame, std::chrono::milliseconds(0))) {
            if (frame.status == STATUS_SUCCESS)
                numbers.push_back(NumberOf(frame));
            pin->Requeue(frame.slot);
        }
        return numbers;
    }
    // Steps `frames` frame intervals; the frames they brought.
    std::vector<uint32_t> StepFrames(int frames) {
        for (int i = 0; i < frames; ++i)
            Step(Interval());
        return TakeFrames();
    }
    // The channel the camera was told to send on.
    ULONG CameraChannel() {
        return ChannelInRegister(
            rig->Camera().PeekRegister(CommandRegister(Device(), regs::ISO_CHANNEL_SPEED)));
    }
};

TEST_F(ResetRecoveryTest, EachBurstOfResetsGetsOneRecoveryThatFitsThePinsState) {
    struct Case {
        const char* what;
        std::optional<KSSTATE> state; // the pin's state at the resets; none: no pin
        int resets;
        LONG recoveries;
    } cases[] = {
        {"no pin: only the generation count changes", std::nullopt, 1, 0},
        {"a pin in STOP: resources again, reception left to RUN", KSSTATE_STOP, 1, 1},
        {"a pin in PAUSE: the same", KSSTATE_PAUSE, 1, 1},
        {"a running pin", KSSTATE_RUN, 1, 1},
        {"three resets within 50 ms while running: one recovery, with the last generation", KSSTATE_RUN, 3,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCamera("mono-fixed");
        kclock::Freeze();
        if (c.state == KSSTATE_RUN)
            RunPin("Y800 640x480");
        else if (c.state) {
            ASSERT_EQ(OpenPin(FormatFor("Y800 640x480")), STATUS_SUCCESS);
            ASSERT_EQ(pin->SetState(*c.state), STATUS_SUCCESS);
        }
        rig->Bus().ClearLog();
        ResetBus(c.resets);
        EXPECT_EQ(CurrentGeneration(Device()), rig->Bus().Generation());
        LetRecoveryRun();
        EXPECT_EQ(Recoveries(), c.recoveries);
        EXPECT_EQ(Deferrals(), 0);
        EXPECT_EQ(Requests(REQUEST_GET_GENERATION_COUNT), uint64_t(c.resets));
        EXPECT_EQ(Requests(REQUEST_ISOCH_ALLOCATE_CHANNEL), uint64_t(c.recoveries));
        EXPECT_EQ(Requests(REQUEST_ISOCH_ALLOCATE_BANDWIDTH), uint64_t(c.recoveries));
        const bool running = c.state == KSSTATE_RUN;
        EXPECT_EQ(Requests(REQUEST_ISOCH_LISTEN), running ? 1u : 0u);
        if (!c.state) {
            EXPECT_EQ(rig->Bus().Log().size(), size_t(c.resets)) << "nothing but the generation requests";
        } else if (running) {
            EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), Stream()->Receiver->BufferCount);
            TakeFrames();
            EXPECT_GE(StepFrames(2).size(), 1u) << "frames flow again";
        } else {
            EXPECT_EQ(Requests(REQUEST_ISOCH_ATTACH_BUFFERS), 0u);
            EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), 0u);
            ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
            pin->QueueReads(2, Stream()->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage);
            ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
            EXPECT_EQ(StepFrames(2).size(), 2u) << "the next RUN starts reception as usual";
        }
        if (c.state) {
            EXPECT_EQ(rig->Bus().Isoch().ChannelsInUse(), 1u);
        }
        StopCameras();
    }
}

TEST_F(ResetRecoveryTest, AConvertingPinHasOneWorkerAndEachBufferAttachedOnceAfterAReset) {
    for (const KSSTATE state : {KSSTATE_RUN, KSSTATE_PAUSE}) {
        SCOPED_TRACE(state == KSSTATE_RUN ? "reset while running" : "reset while paused, then RUN");
        StartCamera("yuv-fixed");
        kclock::Freeze();
        const size_t threadsBefore = ThreadObjects();
        RunPin("RGB3 640x480", 8); // the camera's RGB8, turned round by the conversion thread
        Step(Interval());
        const CapturedFrame first = Next();
        std::optional<uint32_t> previous = NumberOf(first);
        pin->Requeue(first.slot);
        if (state == KSSTATE_PAUSE) {
            ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        }

        ResetBus();
        LetRecoveryRun();
        EXPECT_EQ(Recoveries(), 1);
        if (state == KSSTATE_PAUSE) {
            previous.reset(); // the camera counts its frames afresh when it starts sending again
            EXPECT_EQ(ThreadObjects(), threadsBefore) << "no worker in PAUSE";
            EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), 0u);
            rig->Bus().ClearLog();
            ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
            EXPECT_EQ(Requests(REQUEST_ISOCH_ATTACH_BUFFERS), Stream()->Receiver->BufferCount);
        }
        EXPECT_EQ(ThreadObjects(), threadsBefore + 1) << "one conversion thread";
        EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), Stream()->Receiver->BufferCount);

        // Converted frames come as before, in the camera's order: the first within two intervals of
        // the restart (reception starts with the camera's next frame), then one per interval.
        Step(Interval());
        for (int k = 0; k < 4; ++k) {
            Step(Interval());
            CapturedFrame frame = Next();
            while (frame.status != STATUS_SUCCESS) { // cut short by the reset
                pin->Requeue(frame.slot);
                frame = Next();
            }
            if (previous) {
                EXPECT_GT(NumberOf(frame), *previous);
            }
            previous = NumberOf(frame);
            pin->Requeue(frame.slot);
        }
        ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
        ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
        EXPECT_EQ(ThreadObjects(), threadsBefore);
        StopCameras();
    }
}

TEST_F(ResetRecoveryTest, AChannelAnotherNodeTookMovesTheStreamAndTheCameraToANewOne) {
    struct Case {
        const char* profile;
        const char* range;
    } cases[] = {
        {"mono-fixed", "Y800 640x480"}, // S400: the 4-bit channel field, channels 0 to 15 only
        {"color-f7", "Y800 640x480"},   // S800: the 1394b layout
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        StartCamera(c.profile);
        kclock::Freeze();
        RunPin(c.range);
        const LONG old = Device()->Isoch.Channel;
        EXPECT_EQ(CameraChannel(), ULONG(old));
        EXPECT_EQ(StepFrames(1).size(), 1u);

        ResetBus();
        TakeChannel(ULONG(old)); // before the driver asks for it again
        LetRecoveryRun();
        const LONG moved = Device()->Isoch.Channel;
        EXPECT_NE(moved, old);
        EXPECT_GE(moved, 0);
        EXPECT_LT(moved, 16);
        EXPECT_EQ(CameraChannel(), ULONG(moved)) << "the camera sends on the new channel";
        EXPECT_EQ(rig->Camera().PeekRegister(CommandRegister(Device(), regs::ISO_EN)), regs::kIsoEnableOn);
        EXPECT_EQ(rig->Bus().Isoch().ResourceCount(), 1u) << "the old resource is gone";
        EXPECT_EQ(rig->Bus().Isoch().ChannelsInUse(), 2u) << "the other node's and ours";
        TakeFrames();
        EXPECT_GE(StepFrames(3).size(), 2u) << "frames flow on the new channel";
        StopCameras();
    }
}

TEST_F(ResetRecoveryTest, APinClosedBeforeItsRecoveryLeavesAChannelTheResetTookBackToItsNewOwner) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    RunPin("Y800 640x480");
    const LONG channel = Device()->Isoch.Channel;
    ResetBus();
    TakeChannel(ULONG(channel));
    rig->Bus().ClearLog();
    ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
    EXPECT_EQ(Requests(REQUEST_ISOCH_FREE_CHANNEL), 0u);
    EXPECT_EQ(rig->Bus().Isoch().ChannelsInUse(), 1u) << "the other node keeps its channel";
    EXPECT_EQ(rig->Bus().Isoch().ResourceCount(), 0u);
    LetRecoveryRun();
    EXPECT_EQ(Recoveries(), 0) << "nothing left to recover";
}

TEST_F(ResetRecoveryTest, AResetWhileARecoveryRunsGetsARecoveryOfItsOwn) {
    StartCamera("color-f7");
    kclock::Freeze();
    RunPin("Y800 640x480");
    const LONG channel = Device()->Isoch.Channel;
    rig->Bus().ClearLog();
    ResetBus();
    // The first recovery waits on the bus for its channel while the next reset comes.
    const auto channelRequests = rig->RequestsOf(0, REQUEST_ISOCH_ALLOCATE_CHANNEL);
    rig->Bus().SetCompletionMode(bus1394::CompletionMode::Held, {}, channelRequests);
    Step(kSettleUnits);
    ASSERT_TRUE(WaitFor([&] { return rig->Bus().HeldCount() == 1; }));
    ResetBus();
    Step(kSettleUnits);
    KeFlushQueuedDpcs();
    ASSERT_TRUE(WaitFor([&] { return Deferrals() == 1; })) << "the second work item found the first running";
    EXPECT_EQ(Recoveries(), 0);

    rig->Bus().SetCompletionMode(bus1394::CompletionMode::Synchronous, {}, channelRequests);
    ASSERT_TRUE(rig->Bus().ReleaseHeld());
    ASSERT_TRUE(WaitFor([&] { return Recoveries() == 1 && Rundown() == 1; }));
    LetRecoveryRun();
    EXPECT_EQ(Recoveries(), 2) << "the reset during the first recovery was not lost";
    EXPECT_EQ(Device()->Isoch.Channel, channel) << "the channel granted after that reset was freed first";
    EXPECT_EQ(rig->Bus().Isoch().ChannelsInUse(), 1u);
    EXPECT_EQ(Requests(REQUEST_ISOCH_FREE_CHANNEL), 1u);
    TakeFrames();
    EXPECT_GE(StepFrames(3).size(), 2u);
}

TEST_F(ResetRecoveryTest, AWorkItemOvertakenByANewerResetLeavesTheRecoveryToThatOne) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    RunPin("Y800 640x480");
    rig->Bus().ClearLog();
    {
        WorkerBlock workers;
        ResetBus();
        Step(kSettleUnits);
        KeFlushQueuedDpcs(); // its work item is queued behind the blocked workers
        ResetBus();
        workers.Release();
    }
    ASSERT_TRUE(WaitFor([&] { return Rundown() == 1; }));
    EXPECT_EQ(Recoveries(), 0) << "the older work item did nothing";
    EXPECT_EQ(Requests(REQUEST_ISOCH_ALLOCATE_BANDWIDTH), 0u);
    LetRecoveryRun();
    EXPECT_EQ(Recoveries(), 1);
    EXPECT_EQ(Requests(REQUEST_ISOCH_ALLOCATE_BANDWIDTH), 1u);
    TakeFrames();
    EXPECT_GE(StepFrames(3).size(), 2u);
}

// A running stream whose recovery cannot get back what the reset took stops the camera (it must
// not flood a channel the driver no longer holds), falls back to PAUSE and tells its reads why;
// the next RUN allocates what is missing.
TEST_F(ResetRecoveryTest, ARecoveryThatFailsStopsTheCameraFailsTheReadsAndTheNextRunCompletesIt) {
    struct Case {
        const char* what;
        ULONG request; // the allocation that fails
        int failures;  // the requests it takes to fail it
        bool channelTaken;
    } cases[] = {
        {"no channel (the one before, then any)", REQUEST_ISOCH_ALLOCATE_CHANNEL, 2, false},
        {"no bandwidth", REQUEST_ISOCH_ALLOCATE_BANDWIDTH, 1, false},
        {"no resource on the new channel", REQUEST_ISOCH_ALLOCATE_RESOURCES, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartCamera("color-f7");
        kclock::Freeze();
        RunPin("Y800 640x480", 6);
        EXPECT_EQ(StepFrames(1).size(), 1u);
        const auto failing = rig->RequestsOf(0, c.request);
        ResetBus();
        if (c.channelTaken)
            TakeChannel(ULONG(Device()->Isoch.Channel));
        rig->Bus().InjectStatus(STATUS_INSUFFICIENT_RESOURCES, c.failures, failing);
        LetRecoveryRun();
        EXPECT_EQ(Recoveries(), 1);
        EXPECT_EQ(rig->Camera().PeekRegister(CommandRegister(Device(), regs::ISO_EN)), 0u)
            << "the camera is silent";
        EXPECT_EQ(rig->Bus().Isoch().AttachedListCount(), 0u);
        KSSTATE state{};
        pin->GetState(&state);
        EXPECT_EQ(state, KSSTATE_PAUSE);
        // Every read completes with the reason, and so does one sent before the client acts.
        size_t failed = 0;
        CapturedFrame frame;
        while (pin->NextFrame(&frame, std::chrono::milliseconds(0))) {
            // A frame of the 100 ms before the recovery, whole or cut short by it, is no answer.
            if (frame.status != STATUS_SUCCESS && frame.status != STATUS_CANCELLED) {
                EXPECT_EQ(frame.status, STATUS_INSUFFICIENT_RESOURCES);
                if (++failed > 1)
                    continue;
            }
            pin->Requeue(frame.slot);
        }
        EXPECT_EQ(failed, 7u) << "the six reads, and one sent again";
        EXPECT_EQ(pin->Outstanding(), 0u);

        // Nothing is sent for a resource that is not there.
        const bool resourceless = Device()->Isoch.Resource == nullptr;
        EXPECT_EQ(resourceless, c.request == REQUEST_ISOCH_ALLOCATE_RESOURCES);
        rig->Bus().ClearLog();
        ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        pin->QueueReads(6, Stream()->StreamFormat.VideoInfoHeader.bmiHeader.biSizeImage);
        EXPECT_EQ(pin->Outstanding(), 6u) << "taken again once the client acted";
        rig->Bus().InjectStatus(STATUS_INSUFFICIENT_RESOURCES, c.failures, failing);
        EXPECT_EQ(pin->SetState(KSSTATE_RUN), STATUS_INSUFFICIENT_RESOURCES);
        EXPECT_EQ(Requests(REQUEST_ISOCH_ATTACH_BUFFERS), 0u);
        EXPECT_EQ(Requests(REQUEST_ISOCH_LISTEN), 0u);

        ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS) << "what was missing is there again";
        EXPECT_EQ(CameraChannel(), ULONG(Device()->Isoch.Channel));
        EXPECT_EQ(StepFrames(3).size(), 3u) << "the camera starts afresh at RUN";
        EXPECT_EQ(rig->Bus().Isoch().ResourceCount(), 1u);
        StopCameras();
    }
}

// Without memory a reset is lost where its allocation failed: in the reset routine (the generation
// request or its IRP) the generation stays as it was; in the timer's DPC (the work item or its
// context) the stream gets no recovery. Nothing is leaked, no reference is kept, the stream stays
// open, and the next reset recovers it in full.
TEST_F(ResetRecoveryTest, AResetWhoseOwnAllocationFailsIsLostCleanlyAndTheNextOneRecovers) {
    struct Case {
        const char* what;
        ULONG tag; // its first allocation after the reset fails
        bool generationRefreshed;
    } cases[] = {
        {"the generation request's IRP", PoolTag("Irp "), false},
        {"the generation request", kTagResetRequest, false},
        {"the recovery's work item", kWorkItemTag, true},
        {"the work item's context", kTagRecoveryWork, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t blocks = kit::DriverPoolBlocks();
        const auto irps = iomgr::ReadStats();
        StartCamera("mono-fixed");
        kclock::Freeze();
        RunPin("Y800 640x480", 6);
        EXPECT_EQ(StepFrames(1).size(), 1u);
        const ULONG generation = CurrentGeneration(Device());
        rig->Bus().ClearLog();
        pool::FailNthAllocationWithTag(c.tag, 1);
        ResetBus();
        LetRecoveryRun(); // the reference a failed DPC took is given back
        pool::ClearAllocationFaults();
        EXPECT_EQ(CurrentGeneration(Device()), c.generationRefreshed ? rig->Bus().Generation() : generation);
        EXPECT_EQ(Recoveries(), 0);
        EXPECT_EQ(Requests(REQUEST_ISOCH_ALLOCATE_CHANNEL), 0u);
        EXPECT_EQ(pool::Outstanding(kWorkItemTag).blocks, 0u);
        EXPECT_EQ(pool::Outstanding(kTagRecoveryWork).blocks, 0u);
        EXPECT_EQ(pool::Outstanding(kTagResetRequest).blocks, 0u);

        ResetBus();
        LetRecoveryRun();
        EXPECT_EQ(Recoveries(), 1);
        EXPECT_EQ(CurrentGeneration(Device()), rig->Bus().Generation());
        EXPECT_EQ(rig->Bus().Isoch().ChannelsInUse(), 1u);
        TakeFrames();
        EXPECT_GE(StepFrames(3).size(), 2u) << "frames flow again";
        ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
        ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
        StopCameras();
        EXPECT_EQ(kit::DriverPoolBlocks(), blocks);
        const auto after = iomgr::ReadStats();
        EXPECT_EQ(after.irpsAllocated - irps.irpsAllocated, after.irpsFreed - irps.irpsFreed);
    }
}

TEST_F(ResetRecoveryTest, ShutdownAndSurpriseRemovalWaitForEveryPieceOfResetWorkAndFreeAll) {
    enum class Pending { Timer, GenerationRequest, Dpc, WorkItem };
    struct Case {
        const char* what;
        Pending pending;
        bool removed; // the camera unplugged and surprise-removed first
    } cases[] = {
        {"an armed timer", Pending::Timer, false},
        {"a generation request in flight", Pending::GenerationRequest, false},
        {"a queued DPC", Pending::Dpc, false},
        {"a queued work item", Pending::WorkItem, false},
        {"an armed timer, removed", Pending::Timer, true},
        {"a generation request in flight, removed", Pending::GenerationRequest, true},
        {"a queued DPC, removed", Pending::Dpc, true},
        {"a queued work item, removed", Pending::WorkItem, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t blocks = kit::DriverPoolBlocks();
        StartCamera("mono-fixed");
        kclock::Freeze();
        RunPin("Y800 640x480");
        const auto generationRequests = rig->RequestsOf(0, REQUEST_GET_GENERATION_COUNT);
        std::optional<DpcBlock> dpcs;
        std::optional<WorkerBlock> workers;
        // Everything but the generation request needs the pin open at the reset. A request in flight
        // leaves the driver's generation behind, so it is sent once the pin's own requests are done
        // (or once the camera is gone, when they are refused without reaching the bus).
        auto arrange = [&] {
            if (c.pending == Pending::GenerationRequest)
                rig->Bus().SetCompletionMode(bus1394::CompletionMode::Held, {}, generationRequests);
            ResetBus();
        };
        const bool arrangeAfterClose = c.pending == Pending::GenerationRequest && !c.removed;
        if (!arrangeAfterClose)
            arrange();
        if (c.removed) {
            rig->Bus().Unplug(0);
            ASSERT_EQ(rig->Send(SRB_SURPRISE_REMOVAL)->Srb().Status, STATUS_SUCCESS);
        }
        ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
        if (arrangeAfterClose)
            arrange();
        if (c.pending == Pending::Dpc) {
            dpcs.emplace();
            Step(kSettleUnits); // the timer's DPC queues behind the blocked one
        } else if (c.pending == Pending::WorkItem) {
            workers.emplace();
            Step(kSettleUnits);
            KeFlushQueuedDpcs(); // the work item is queued behind the blocked workers
        }

        std::atomic<bool> down{false};
        std::thread shutdown([&] {
            rig->Stop();
            down = true;
        });
        if (c.pending != Pending::Timer) {
            std::this_thread::sleep_for(kPendingLook);
            EXPECT_FALSE(down) << "teardown waits for it";
        }
        if (dpcs)
            dpcs->Release();
        if (workers)
            workers->Release();
        while (!down)
            if (!rig->Bus().ReleaseHeld())
                std::this_thread::yield();
        shutdown.join();
        dpcs.reset();
        workers.reset();
        EXPECT_EQ(rig->Bus().PendingCount(), 0u);
        pin.reset();
        StopCameras();
        EXPECT_EQ(kit::DriverPoolBlocks(), blocks) << "the record, its requests and work items are freed";
    }
}

// A bus that never answers the reset's generation request holds removal up for a bus request's
// time-out only: the request is then cancelled and the device goes with the generation it had.
TEST_F(ResetRecoveryTest, AGenerationRequestTheBusNeverAnswersIsCancelledAtRemoval) {
    const size_t blocks = kit::DriverPoolBlocks();
    StartCamera("mono-fixed");
    kclock::Freeze();
    rig->Bus().SetCompletionMode(bus1394::CompletionMode::Never, {},
                                 rig->RequestsOf(0, REQUEST_GET_GENERATION_COUNT));
    ResetBus();
    ResetBus();
    EXPECT_EQ(rig->Bus().PendingCount(), 2u);
    std::atomic<bool> down{false};
    std::thread shutdown([&] {
        rig->Stop();
        down = true;
    });
    std::this_thread::sleep_for(kPendingLook);
    EXPECT_FALSE(down) << "teardown gives the bus its time";
    // Virtual time moves on in request-sized steps until teardown has waited long enough.
    EXPECT_TRUE(WaitFor([&] {
        if (!down)
            Step(2'000'000);
        return down.load();
    }));
    shutdown.join();
    EXPECT_EQ(rig->Bus().PendingCount(), 0u) << "both requests cancelled";
    StopCameras();
    EXPECT_EQ(kit::DriverPoolBlocks(), blocks) << "the requests and their IRPs are freed";
}

TEST_F(ResetRecoveryTest, AThousandResetsWhileRunningCostOnlyTheFramesAroundThem) {
    StartCamera("mono-fixed");
    kclock::Freeze();
    const size_t blocks = kit::DriverPoolBlocks();
    const auto irps = iomgr::ReadStats();
    RunPin("Y800 640x480", 8);
    rig->Bus().ClearLog();
    std::vector<uint32_t> frames = StepFrames(2);
    ASSERT_EQ(frames.size(), 2u);
    uint32_t last = frames.back();
    int resets = 0;
    LONG bursts = 0;
    uint64_t lost = 0;
    while (resets < 1000) {
        const int burst = bursts % 2 == 0 ? 1 : 3; // single resets and bursts within 50 ms, in turn
        ResetBus(burst);
        LetRecoveryRun();
        resets += burst;
        ++bursts;
        frames = TakeFrames(); // those that came during the burst and the 100 ms after it
        const std::vector<uint32_t> after = StepFrames(3);
        ASSERT_FALSE(after.empty()) << "no frame after recovery " << bursts;
        frames.insert(frames.end(), after.begin(), after.end());
        uint32_t lostInBurst = 0;
        for (uint32_t number : frames) {
            ASSERT_GT(number, last) << "frames in the camera's order";
            lostInBurst += number - last - 1;
            last = number;
        }
        // Each reset's silent cycles may cut one frame short, and the recovery loses the one it
        // interrupts; nothing else is lost.
        ASSERT_LE(lostInBurst, uint32_t(burst + 1)) << "burst " << bursts;
        lost += lostInBurst;
    }
    EXPECT_EQ(Recoveries(), bursts);
    EXPECT_EQ(Deferrals(), 0);
    EXPECT_EQ(Requests(REQUEST_ISOCH_ALLOCATE_BANDWIDTH), uint64_t(bursts));
    EXPECT_LE(lost, uint64_t(resets + 2 * bursts));
    EXPECT_EQ(Stream()->Stats.SrbDrops.load(), 0u);

    ASSERT_EQ(pin->SetState(KSSTATE_STOP), STATUS_SUCCESS);
    ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
    EXPECT_EQ(kit::DriverPoolBlocks(), blocks);
    const auto after = iomgr::ReadStats();
    EXPECT_EQ(after.irpsAllocated - irps.irpsAllocated, after.irpsFreed - irps.irpsFreed);
    EXPECT_EQ(rig->Bus().Isoch().ChannelsInUse(), 0u);
    EXPECT_EQ(rig->Bus().Isoch().BandwidthUnitsAvailable(), bus1394::kBandwidthUnitsPerCycle);
    EXPECT_EQ(rig->Bus().Isoch().ResourceCount(), 0u);
}

} // namespace
