// What a user asks of a range, checked before the driver sees it: a size off the range's step and a
// rate the range does not run at are refused with what it offers instead, rather than with the
// driver's STATUS_NO_MATCH or a stream that silently runs at another rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apps/zeldcam/frame_size.h"
#include "apps/zeldcam/video_ranges.h"

namespace zeldcam::app {

// Empty when the range takes `size`; else why not, with the nearest sizes it takes and its step.
std::string SizeProblem(const RangeView& range, FrameSize size);

// Empty when `interval` (100 ns) is one the range runs at with the size asked for, given the
// intervals the driver lists there (shortest first; a scalable range's list is a fine grid of packet
// sizes, so any interval within its span is taken); else why not, with the rates offered.
std::string RateProblem(const RangeView& range, const std::vector<int64_t>& offered, int64_t interval);

} // namespace zeldcam::app
