/*
 * Copies a frame row by row into a downstream buffer, flipping the row order when the driver wrote
 * it bottom-up.
 */
#include "gst/top_down_copy.h"

#include <algorithm>
#include <cstring>

namespace zeldcam::gst {

void CopyTopDown(const StreamFormat& format, const uint8_t* frame, uint32_t stride, uint8_t* out) {
    // Only the narrower stride's bytes are copied, so neither buffer's row is overrun.
    const uint32_t row = std::min(format.stride, stride);
    for (uint32_t y = 0; y < format.height; ++y) {
        const uint32_t source = format.bottomUp ? format.height - 1 - y : y;
        std::memcpy(out + size_t(y) * stride, frame + size_t(source) * format.stride, row);
    }
}

} // namespace zeldcam::gst
