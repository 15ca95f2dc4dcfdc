/*
 * Keeps a pausable stream time for a client's graph: Run and Pause fold the virtual clock's
 * elapsed time into a held total under one mutex, and the query entry point turns a pin's clock
 * handle back into the clock.
 */
#include "platform/streamclass/master_clock.h"

#include "platform/kernel/clock.h"
#include "platform/streamclass/stream_class.h"

namespace streamclass {

void MasterClock::Run() {
    std::lock_guard guard(lock_);
    if (running_)
        return;
    startedAt_ = kclock::Now();
    running_ = true;
}

void MasterClock::Pause() {
    std::lock_guard guard(lock_);
    if (!running_)
        return;
    // Example: Run at 100 and Pause at 150 hold 50; Run again at 200, and StreamTime at 230 gives
    // 80.
    heldTime_ += kclock::Now() - startedAt_;
    running_ = false;
}

void MasterClock::Reset() {
    std::lock_guard guard(lock_);
    running_ = false;
    heldTime_ = 0;
}

LONGLONG MasterClock::StreamTime() const {
    std::lock_guard guard(lock_);
    return running_ ? heldTime_ + (kclock::Now() - startedAt_) : heldTime_;
}

} // namespace streamclass

void StreamClassQueryMasterClockSync(HANDLE clock, HW_TIME_CONTEXT* context) {
    const auto* master = static_cast<const streamclass::MasterClock*>(clock);
    const LONGLONG now = kclock::Now();
    context->SystemTime = ULONGLONG(now);
    // Only a stream-time question on a non-null handle gets an answer; any other function gets 0,
    // while SystemTime is always the current virtual time.
    context->Time = master && context->Function == TIME_GET_STREAM_TIME ? ULONGLONG(master->StreamTime()) : 0;
}
