/*
 * Turns the format array a minidriver publishes into RangeView records. Each record copies the
 * data range block and lifts out the numbers the command line prints.
 */
#include "client/src/video_ranges.h"

#include <algorithm>
#include <cstring>

#include "driver_src/stream/video_format_tables.h"

namespace zeldcam::stack {

double FramesPerSecond(int64_t interval) {
    // Intervals count 100 ns units, 10,000,000 per second: 333333 gives about 30.0 fps. Zero or a
    // negative interval gives 0.
    return interval > 0 ? 1e7 / double(interval) : 0.0;
}

std::vector<RangeView> PublishedRangesOf(const HW_STREAM_DESCRIPTOR& descriptor) {
    std::vector<RangeView> ranges;
    const HW_STREAM_INFORMATION& stream = descriptor.StreamInfo;
    // A null format array yields an empty list, whatever the entry count says.
    for (uint32_t i = 0; stream.StreamFormatsArray && i < stream.NumberOfFormatArrayEntries; ++i) {
        const KSDATAFORMAT* published = stream.StreamFormatsArray[i];
        RangeView view;
        view.index = i;
        // The copy is bounded by both the range's own FormatSize and the size of block, so a
        // shorter range leaves the rest of the zero-initialised block at 0.
        std::memcpy(&view.block, published,
                    std::min<size_t>(published->FormatSize, sizeof(KS_DATARANGE_VIDEO_PALETTE)));
        const KS_VIDEO_STREAM_CONFIG_CAPS& caps = view.block.ConfigCaps;
        const KS_BITMAPINFOHEADER& bitmap = view.block.VideoInfo.bmiHeader;
        // The FourCC comes from the range's subformat GUID, not from the bitmap header.
        view.fourcc = FourccText(FourccFromSubtype(view.block.DataRange.SubFormat));
        view.bitCount = bitmap.biBitCount;
        view.width = bitmap.biWidth;
        view.height = bitmap.biHeight;
        view.minWidth = caps.MinOutputSize.cx;
        view.minHeight = caps.MinOutputSize.cy;
        view.maxWidth = caps.MaxOutputSize.cx;
        view.maxHeight = caps.MaxOutputSize.cy;
        view.granularityX = caps.OutputGranularityX;
        view.granularityY = caps.OutputGranularityY;
        view.avgInterval = view.block.VideoInfo.AvgTimePerFrame;
        view.minInterval = caps.MinFrameInterval;
        view.maxInterval = caps.MaxFrameInterval;
        view.sampleSize = view.block.DataRange.SampleSize;
        ranges.push_back(view);
    }
    return ranges;
}

} // namespace zeldcam::stack
