/*
 * Copies a frame unchanged into a destination of the same width and height: as one block when the
 * strides match, otherwise row by row, and never past either image's Size.
 */
#include "driver_src/imaging/frame_copy.h"

#include <algorithm>
#include <cstring>

namespace zeldcam {

void CopyFrame(const ImageDescriptor& destination, const ImageDescriptor& source) {
    if (destination.Width != source.Width || destination.Height != source.Height ||
        destination.Data == nullptr || source.Data == nullptr || destination.Stride < 0 ||
        source.Stride < 0) {
        return;
    }
    // Bounds the single-block copy; e.g. Height 4 x Stride 100 is 400 bytes, but with a
    // destination Size of 350 only 350 are copied.
    const uint64_t limit = std::min(destination.Size, source.Size);
    if (destination.Stride == source.Stride) {
        const uint64_t frameBytes = uint64_t{source.Height} * static_cast<uint64_t>(source.Stride);
        std::memcpy(destination.Data, source.Data, std::min(frameBytes, limit));
        return;
    }
    const uint64_t rowBytes = static_cast<uint64_t>(std::min(destination.Stride, source.Stride));
    for (uint32_t r = 0; r < source.Height; ++r) {
        const uint64_t from = uint64_t{r} * static_cast<uint64_t>(source.Stride);
        const uint64_t to = uint64_t{r} * static_cast<uint64_t>(destination.Stride);
        // Row offsets only grow, so once one row starts past a Size every later row would too.
        if (from >= source.Size || to >= destination.Size) {
            return;
        }
        const uint64_t bytes = std::min({rowBytes, source.Size - from, destination.Size - to});
        std::memcpy(destination.Data + to, source.Data + from, bytes);
    }
}

} // namespace zeldcam
