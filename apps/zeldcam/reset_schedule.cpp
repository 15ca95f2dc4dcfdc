#include "apps/zeldcam/reset_schedule.h"

#include <cmath>

namespace zeldcam::app {
namespace {

// How long after a reset a missing frame is put down to it: the driver re-establishes the stream
// 100 ms after the last reset of a burst, and the frames lost then show up soon after.
constexpr int64_t kResetWindow = 10'000'000; // 1 s

} // namespace

ResetSchedule::ResetSchedule(uint64_t resets, uint64_t frames, int64_t interval)
    : resets_(resets), frames_(frames), interval_(interval > 0 ? interval : 1) {}

uint64_t ResetSchedule::DueAfter(uint64_t reset) const {
    return reset * frames_ / (resets_ + 1); // at most 2^20 resets over 2^40 frames: no overflow
}

uint64_t ResetSchedule::TakeDue(uint64_t delivered, int64_t lastTime) {
    uint64_t due = 0;
    while (provoked_ + due < resets_ && DueAfter(provoked_ + due + 1) <= delivered)
        ++due;
    if (due > 0) {
        provoked_ += due;
        resetProvoked_ = true;
        resetAfterTime_ = lastTime;
    }
    return due;
}

void ResetSchedule::FramePresented(int64_t time) {
    if (framed_ && time > previousTime_ && resetProvoked_ && time - resetAfterTime_ <= kResetWindow) {
        const int64_t periods = std::llround(double(time - previousTime_) / double(interval_));
        if (periods > 1)
            framesLost_ += uint64_t(periods - 1);
    }
    framed_ = true;
    previousTime_ = time;
}

} // namespace zeldcam::app
