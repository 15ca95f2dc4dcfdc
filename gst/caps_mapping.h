// The element's caps and the pin's published ranges, both ways: every range as a caps structure
// (fixed sizes, or width and height ranges with their step; frame rates from the interval lists),
// and a fixed caps back to the range, size and interval to ask the driver for.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <optional>
#include <vector>

#include "zeldcam/formats.h"

namespace zeldcam::gst {

// A frame interval in 100 ns as a frame rate, rounded to a thousandth of a frame per second so
// that 333333 reads 30/1 and 1333333 reads 15/2.
void IntervalToFraction(int64_t interval, int* numerator, int* denominator);
int64_t FractionToInterval(int numerator, int denominator);

// The caps of every range the element can hand on (ranges of other formats are left out).
GstCaps* CapsOfRanges(const std::vector<Format>& ranges);

// The filter order "BY8 " frames are labelled with. "BY8 " is the raw mosaic the maker's fixed-mode
// colour cameras send in their 8-bit grey modes, and a fixed mode reports no filter order (only a
// Format_7 mode has a register for it): their sensors are BGGR, the order the driver's demosaic
// takes as its first phase ("BA81").
inline constexpr const char* kBayerFormat = "bggr";

struct RangeChoice {
    uint32_t index = 0;
    uint32_t width = 0, height = 0;
    int64_t interval = 0; // 0: the range's own
};

// The frame intervals (100 ns, shortest first) range `index` runs at with frames of the given size,
// as the driver lists them; empty when it lists none. A scalable range's rates depend on the size,
// so its caps only say which rates some size reaches.
using IntervalsAtSize = std::function<std::vector<int64_t>(uint32_t index, uint32_t width, uint32_t height)>;

// The first range that fixed caps describe, at a rate the range runs at with that size, or nothing.
std::optional<RangeChoice> ChooseRange(const std::vector<Format>& ranges, const GstCaps* caps,
                                       const IntervalsAtSize& intervalsAt);

// Fills what downstream left open, preferring each range's own size and interval; a rate is only
// fixed to one the range runs at with the size chosen.
GstCaps* FixateToRange(const std::vector<Format>& ranges, GstCaps* caps, const IntervalsAtSize& intervalsAt);

} // namespace zeldcam::gst
