/*
 * Judges each completed read of a pin, telling whether its stream may go on, and sets how long a
 * reader waits for a frame before giving up.
 */
#include "client/src/delivery_watch.h"

#include <algorithm>

#include "client/src/simulated_system.h"

namespace zeldcam::stack {

std::string DeliveryWatch::Completed(NTSTATUS status) {
    if (status == STATUS_SUCCESS) {
        withoutFrame_ = 0;
        delivered_ = true;
        return {};
    }
    if (status != STATUS_CANCELLED)
        return "the stream failed (" + StatusName(status) + ")";
    // Only a run with no whole frame ever seen gives up: once one success has come, short frames
    // go on being resent until Reset.
    if (++withoutFrame_ >= kShortFramesInARow && !delivered_)
        return "every frame the camera sent was short of a whole picture (" + std::to_string(withoutFrame_) +
               " in a row)";
    return {};
}

std::chrono::milliseconds StallLimit(int64_t interval) {
    // Intervals are in 100 ns, so times 4 over 10000 gives milliseconds: 333333 (30 frames/s)
    // gives 133 ms, below the 10 s floor, which wins.
    const auto intervals = std::chrono::milliseconds(interval > 0 ? interval * kStallIntervals / 10000 : 0);
    return std::max<std::chrono::milliseconds>(kStallLimit, intervals);
}

} // namespace zeldcam::stack
