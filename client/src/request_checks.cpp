/*
 * Checks a requested size and frame interval against a range's steps and the driver's interval
 * list, and words a refusal that names what the range offers instead.
 */
#include "client/src/request_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zeldcam::stack {
namespace {

// The values on the range's grid at or below and at or above `value`, within its limits.
std::pair<int32_t, int32_t> Neighbours(int32_t value, int32_t minimum, int32_t maximum, int32_t step) {
    // A step of 1 or a value on the grid is its own neighbour on both sides.
    if (step <= 1 || (value - minimum) % step == 0)
        return {value, value};
    // Value 645 with minimum 320 and step 16: 325/16 is 20, so below is 640 and above is 656, each
    // clamped to the limits.
    const int32_t below = minimum + (value - minimum) / step * step;
    return {std::clamp(below, minimum, maximum), std::clamp(below + step, minimum, maximum)};
}

std::string RateText(int64_t interval) {
    char text[32];
    // Intervals are in 100 ns, so 1e7 divided by one gives frames/s: 333333 gives 30.
    std::snprintf(text, sizeof(text), "%.4g", 1e7 / double(interval));
    return text;
}

} // namespace

RangeLimits LimitsOf(const RangeView& range) {
    // A granularity below 1 becomes 1, so the modulo in SizeProblem never divides by zero.
    return {range.minWidth,
            range.maxWidth,
            range.minHeight,
            range.maxHeight,
            std::max(range.granularityX, 1),
            std::max(range.granularityY, 1)};
}

RangeLimits LimitsOf(const Format& format) {
    return {int32_t(format.minWidth),
            int32_t(format.maxWidth),
            int32_t(format.minHeight),
            int32_t(format.maxHeight),
            int32_t(std::max(format.stepX, 1u)),
            int32_t(std::max(format.stepY, 1u))};
}

std::string SizeProblem(const RangeLimits& range, FrameSize size) {
    const auto width = int32_t(size.width), height = int32_t(size.height);
    const int32_t stepX = range.stepX, stepY = range.stepY;
    const bool onGrid = (width - range.minWidth) % stepX == 0 && (height - range.minHeight) % stepY == 0;
    // A fixed range is never refused here, and only the step is checked, not the limits.
    if (!range.Scalable() || onGrid)
        return {};
    const auto [left, right] = Neighbours(width, range.minWidth, range.maxWidth, stepX);
    const auto [low, high] = Neighbours(height, range.minHeight, range.maxHeight, stepY);
    std::string nearest = SizeText(left, low);
    // A second size is named only when the request falls between grid points.
    if (right != left || high != low)
        nearest += " and " + SizeText(right, high);
    return SizeText(width, height) + " is off the range's step of " + SizeText(stepX, stepY) + " (sizes " +
           SizeText(range.minWidth, range.minHeight) + " to " + SizeText(range.maxWidth, range.maxHeight) +
           "); the nearest are " + nearest;
}

std::string RateProblem(const RangeLimits& range, const std::vector<int64_t>& offered, int64_t interval) {
    if (offered.empty() || interval <= 0)
        return {};
    // A tolerance of 1 (100 ns) absorbs rounding; a scalable range takes any interval within its
    // list's span, a fixed one only a listed value.
    const bool fits =
        range.Scalable() ? interval >= offered.front() - 1 && interval <= offered.back() + 1
                         : std::any_of(offered.begin(), offered.end(),
                                       [interval](int64_t each) { return std::llabs(each - interval) <= 1; });
    if (fits)
        return {};
    std::string rates;
    if (range.Scalable()) {
        // The list is shortest interval first, so back() is the slowest rate and the text runs
        // from slowest to fastest.
        rates = "from " + RateText(offered.back()) + " to " + RateText(offered.front());
    } else {
        for (auto each = offered.rbegin(); each != offered.rend(); ++each)
            rates += (rates.empty() ? "" : ", ") + RateText(*each);
    }
    return RateText(interval) + " frames/s is not a rate the range runs at with that size (it offers " +
           rates + " frames/s)";
}

} // namespace zeldcam::stack
