// The bus request layer against the bus stand-in: completion modes, cancellation, retries,
// generation refresh and block transfers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "driver_src/device/bus_requests.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/device/reset_recovery.h"
#include "tests/kit/camera_rig.h"

namespace {

using bus1394::CompletionMode;

constexpr ULONG kCommandBase = 0xF0F00000;

class BusRequests : public ::testing::Test {
protected:
    void SetUp() override {
        kclock::SetSpeed(50); // time-outs of hundreds of milliseconds pass in a few real ones
        rig.PrepareAsStartupWould();
        rig.Bus().ClearLog();
    }
    void TearDown() override { kclock::SetSpeed(1); }

    IRB GenerationQuery() {
        IRB irb{};
        irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
        return irb;
    }

    kit::CameraRig rig;
    DeviceExtension* device = rig.Extension();
};

TEST_F(BusRequests, SynchronousBusAnswersWithoutWaiting) {
    kclock::SetSpeed(1); // a real-time bound: far below the 200 ms a wait would take
    IRB irb = GenerationQuery();
    auto before = iomgr::ReadStats();
    LONGLONG start = kclock::Now();
    EXPECT_EQ(SubmitIrb(device->BusDeviceObject, &irb, 200), STATUS_SUCCESS);
    EXPECT_EQ(irb.u.GetGenerationCount.GenerationCount, rig.Bus().Generation());
    EXPECT_LT(kclock::Now() - start, 100 * 10'000);

    rig.Bus().InjectStatus(STATUS_INVALID_ADDRESS);
    EXPECT_EQ(SubmitIrb(device->BusDeviceObject, &irb, 200), STATUS_INVALID_ADDRESS);
    auto after = iomgr::ReadStats();
    EXPECT_EQ(after.irpsAllocated - before.irpsAllocated, 2u);
    EXPECT_EQ(after.irpsFreed - before.irpsFreed, 2u);
}

TEST_F(BusRequests, AsynchronousCompletionIsWaitedFor) {
    rig.Bus().SetCompletionMode(CompletionMode::Asynchronous);
    IRB irb = GenerationQuery();
    EXPECT_EQ(SubmitIrb(device->BusDeviceObject, &irb, 200), STATUS_SUCCESS);
    EXPECT_EQ(irb.u.GetGenerationCount.GenerationCount, rig.Bus().Generation());
}

TEST_F(BusRequests, NeverCompletingRequestTimesOutOnlyAfterItsCancelCompleted) {
    rig.Bus().SetCompletionMode(CompletionMode::Never);
    IRB irb = GenerationQuery();
    auto before = iomgr::ReadStats();
    LONGLONG start = kclock::Now();
    EXPECT_EQ(SubmitIrb(device->BusDeviceObject, &irb, 200), STATUS_TIMEOUT);
    EXPECT_GE(kclock::Now() - start, 200 * 10'000);
    // The bus gave the request back before SubmitIrb returned, and completed it exactly once.
    EXPECT_EQ(rig.Bus().PendingCount(), 0u);
    auto after = iomgr::ReadStats();
    EXPECT_EQ(after.completionRoutineCalls - before.completionRoutineCalls, 1u);
    EXPECT_EQ(after.finalCompletions - before.finalCompletions, 1u);
    EXPECT_EQ(after.irpsFreed - before.irpsFreed, 1u);
}

// The time-out and cancel protocol, branch by branch. Each request must come back exactly once,
// with its own result when the bus carried it out, and only after the bus has let go of it.
class CancelProtocol : public BusRequests {
protected:
    // Counts since construction: completion routine calls, final completions, IRPs freed.
    struct Counts {
        size_t routines, completions, freed;
    };
    Counts Since(const iomgr::Stats& before) const {
        auto after = iomgr::ReadStats();
        return {after.completionRoutineCalls - before.completionRoutineCalls,
                after.finalCompletions - before.finalCompletions, after.irpsFreed - before.irpsFreed};
    }
    void ExpectCompletedOnce(const iomgr::Stats& before) {
        Counts counts = Since(before);
        EXPECT_EQ(counts.routines, 1u);
        EXPECT_EQ(counts.completions, 1u);
        EXPECT_EQ(counts.freed, 1u);
        EXPECT_EQ(rig.Bus().PendingCount(), 0u);
    }
    void TearDown() override {
        ksync::OnWaitTimedOut({});
        BusRequests::TearDown();
    }
};

TEST_F(CancelProtocol, CompletionBetweenTheTimeOutAndTheCancelWinsAndKeepsItsResult) {
    // The request completes at the one instant after the waiter's time-out and before it starts to
    // cancel: the waiter must not cancel a finished request, and must report its result.
    rig.Bus().SetCompletionMode(CompletionMode::Held);
    const std::thread::id waiter = std::this_thread::get_id();
    ksync::OnWaitTimedOut([&](PVOID) {
        if (std::this_thread::get_id() == waiter)
            rig.Bus().ReleaseHeld();
    });
    IRB irb = GenerationQuery();
    auto before = iomgr::ReadStats();
    EXPECT_EQ(SubmitIrb(device->BusDeviceObject, &irb, 200), STATUS_SUCCESS);
    EXPECT_EQ(irb.u.GetGenerationCount.GenerationCount, rig.Bus().Generation());
    EXPECT_EQ(rig.Bus().CancelCount(), 0u) << "nothing to cancel";
    ExpectCompletedOnce(before);
}

TEST_F(CancelProtocol, CancelThatCompletesTheRequestGivesTimeOut) {
    // The bus completes the request as cancelled inside IoCancelIrp: the completion routine finds
    // the waiter cancelling and leaves the request to it.
    rig.Bus().SetCompletionMode(CompletionMode::Held);
    IRB irb = GenerationQuery();
    auto before = iomgr::ReadStats();
    EXPECT_EQ(SubmitIrb(device->BusDeviceObject, &irb, 200), STATUS_TIMEOUT);
    EXPECT_EQ(rig.Bus().CancelCount(), 1u);
    EXPECT_FALSE(rig.Bus().ReleaseHeld()) << "the cancel took it";
    ExpectCompletedOnce(before);
}

TEST_F(CancelProtocol, IgnoredCancelWaitsForTheRequestAndKeepsItsResult) {
    // A bus that does not honour the cancel: the waiter waits, without a bound, for the request to
    // complete in its own time, and a request carried out is reported as such.
    kclock::Freeze();
    rig.Bus().SetCompletionMode(CompletionMode::IgnoresCancel, std::chrono::milliseconds(500));
    IRB irb = GenerationQuery();
    auto before = iomgr::ReadStats();
    NTSTATUS status = STATUS_PENDING;
    std::thread waiter([&] { status = SubmitIrb(device->BusDeviceObject, &irb, 200); });
    while (rig.Bus().PendingCount() == 0 || ksync::BoundedWaitCount() == 0)
        std::this_thread::yield(); // the request is the bus's and the waiter counts down its time-out
    kclock::Advance(200 * 10'000); // the time-out: the waiter cancels, the bus ignores it
    while (rig.Bus().CancelCount() == 0)
        std::this_thread::yield();
    EXPECT_EQ(rig.Bus().PendingCount(), 1u) << "still the bus's";
    kclock::Advance(300 * 10'000); // now the bus completes it
    waiter.join();
    EXPECT_EQ(status, STATUS_SUCCESS);
    EXPECT_EQ(irb.u.GetGenerationCount.GenerationCount, rig.Bus().Generation());
    ExpectCompletedOnce(before);
}

TEST_F(CancelProtocol, HeldRequestsCompleteOneByOneInOrder) {
    rig.Bus().SetCompletionMode(CompletionMode::Held);
    IRB first = GenerationQuery(), second = GenerationQuery();
    NTSTATUS firstStatus = STATUS_PENDING, secondStatus = STATUS_PENDING;
    std::thread one([&] { firstStatus = SubmitIrb(device->BusDeviceObject, &first, 60'000); });
    while (rig.Bus().HeldCount() < 1)
        std::this_thread::yield();
    std::thread two([&] { secondStatus = SubmitIrb(device->BusDeviceObject, &second, 60'000); });
    while (rig.Bus().HeldCount() < 2)
        std::this_thread::yield();
    rig.Bus().Reset(); // the first answers with the generation of its release
    ASSERT_TRUE(rig.Bus().ReleaseHeld());
    one.join();
    EXPECT_EQ(rig.Bus().HeldCount(), 1u);
    rig.Bus().Reset();
    ASSERT_TRUE(rig.Bus().ReleaseHeld());
    two.join();
    EXPECT_EQ(firstStatus, STATUS_SUCCESS);
    EXPECT_EQ(secondStatus, STATUS_SUCCESS);
    EXPECT_EQ(first.u.GetGenerationCount.GenerationCount + 1, second.u.GetGenerationCount.GenerationCount);
    EXPECT_FALSE(rig.Bus().ReleaseHeld());
}

TEST(BusFaults, ScopedToOneCameraLeaveTheOtherUntouched) {
    kit::CameraRig rig(kit::Profiles{"color-f7", "mono-fixed"});
    rig.PrepareAsStartupWould(0);
    rig.PrepareAsStartupWould(1);
    rig.Bus().SetCompletionMode(CompletionMode::Never, {}, rig.RequestsOf(0));
    rig.Bus().InjectStatus(STATUS_DEVICE_BUSY, 100, rig.RequestsOf(0, REQUEST_ASYNC_READ));
    ULONG value = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ReadRegister(rig.Extension(1), kCommandBase + regs::ISO_EN, &value), STATUS_SUCCESS);
    EXPECT_EQ(kit::RequestsOf(rig.Bus(), REQUEST_ASYNC_READ).size(), 10u);

    rig.Bus().SetCompletionMode(CompletionMode::Synchronous, {}, rig.RequestsOf(0));
    EXPECT_EQ(ReadRegister(rig.Extension(0), kCommandBase + regs::ISO_EN, &value), STATUS_IO_TIMEOUT)
        << "the busy answers were meant for camera 0 and stayed there";
}

TEST_F(BusRequests, RetriesTransientAnswersFiveTimesAtMost) {
    struct Case {
        NTSTATUS answer;
        int failures;
        NTSTATUS expected;
        size_t submissions;
    } cases[] = {
        {STATUS_DEVICE_BUSY, 5, STATUS_IO_TIMEOUT, 5},
        {STATUS_DEVICE_BUSY, 4, STATUS_SUCCESS, 5},
        {STATUS_IO_TIMEOUT, 2, STATUS_SUCCESS, 3},
        {STATUS_INVALID_ADDRESS, 1, STATUS_INVALID_ADDRESS, 1}, // not transient: passed through
    };
    for (const Case& c : cases) {
        rig.Bus().ClearLog();
        rig.Bus().InjectStatus(c.answer, c.failures);
        IRB irb = GenerationQuery();
        size_t delays = kclock::DelayCount();
        EXPECT_EQ(SubmitIrbWithRetry(device, &irb), c.expected) << std::hex << c.answer;
        EXPECT_EQ(rig.Bus().Log().size(), c.submissions);
        EXPECT_EQ(kclock::DelayCount() - delays, c.submissions - 1) << "one pause before each retry";
    }
}

TEST_F(BusRequests, FailingPauseEndsTheRetries) {
    rig.Bus().InjectStatus(STATUS_DEVICE_BUSY, 1);
    kclock::FailNextDelays(STATUS_INVALID_PARAMETER);
    IRB irb = GenerationQuery();
    EXPECT_EQ(SubmitIrbWithRetry(device, &irb), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(rig.Bus().Log().size(), 1u);
}

TEST_F(BusRequests, NeverCompletingBusGivesIoTimeoutAfterFiveSubmissions) {
    rig.Bus().SetCompletionMode(CompletionMode::Never);
    IRB irb = GenerationQuery();
    EXPECT_EQ(SubmitIrbWithRetry(device, &irb), STATUS_IO_TIMEOUT);
    EXPECT_EQ(rig.Bus().Log().size(), 5u);
}

TEST_F(BusRequests, GenerationAlreadyRefreshedByAnotherThreadIsAdoptedWithoutQuery) {
    // The request carries generation 1; a reset moved the bus to 2 and another thread already
    // stored 2 in the device extension.
    rig.Bus().Reset();
    StoreGeneration(device, rig.Bus().Generation());
    UCHAR bytes[4];
    IRB irb{};
    irb.FunctionNumber = REQUEST_ASYNC_READ;
    PMDL mdl = IoAllocateMdl(bytes, 4, FALSE, FALSE, nullptr);
    MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess);
    irb.u.AsyncRead.DestinationAddress.IA_Destination_Offset = {0xFFFF, kCommandBase};
    irb.u.AsyncRead.nNumberOfBytesToRead = 4;
    irb.u.AsyncRead.Mdl = mdl;
    irb.u.AsyncRead.ulGeneration = rig.Bus().Generation() - 1;

    EXPECT_EQ(SubmitIrbWithRetry(device, &irb), STATUS_SUCCESS);
    EXPECT_EQ(irb.u.AsyncRead.ulGeneration, rig.Bus().Generation());
    EXPECT_TRUE(kit::RequestsOf(rig.Bus(), REQUEST_GET_GENERATION_COUNT).empty());
    EXPECT_EQ(kit::RequestsOf(rig.Bus(), REQUEST_ASYNC_READ).size(), 2u);
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
}

TEST_F(BusRequests, GenerationQueriedUntilItChanges) {
    // The bus resets between the first and the second generation query.
    std::atomic<int> queries{0};
    rig.Bus().OnRequest([&](const bus1394::RequestRecord& record) {
        if (record.function == REQUEST_GET_GENERATION_COUNT && ++queries == 2)
            rig.Bus().Reset();
    });
    rig.Bus().InjectStatus(STATUS_GENERATION_MISMATCH_1394, 1, {.function = REQUEST_ASYNC_READ});
    ULONG value = 0;
    EXPECT_EQ(ReadRegister(device, kCommandBase + regs::ISO_EN, &value), STATUS_SUCCESS);
    EXPECT_EQ(queries, 2);
    auto reads = kit::RequestsOf(rig.Bus(), REQUEST_ASYNC_READ);
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[1].generation, rig.Bus().Generation());
    EXPECT_EQ(CurrentGeneration(device), rig.Bus().Generation());
}

TEST_F(BusRequests, GenerationThatNeverChangesGivesIoTimeoutAfterThreeQueries) {
    rig.Bus().InjectStatus(STATUS_GENERATION_MISMATCH_1394, 1, {.function = REQUEST_ASYNC_READ});
    ULONG value = 0x5A5A5A5A;
    EXPECT_EQ(ReadRegister(device, kCommandBase, &value), STATUS_IO_TIMEOUT);
    EXPECT_EQ(value, 0x5A5A5A5Au) << "a failed read leaves the caller's value alone";
    EXPECT_EQ(kit::RequestsOf(rig.Bus(), REQUEST_GET_GENERATION_COUNT).size(), 3u);
}

TEST_F(BusRequests, LongReadIsSentOnceWithTheLongTimeOut) {
    // Real time, so that scheduling delays on a loaded machine stay small against the bound.
    kclock::SetSpeed(1);
    rig.Bus().SetCompletionMode(CompletionMode::Never);
    std::vector<UCHAR> buffer(1025);
    LONGLONG start = kclock::Now();
    EXPECT_EQ(ReadBlock(device, 0xF1F10000, buffer.data(), 1025), STATUS_IO_TIMEOUT);
    LONGLONG elapsedMs = (kclock::Now() - start) / 10'000;
    EXPECT_GE(elapsedMs, 1000);
    EXPECT_LT(elapsedMs, 1500) << "one wait of 1000 ms, not several";
    EXPECT_EQ(rig.Bus().Log().size(), 1u);

    rig.Bus().ClearLog();
    kclock::SetSpeed(50);
    EXPECT_EQ(ReadBlock(device, 0xF1F10000, buffer.data(), 1024), STATUS_IO_TIMEOUT);
    EXPECT_EQ(rig.Bus().Log().size(), 5u) << "1024 bytes still go through the retries";
}

TEST_F(BusRequests, QuadletsTravelMostSignificantByteFirst) {
    const ULONG memory = rig.Camera().Profile().maker->memoryBlock->address;
    ASSERT_EQ(WriteRegister(device, memory, 0x12345678), STATUS_SUCCESS);
    EXPECT_EQ(rig.Camera().PeekMemory(memory, 4), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    ULONG value = 0;
    ASSERT_EQ(ReadRegister(device, memory, &value), STATUS_SUCCESS);
    EXPECT_EQ(value, 0x12345678u);

    rig.Bus().ClearLog();
    ASSERT_EQ(ReadRegister(device, 0xF0F00000, &value), STATUS_SUCCESS);
    auto log = rig.Bus().Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].function, ULONG(REQUEST_ASYNC_READ));
    EXPECT_EQ(log[0].offsetHigh, 0xFFFF);
    EXPECT_EQ(log[0].offsetLow, 0xF0F00000u);
    EXPECT_EQ(log[0].bytes, 4u);
}

TEST(PointerRegisters, OffsetDesignatesRegisterSpaceAndZeroMeansAbsent) {
    ULONG address = 0;
    EXPECT_TRUE(regs::AddressFromPointerRegister(0x3C0000, &address));
    EXPECT_EQ(address, 0xF0F00000u);
    address = 0x1234;
    EXPECT_FALSE(regs::AddressFromPointerRegister(0, &address));
    EXPECT_EQ(address, 0x1234u);
}

TEST_F(BusRequests, BuffersThatCannotBeDescribedFailWithoutBusTraffic) {
    UCHAR bytes[4];
    size_t blocks = pool::OutstandingBlocks();
    pool::FailNthAllocation(1); // the MDL
    EXPECT_EQ(ReadBlock(device, kCommandBase, bytes, 4), STATUS_INSUFFICIENT_RESOURCES);
    iomgr::FailNextProbeAndLock();
    EXPECT_EQ(WriteBlock(device, kCommandBase, bytes, 4), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(rig.Bus().Log().empty());
    EXPECT_EQ(pool::OutstandingBlocks(), blocks);
}

TEST_F(BusRequests, UnbuildableRequestIsReported) {
    pool::FailNthAllocation(1); // the IRP
    IRB irb = GenerationQuery();
    EXPECT_EQ(SubmitIrb(device->BusDeviceObject, &irb, 200), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_TRUE(rig.Bus().Log().empty());
}

TEST_F(BusRequests, ResetNotificationRegistersAndDeregistersTheRoutine) {
    ASSERT_EQ(SetBusResetNotification(device, true), STATUS_SUCCESS);
    EXPECT_EQ(rig.Bus().ResetRegistrations(0), 1u);
    // Without the recovery record nothing would keep shutdown waiting for a request in flight, so
    // the routine sends none.
    const ULONG before = CurrentGeneration(device);
    rig.Bus().Reset();
    EXPECT_EQ(CurrentGeneration(device), before);
    EXPECT_TRUE(kit::RequestsOf(rig.Bus(), REQUEST_GET_GENERATION_COUNT).empty());
    // With it, a reset refreshes the generation count without anybody waiting for it.
    CreateResetRecovery(device);
    rig.Bus().Reset();
    EXPECT_EQ(CurrentGeneration(device), rig.Bus().Generation());
    ASSERT_EQ(SetBusResetNotification(device, false), STATUS_SUCCESS);
    EXPECT_EQ(rig.Bus().ResetRegistrations(0), 0u);
    TeardownResetRecovery(device);
}

TEST_F(BusRequests, ResetRefreshOnAnAsynchronousBusLeavesNothingBehind) {
    size_t blocks = pool::OutstandingBlocks();
    CreateResetRecovery(device);
    ASSERT_EQ(SetBusResetNotification(device, true), STATUS_SUCCESS);
    rig.Bus().SetCompletionMode(CompletionMode::Asynchronous);
    rig.Bus().Reset();
    for (int i = 0; i < 1000 && CurrentGeneration(device) != rig.Bus().Generation(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CurrentGeneration(device), rig.Bus().Generation());
    rig.Bus().SetCompletionMode(CompletionMode::Synchronous);
    ASSERT_EQ(SetBusResetNotification(device, false), STATUS_SUCCESS);
    TeardownResetRecovery(device);
    EXPECT_EQ(pool::OutstandingBlocks(), blocks);
}

} // namespace
