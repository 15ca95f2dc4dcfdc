// The kernel stand-in's own rules: mutex recursion and level order, spin lock ownership, IRQL
// checks, time-outs and the delay convention.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/kernel.h"

namespace {

TEST(KernelMutex, IsRecursiveForItsOwnerAndExcludesOthers) {
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    // The same thread waits twice without blocking, so the mutex is now held twice over.
    KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
    KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
    EXPECT_TRUE(KeMutexHeldByCurrentThread(&mutex));

    NTSTATUS other = STATUS_PENDING;
    // A zero time-out makes the other thread's wait return at once. The join finishes that thread
    // before its status is read.
    LARGE_INTEGER poll{};
    std::thread([&] { other = KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &poll); }).join();
    EXPECT_EQ(other, STATUS_TIMEOUT);

    KeReleaseMutex(&mutex, FALSE);
    EXPECT_TRUE(KeMutexHeldByCurrentThread(&mutex)) << "one release per acquisition";
    KeReleaseMutex(&mutex, FALSE);
    // The other thread releases what it took, so the mutex is not left owned by a thread that has
    // ended.
    std::thread([&] {
        other = KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
        KeReleaseMutex(&mutex, FALSE);
    }).join();
    EXPECT_EQ(other, STATUS_SUCCESS);
}

TEST(IrqlDeath, WaitingAtDispatchLevelIsABugCheck) {
    // The threadsafe style runs each death test in a freshly started process, which is needed
    // because other tests in this binary start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    EXPECT_DEATH(
        {
            KIRQL old;
            KeAcquireSpinLock(&lock, &old);
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
        },
        "IRQL_NOT_LESS_OR_EQUAL");
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, nullptr);
        },
        "IRQL_NOT_LESS_OR_EQUAL");
}

TEST(KernelMutex, HigherLevelsMayBeTakenWhileLowerOnesAreHeld) {
    KMUTEX low, high;
    KeInitializeMutex(&low, 1);
    KeInitializeMutex(&high, 2);
    KeWaitForSingleObject(&low, Executive, KernelMode, FALSE, nullptr);
    KeWaitForSingleObject(&high, Executive, KernelMode, FALSE, nullptr);
    // Taking low again while high is held is not a new acquisition, so the level order does not
    // apply.
    KeWaitForSingleObject(&low, Executive, KernelMode, FALSE, nullptr); // recursive: no order to keep
    KeReleaseMutex(&low, FALSE);
    KeReleaseMutex(&high, FALSE);
    KeReleaseMutex(&low, FALSE);
    // Low was taken twice and released twice, so it is free again.
    EXPECT_FALSE(KeMutexHeldByCurrentThread(&low));
    KeWaitForSingleObject(&high, Executive, KernelMode, FALSE, nullptr);
    KeReleaseMutex(&high, FALSE);
}

TEST(BugCheckDeath, MisusedLocksStopTheMachine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    EXPECT_DEATH(
        {
            KIRQL first;
            KeAcquireSpinLock(&lock, &first);
            KeAcquireSpinLock(&lock, &first);
        },
        "SPIN_LOCK_ALREADY_OWNED");
    // The lock is not held by anyone when it is released.
    EXPECT_DEATH(KeReleaseSpinLock(&lock, PASSIVE_LEVEL), "SPIN_LOCK_NOT_OWNED");
    EXPECT_DEATH(
        {
            KIRQL held;
            std::thread([&] { KeAcquireSpinLock(&lock, &held); }).join();
            KeReleaseSpinLock(&lock, PASSIVE_LEVEL);
        },
        "SPIN_LOCK_NOT_OWNED");

    KMUTEX one, alsoOne, two;
    KeInitializeMutex(&one, 1);
    KeInitializeMutex(&alsoOne, 1);
    KeInitializeMutex(&two, 2);
    EXPECT_DEATH(
        {
            KeWaitForSingleObject(&one, Executive, KernelMode, FALSE, nullptr);
            KeWaitForSingleObject(&alsoOne, Executive, KernelMode, FALSE, nullptr);
        },
        "MUTEX_LEVEL_NUMBER_VIOLATION");
    EXPECT_DEATH(
        {
            KeWaitForSingleObject(&two, Executive, KernelMode, FALSE, nullptr);
            KeWaitForSingleObject(&one, Executive, KernelMode, FALSE, nullptr);
        },
        "MUTEX_LEVEL_NUMBER_VIOLATION");
}

TEST(Time, RelativeTimeOutsRunOnTheVirtualClockAndPositiveDelaysReturnAtOnce) {
    kclock::SetSpeed(100);
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    LARGE_INTEGER timeout;
    // A negative time is relative, in 100 ns units: -2,000,000 * 100 ns = 200 ms.
    timeout.QuadPart = -2'000'000; // 200 ms of virtual time
    LONGLONG start = kclock::Now();
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout), STATUS_TIMEOUT);
    EXPECT_GE(kclock::Now() - start, 2'000'000);

    LARGE_INTEGER pastAbsolute;
    // A positive time is absolute, and 5 is long past, so the delay ends without waiting in real
    // time.
    pastAbsolute.QuadPart = 5;
    auto realStart = std::chrono::steady_clock::now();
    EXPECT_EQ(KeDelayExecutionThread(KernelMode, FALSE, &pastAbsolute), STATUS_SUCCESS);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(100));

    LARGE_INTEGER relative;
    relative.QuadPart = -500'000; // 50 ms
    start = kclock::Now();
    EXPECT_EQ(KeDelayExecutionThread(KernelMode, FALSE, &relative), STATUS_SUCCESS);
    EXPECT_GE(kclock::Now() - start, 500'000);

    KeSetEvent(&event, 0, FALSE);
    // Once the event is set, the same 200 ms wait succeeds without timing out.
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout), STATUS_SUCCESS);
    kclock::SetSpeed(1);
}

TEST(Time, AFrozenClockMovesOnlyWhenSteppedAndWaitsFollowTheSteps) {
    kclock::Freeze();
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    // Absolute deadlines, so that the threads' start-up time cannot shift them.
    LARGE_INTEGER startTime;
    // Both deadlines are taken from this one reading, so they sit exactly 100 ms and 300 ms after
    // it.
    KeQuerySystemTime(&startTime);
    const LONGLONG start = kclock::Now();
    std::atomic<bool> delayDone{false}, waitDone{false};
    NTSTATUS waitStatus = STATUS_PENDING;
    std::thread delayer([&] {
        LARGE_INTEGER at;
        at.QuadPart = startTime.QuadPart + 1'000'000; // 100 ms
        KeDelayExecutionThread(KernelMode, FALSE, &at);
        delayDone = true;
    });
    std::thread waiter([&] {
        LARGE_INTEGER at;
        at.QuadPart = startTime.QuadPart + 3'000'000; // 300 ms
        waitStatus = KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &at);
        waitDone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(kclock::Now(), start) << "real time passes, virtual time does not";
    EXPECT_FALSE(delayDone);

    // Stepping 1,000,000 units, 100 ms, reaches the delayer's deadline and no further.
    kclock::Advance(1'000'000);
    delayer.join();
    EXPECT_TRUE(delayDone);
    // This gives the waiter time to wake too early if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(waitDone) << "200 ms of the 300 ms time-out are still to come";

    kclock::Advance(2'000'000);
    waiter.join();
    EXPECT_EQ(waitStatus, STATUS_TIMEOUT);
    // Virtual time moved by exactly the two steps, 1,000,000 + 2,000,000.
    EXPECT_EQ(kclock::Now(), start + 3'000'000);
    kclock::SetSpeed(1);
}

} // namespace
