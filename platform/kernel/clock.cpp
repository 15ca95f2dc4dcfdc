/*
 * Implements the virtual kernel clock as a pair of bases: virtual time is the virtual base plus
 * the real time elapsed since the real base, scaled by the speed, or the virtual base alone while
 * frozen. Each speed change or freeze first re-bases, so it takes effect from the present instant
 * without a jump, and then every subscriber is told. KeDelayExecutionThread and WaitUntil rely on
 * those notifications to re-check their deadlines. The test hooks count and fail delays through
 * atomics outside the clock lock.
 */
#include "platform/kernel/clock.h"

#include <atomic>
#include <map>

#include "platform/kernel/irql.h"

namespace {

// The instant of 2026-01-01 in system time; the virtual clock starts there.
constexpr LONGLONG kSystemTimeAtStart = 134116992000000000LL;

struct VirtualClock {
    std::mutex lock; // guards the four fields below
    std::chrono::steady_clock::time_point realBase = std::chrono::steady_clock::now();
    LONGLONG virtualBase = 0;
    double speed = 1.0;
    bool frozen = false;

    // Guards the subscriber table; held while subscribers are told of a change, so that a
    // subscription that has been destroyed is never called.
    std::mutex subscribersLock;
    std::map<size_t, std::function<void()>> subscribers;
    size_t nextSubscriber = 1;

    std::atomic<int> delayFailures{0};
    std::atomic<NTSTATUS> delayFailureStatus{STATUS_SUCCESS};
    std::atomic<size_t> delays{0};
};

// Never destroyed: threads of the stand-ins may still read the clock while the process exits.
VirtualClock& Clock() {
    static auto* clock = new VirtualClock;
    return *clock;
}

LONGLONG NowLocked(VirtualClock& clock) {
    if (clock.frozen)
        return clock.virtualBase;
    // Example: at speed 10, 5 ms of real time is 50,000 units and reads as 500,000 units, which is
    // 50 ms of virtual time.
    auto elapsed = std::chrono::steady_clock::now() - clock.realBase;
    auto units = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
    return clock.virtualBase + LONGLONG(double(units) * clock.speed);
}

void TellSubscribers() {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.subscribersLock);
    for (auto& [id, onChange] : clock.subscribers)
        onChange();
}

// Re-bases the clock at the present instant, then applies `change` to it, all under its lock.
template <typename Change> void Rebase(Change change) {
    VirtualClock& clock = Clock();
    {
        std::lock_guard guard(clock.lock);
        // Folding the present virtual time into the base first means the change only scales time
        // from now on. Without it, a new speed would rescale all the time already elapsed, and Now
        // could jump.
        clock.virtualBase = NowLocked(clock);
        clock.realBase = std::chrono::steady_clock::now();
        change(clock);
    }
    // Called after the clock lock is released, so an onChange that reads Now does not deadlock.
    TellSubscribers();
}

// Sleepers of KeDelayExecutionThread wait here.
struct DelaySleepers {
    std::mutex lock;
    std::condition_variable wake;
    kclock::Subscription subscription{[this] {
        { std::lock_guard guard(lock); }
        wake.notify_all();
    }};
};

DelaySleepers& Sleepers() {
    static auto* sleepers = new DelaySleepers;
    return *sleepers;
}

} // namespace

namespace kclock {

LONGLONG Now() {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    return NowLocked(clock);
}

void SetSpeed(double factor) {
    Rebase([factor](VirtualClock& clock) {
        clock.speed = factor > 0 ? factor : 1.0;
        clock.frozen = false;
    });
}

double Speed() {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    return clock.speed;
}

void Freeze() {
    Rebase([](VirtualClock& clock) { clock.frozen = true; });
}

bool IsFrozen() {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    return clock.frozen;
}

void Advance(LONGLONG units) {
    {
        VirtualClock& clock = Clock();
        std::lock_guard guard(clock.lock);
        if (!clock.frozen)
            KeBugCheckEx("CLOCK_NOT_FROZEN", "kclock::Advance on a running clock");
        // A zero or negative step leaves the time unchanged but still notifies the subscribers.
        if (units > 0)
            clock.virtualBase += units;
    }
    TellSubscribers();
}

std::chrono::nanoseconds ToReal(LONGLONG units) {
    if (units <= 0)
        return std::chrono::nanoseconds(0);
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    if (clock.frozen)
        return std::chrono::nanoseconds::max();
    // Example: 500,000 units at speed 10 map to 5,000,000 ns, which is 5 ms.
    return std::chrono::nanoseconds(LONGLONG(double(units) * 100.0 / clock.speed));
}

LONGLONG DeadlineFrom(LONGLONG timeout) {
    LONGLONG now = Now();
    if (timeout < 0)
        return now - timeout;
    if (timeout == 0)
        return now;
    // This reduces to timeout minus kSystemTimeAtStart: the virtual instant of that system time,
    // the inverse of KeQuerySystemTime.
    return now + (timeout - (kSystemTimeAtStart + now)); // absolute: may lie in the past
}

Subscription::Subscription(std::function<void()> onChange) {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.subscribersLock);
    // Ids start at 1, only grow and are never reused, so erasing one never removes another
    // subscriber.
    id_ = clock.nextSubscriber++;
    clock.subscribers.emplace(id_, std::move(onChange));
}

Subscription::~Subscription() {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.subscribersLock);
    clock.subscribers.erase(id_);
}

void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& guard, LONGLONG deadline) {
    std::chrono::nanoseconds real = ToReal(deadline - Now());
    if (real == std::chrono::nanoseconds::max()) {
        cv.wait(guard);
        return;
    }
    // When the deadline has already been reached, this returns without waiting, and the caller's
    // loop sees that the time has come.
    if (real.count() > 0)
        cv.wait_for(guard, real);
}

void FailNextDelays(NTSTATUS status, int count) {
    // The status is stored before the count, so a delay that sees the new count reads the new
    // status.
    Clock().delayFailureStatus = status;
    Clock().delayFailures = count;
}

size_t DelayCount() {
    return Clock().delays;
}

} // namespace kclock

void KeQuerySystemTime(LARGE_INTEGER* time) {
    time->QuadPart = kSystemTimeAtStart + kclock::Now();
}

LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency) {
    // 10 MHz is one tick per 100 ns unit, so the counter is the virtual time itself.
    if (frequency)
        frequency->QuadPart = 10'000'000;
    LARGE_INTEGER counter;
    counter.QuadPart = kclock::Now();
    return counter;
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, const LARGE_INTEGER* interval) {
    AssertIrqlAtMost(APC_LEVEL, "KeDelayExecutionThread above APC level");
    VirtualClock& clock = Clock();
    ++clock.delays;
    // The delay counter is raised before the failure check, so failed delays are counted too.
    if (clock.delayFailures > 0 && clock.delayFailures.fetch_sub(1) > 0)
        return clock.delayFailureStatus;
    const LONGLONG deadline = kclock::DeadlineFrom(interval->QuadPart);
    DelaySleepers& sleepers = Sleepers();
    std::unique_lock guard(sleepers.lock);
    // The loop covers spurious wake-ups and notifications for clock changes that have not reached
    // the deadline.
    while (kclock::Now() < deadline)
        kclock::WaitUntil(sleepers.wake, guard, deadline);
    return STATUS_SUCCESS;
}
