#include "platform/kernel/clock.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/kernel/irql.h"

namespace {

// The instant of 2026-01-01 in system time; the virtual clock starts there.
constexpr LONGLONG kSystemTimeAtStart = 134116992000000000LL;

struct VirtualClock {
    std::mutex lock; // guards the three fields below
    std::chrono::steady_clock::time_point realBase = std::chrono::steady_clock::now();
    LONGLONG virtualBase = 0;
    double speed = 1.0;

    std::atomic<int> delayFailures{0};
    std::atomic<NTSTATUS> delayFailureStatus{STATUS_SUCCESS};
    std::atomic<size_t> delays{0};
};

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

LONGLONG NowLocked(VirtualClock& clock) {
    auto elapsed = std::chrono::steady_clock::now() - clock.realBase;
    auto units = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
    return clock.virtualBase + LONGLONG(double(units) * clock.speed);
}

} // namespace

namespace kclock {

LONGLONG Now() {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    return NowLocked(clock);
}

void SetSpeed(double factor) {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    clock.virtualBase = NowLocked(clock);
    clock.realBase = std::chrono::steady_clock::now();
    clock.speed = factor > 0 ? factor : 1.0;
}

double Speed() {
    VirtualClock& clock = Clock();
    std::lock_guard guard(clock.lock);
    return clock.speed;
}

std::chrono::nanoseconds ToReal(LONGLONG units) {
    if (units <= 0)
        return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(LONGLONG(double(units) * 100.0 / Speed()));
}

LONGLONG DeadlineFrom(LONGLONG timeout) {
    LONGLONG now = Now();
    if (timeout < 0)
        return now - timeout;
    if (timeout == 0)
        return now;
    return now + (timeout - (kSystemTimeAtStart + now)); // absolute: may lie in the past
}

void FailNextDelays(NTSTATUS status, int count) {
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
    if (clock.delayFailures > 0 && clock.delayFailures.fetch_sub(1) > 0)
        return clock.delayFailureStatus;
    LONGLONG remaining = kclock::DeadlineFrom(interval->QuadPart) - kclock::Now();
    if (remaining > 0)
        std::this_thread::sleep_for(kclock::ToReal(remaining));
    return STATUS_SUCCESS;
}
