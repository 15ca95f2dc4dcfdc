// Kernel time. All kernel times run on one virtual clock that tests may speed up, so a test of a
// 10-poll, 50 ms wait finishes in a few milliseconds while the driver still sees 500 ms pass.
#pragma once

#include <chrono>

#include "platform/kernel/nt_types.h"

namespace kclock {

// 100 ns units since the clock started (monotonic, virtual).
LONGLONG Now();

// Makes virtual time run `factor` times faster than real time (1 = real time).
void SetSpeed(double factor);
double Speed();

// The real duration that `units` of virtual 100 ns units take at the current speed.
std::chrono::nanoseconds ToReal(LONGLONG units);

// Converts a kernel time-out value (negative: relative, positive: absolute system time, 0: now)
// into a virtual deadline on the monotonic clock.
LONGLONG DeadlineFrom(LONGLONG timeout);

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
