// The data ranges a camera's capture pin publishes, as the command line shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/streamclass/ks_video.h"
#include "platform/streamclass/stream_class.h"
#include "zeldcam/formats.h"

namespace zeldcam::stack {

// One published range: the numbers a person or script wants, and the block itself (what a client
// hands back for a data intersection).
struct RangeView {
    uint32_t index = 0;
    std::string fourcc; // "Y800", "RGB3", "BY8 ", ...
    uint32_t bitCount = 0;
    int32_t width = 0, height = 0; // the range's own size (the largest for a scalable range)
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    int32_t granularityX = 0, granularityY = 0;
    int64_t avgInterval = 0, minInterval = 0, maxInterval = 0; // 100 ns units
    uint32_t sampleSize = 0;
    alignas(8) KS_DATARANGE_VIDEO_PALETTE block{};

    bool Scalable() const { return minWidth != maxWidth || minHeight != maxHeight; }
};

// The ranges of the stream information a minidriver answered with.
std::vector<RangeView> PublishedRangesOf(const HW_STREAM_DESCRIPTOR& descriptor);

// Frames per second of an interval in 100 ns units (0 for none).
double FramesPerSecond(int64_t interval);

} // namespace zeldcam::stack
