// Bus resets provoked while a capture runs, and the frames they cost. Reset k of n is due once
// k x frames / (n + 1) frames have arrived, so the resets spread over the capture (several due at
// the same frame make a burst). A frame missing from the presentation times counts as lost around
// a reset when it falls within a second of one.
#pragma once

#include <cstdint>

namespace zeldcam::app {

class ResetSchedule {
public:
    // `interval`: the stream's frame interval in 100 ns units.
    ResetSchedule(uint64_t resets, uint64_t frames, int64_t interval);

    // The resets due once `delivered` frames have arrived, the last presented at `lastTime`; they
    // count as provoked from here on.
    uint64_t TakeDue(uint64_t delivered, int64_t lastTime);
    // Resets taken as due that were not provoked after all (the user stopped the burst).
    void Withdraw(uint64_t count) { provoked_ -= count; }
    // A frame presented at `time` (100 ns); the first frame only starts the count.
    void FramePresented(int64_t time);

    uint64_t Provoked() const { return provoked_; }
    uint64_t FramesLost() const { return framesLost_; }

private:
    uint64_t DueAfter(uint64_t reset) const;

    uint64_t resets_;
    uint64_t frames_;
    int64_t interval_;
    uint64_t provoked_ = 0;
    uint64_t framesLost_ = 0;
    bool framed_ = false;        // a frame has been presented
    int64_t previousTime_ = 0;   // the last frame's presentation time
    bool resetProvoked_ = false; // a reset has been provoked
    int64_t resetAfterTime_ = 0; // the presentation time of the last frame before the latest reset
};

} // namespace zeldcam::app
