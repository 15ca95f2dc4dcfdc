// Kernel time. All kernel times run on one virtual clock. It runs at real time, faster (so a test of
// a 10-poll, 50 ms wait finishes in a few milliseconds while the driver still sees 500 ms pass), or
// frozen: then only a test moves it, step by step, and everything that waits on time (waits with a
// time-out, delays, timers, the bus cycle clock) follows the steps exactly.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/kernel/nt_types.h"

namespace kclock {

// 100 ns units since the clock started (monotonic, virtual).
LONGLONG Now();

// Makes virtual time run `factor` times faster than real time (1 = real time); unfreezes.
void SetSpeed(double factor);
double Speed();

// Stops virtual time; from now on only Advance moves it.
void Freeze();
bool IsFrozen();
// Moves a frozen clock forward by `units` and wakes everything that waits on time. Ignored (with a
// bug check) on a running clock, where a jump would break the real-time mapping.
void Advance(LONGLONG units);

// The real duration that `units` of virtual time take at the current speed; nanoseconds::max()
// while frozen (only a step can end such a wait).
std::chrono::nanoseconds ToReal(LONGLONG units);

// Converts a kernel time-out value (negative: relative, positive: absolute system time, 0: now)
// into a virtual deadline on the monotonic clock.
LONGLONG DeadlineFrom(LONGLONG timeout);

// Calls `onChange` after every change of the clock (a step, a speed change, freezing), so that a
// component waiting for a virtual deadline re-checks it. `onChange` typically locks the component's
// mutex for a moment and notifies its condition variable. Rule: never create, destroy, advance or
// re-speed the clock while holding a mutex that an `onChange` takes.
class Subscription {
public:
    explicit Subscription(std::function<void()> onChange);
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    size_t id_;
};

// Waits on `cv` (with `guard` holding its mutex) until it is notified or the virtual `deadline` may
// have come. The caller re-checks its condition and the time; on a frozen clock only a notify ends
// the wait, so the caller must hold a Subscription that notifies `cv`.
void WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& guard, LONGLONG deadline);

} // namespace kclock

// System time in 100 ns units since 1601, as the kernel counts it.
void KeQuerySystemTime(LARGE_INTEGER* time);

// A 10 MHz performance counter on the virtual clock.
LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency);

// Delays the calling thread. A negative interval is relative; a positive one is an absolute system
// time, so a small positive value lies in the past and the call returns at once.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, const LARGE_INTEGER* interval);

namespace kclock {
// Test hook: the next `count` delays fail with `status` instead of waiting.
void FailNextDelays(NTSTATUS status, int count = 1);
// Delays made since start (failed ones included).
size_t DelayCount();
} // namespace kclock
