// Timers and DPCs on a frozen clock: a timer expires exactly at the step that reaches its due time,
// and the cancel and flush rules that let a driver free a timer and its DPC hold.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/kernel.h"

namespace {

// Times are counted in units of which 10,000 make a millisecond.
constexpr LONGLONG kMillisecond = 10'000;

LARGE_INTEGER Relative(LONGLONG units) {
    LARGE_INTEGER time;
    // Negated because KeSetTimer reads a negative due time as an interval from now; Relative(0) is
    // a due time already reached.
    time.QuadPart = -units;
    return time;
}

// Counts its runs and checks that it runs at dispatch level.
struct CountingDpc {
    KDPC dpc;
    std::atomic<int> runs{0};
    std::atomic<bool> ranBelowDispatch{false};

    CountingDpc() { KeInitializeDpc(&dpc, Routine, this); }
    static void Routine(PKDPC, PVOID context, PVOID, PVOID) {
        auto* self = static_cast<CountingDpc*>(context);
        // The run is flagged rather than asserted here, and the test checks the flag after the
        // flush.
        if (KeGetCurrentIrql() != DISPATCH_LEVEL)
            self->ranBelowDispatch = true;
        ++self->runs;
    }
};

// Holds the DPC thread in a routine until released, so that DPCs queued meanwhile stay queued.
struct BlockingDpc {
    KDPC dpc;
    KEVENT entered;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};

    BlockingDpc() {
        KeInitializeDpc(&dpc, Routine, this);
        KeInitializeEvent(&entered, NotificationEvent, FALSE);
    }
    static void Routine(PKDPC, PVOID context, PVOID, PVOID) {
        auto* self = static_cast<BlockingDpc*>(context);
        // Signalled before spinning, so WaitUntilRunning returns only once the DPC thread is held
        // in this routine.
        KeSetEvent(&self->entered, IO_NO_INCREMENT, FALSE);
        while (!self->release)
            std::this_thread::yield();
        self->finished = true;
    }
    void WaitUntilRunning() { KeWaitForSingleObject(&entered, Executive, KernelMode, FALSE, nullptr); }
};

class Timer : public ::testing::Test {
protected:
    // With the clock frozen, only Advance moves time, so expiry can be placed on an exact step;
    // TearDown lets the clock run again for later tests.
    void SetUp() override { kclock::Freeze(); }
    void TearDown() override { kclock::SetSpeed(1); }

    // Steps the clock and waits for the DPCs the step queued.
    static void Step(LONGLONG units) {
        kclock::Advance(units);
        // Advance can leave expired timers' DPCs queued; flushing waits for them, so counts
        // checked after a Step are final.
        KeFlushQueuedDpcs();
    }
};

TEST_F(Timer, ExpiresAtTheStepThatReachesItsDueTimeAndNotBefore) {
    KTIMER timer;
    KeInitializeTimer(&timer);
    CountingDpc counter;
    // FALSE because the timer was not armed before this call.
    EXPECT_FALSE(KeSetTimer(&timer, Relative(100 * kMillisecond), &counter.dpc));

    // One unit short of the due time: 999,999 units have passed, so neither the DPC nor the signal
    // may appear yet.
    Step(100 * kMillisecond - 1);
    EXPECT_EQ(counter.runs, 0);
    EXPECT_FALSE(KeReadStateTimer(&timer));
    LARGE_INTEGER poll{};
    // A zero timeout polls the timer's state without blocking.
    EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, &poll), STATUS_TIMEOUT);

    Step(1);
    EXPECT_EQ(counter.runs, 1);
    EXPECT_FALSE(counter.ranBelowDispatch);
    EXPECT_TRUE(KeReadStateTimer(&timer));
    EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, &poll), STATUS_SUCCESS);
    EXPECT_FALSE(KeCancelTimer(&timer)) << "an expired timer is no longer armed";

    // A long step after expiry shows the timer fires once; nothing re-queues the DPC.
    Step(1000 * kMillisecond);
    EXPECT_EQ(counter.runs, 1);
}

TEST_F(Timer, AWaiterWakesAtExpiryAndASynchronisationTimerReleasesOneWait) {
    // A notification timer stays signalled after the waiter wakes; a synchronisation timer is
    // cleared by the satisfied wait, so the later poll times out.
    for (TIMER_TYPE type : {NotificationTimer, SynchronizationTimer}) {
        KTIMER timer;
        KeInitializeTimerEx(&timer, type);
        KeSetTimer(&timer, Relative(5 * kMillisecond), nullptr);
        NTSTATUS waited = STATUS_PENDING;
        std::thread waiter(
            [&] { waited = KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr); });
        kclock::Advance(5 * kMillisecond);
        waiter.join();
        EXPECT_EQ(waited, STATUS_SUCCESS);
        LARGE_INTEGER poll{};
        EXPECT_EQ(KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, &poll),
                  type == NotificationTimer ? STATUS_SUCCESS : STATUS_TIMEOUT);
    }
}

TEST_F(Timer, ReArmingRestartsTheTimerAndClearsItsSignal) {
    KTIMER timer;
    KeInitializeTimer(&timer);
    CountingDpc counter;
    // No DPC is given, and the zero interval makes the timer signalled at once.
    KeSetTimer(&timer, Relative(0), nullptr);
    EXPECT_TRUE(KeReadStateTimer(&timer)) << "a due time already past expires at once";

    // FALSE despite the signal, since an expired timer is no longer armed; re-arming clears the
    // signal.
    EXPECT_FALSE(KeSetTimer(&timer, Relative(100 * kMillisecond), &counter.dpc));
    EXPECT_FALSE(KeReadStateTimer(&timer));
    // Each re-arm comes 60 ms into a 100 ms interval, so it returns TRUE and moves the due time to
    // 100 ms from then; 180 ms pass with no run.
    for (int rearm = 0; rearm < 3; ++rearm) {
        Step(60 * kMillisecond);
        EXPECT_TRUE(KeSetTimer(&timer, Relative(100 * kMillisecond), &counter.dpc));
    }
    Step(100 * kMillisecond - 1);
    EXPECT_EQ(counter.runs, 0);
    Step(1);
    EXPECT_EQ(counter.runs, 1);
}

TEST_F(Timer, ACancelledTimerNeverQueuesItsDpc) {
    KTIMER timer;
    KeInitializeTimer(&timer);
    CountingDpc counter;
    KeSetTimer(&timer, Relative(100 * kMillisecond), &counter.dpc);
    Step(50 * kMillisecond);
    // TRUE only the first time, while the timer is still armed.
    EXPECT_TRUE(KeCancelTimer(&timer));
    EXPECT_FALSE(KeCancelTimer(&timer));
    Step(200 * kMillisecond);
    EXPECT_EQ(counter.runs, 0);
    EXPECT_FALSE(KeReadStateTimer(&timer));
}

// The teardown a driver does before freeing a timer whose DPC may be running: cancel, then flush.
TEST_F(Timer, CancelAndFlushWaitForTheRunningDpc) {
    auto timer = std::make_unique<KTIMER>();
    auto blocking = std::make_unique<BlockingDpc>();
    KeInitializeTimer(timer.get());
    KeSetTimer(timer.get(), Relative(kMillisecond), &blocking->dpc);
    kclock::Advance(kMillisecond);
    // The DPC is now running on the DPC thread, so cancelling can no longer stop it.
    blocking->WaitUntilRunning();

    std::atomic<bool> flushed{false};
    bool finishedAtFlush = false;
    std::thread teardown([&] {
        KeCancelTimer(timer.get());
        // Must not return until the running DPC has finished; the flag read next records whether
        // it had.
        KeFlushQueuedDpcs();
        finishedAtFlush = blocking->finished;
        flushed = true;
    });
    // Real time, not clock time: gives the teardown thread the chance to get past the flush if it
    // did not block.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(flushed) << "the flush waits while the DPC runs";
    blocking->release = true;
    teardown.join();
    EXPECT_TRUE(finishedAtFlush);
    // Freed only after the flush returned, the order a driver needs before releasing a timer and
    // its DPC.
    timer.reset();
    blocking.reset();
}

TEST_F(Timer, DpcsRunInQueueOrderAndOnlyOnceWhileQueued) {
    BlockingDpc blocker;
    // The blocker holds the DPC thread, so the three DPCs below stay queued and their order and
    // removal can be observed.
    KeInsertQueueDpc(&blocker.dpc, nullptr, nullptr);
    blocker.WaitUntilRunning();

    std::vector<int> order;
    auto record = [](PKDPC, PVOID context, PVOID argument, PVOID) {
        static_cast<std::vector<int>*>(context)->push_back(int(reinterpret_cast<intptr_t>(argument)));
    };
    KDPC dpcs[3];
    for (KDPC& dpc : dpcs)
        KeInitializeDpc(&dpc, record, &order);
    EXPECT_TRUE(KeInsertQueueDpc(&dpcs[0], reinterpret_cast<PVOID>(1), nullptr));
    EXPECT_TRUE(KeInsertQueueDpc(&dpcs[1], reinterpret_cast<PVOID>(2), nullptr));
    EXPECT_TRUE(KeInsertQueueDpc(&dpcs[2], reinterpret_cast<PVOID>(3), nullptr));
    // The DPC already queued keeps its first argument, 1, not 9.
    EXPECT_FALSE(KeInsertQueueDpc(&dpcs[0], reinterpret_cast<PVOID>(9), nullptr)) << "already queued";
    // Removing the second DPC from the queue means it never runs, so only 1 and 3 are recorded.
    EXPECT_TRUE(KeRemoveQueueDpc(&dpcs[1]));
    EXPECT_FALSE(KeRemoveQueueDpc(&dpcs[1]));

    blocker.release = true;
    // Waits for the blocker and then for the DPCs still queued behind it.
    KeFlushQueuedDpcs();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

} // namespace
