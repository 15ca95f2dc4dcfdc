// What a user asks of a range, checked before the driver sees it: a size off the range's step and a
// rate the range does not run at are refused with what it offers instead, rather than with the
// driver's STATUS_NO_MATCH or a stream that silently runs at another rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/src/frame_size.h"
#include "client/src/video_ranges.h"
#include "zeldcam/formats.h"

namespace zeldcam::stack {

// The sizes a published range takes: from the smallest to the largest on its steps (a fixed range
// has one size).
struct RangeLimits {
    int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
    int32_t stepX = 1, stepY = 1;
    bool Scalable() const { return minWidth != maxWidth || minHeight != maxHeight; }
};
RangeLimits LimitsOf(const RangeView& range);
RangeLimits LimitsOf(const Format& format);

// Empty when the range takes `size`; else why not, with the nearest sizes it takes and its step.
std::string SizeProblem(const RangeLimits& range, FrameSize size);

// Empty when `interval` (100 ns) is one the range runs at with the size asked for, given the
// intervals the driver lists there (shortest first; a scalable range's list is a fine grid of packet
// sizes, so any interval within its span is taken); else why not, with the rates offered.
std::string RateProblem(const RangeLimits& range, const std::vector<int64_t>& offered, int64_t interval);

} // namespace zeldcam::stack
