#include "driver_src/imaging/bottom_up_rows.h"

#include <cstddef>

namespace zeldcam {

void WriteRowsBottomUp(const ImageDescriptor& destination, uint32_t destinationPixelBytes,
                       const ImageDescriptor& source, uint32_t sourcePixelBytes, PixelRowFn row) {
    const uint32_t width = destination.Width;
    const uint32_t height = destination.Height;
    // The source is read for as many rows as the destination has, whatever its own Height says.
    ImageDescriptor sourceRows = source;
    sourceRows.Height = height;
    if (height == 0 || !RowsFitInImage(destination, uint64_t{width} * destinationPixelBytes) ||
        !RowsFitInImage(sourceRows, uint64_t{width} * sourcePixelBytes)) {
        return;
    }
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* in = source.Data + std::size_t{r} * static_cast<uint32_t>(source.Stride);
        uint8_t* out =
            destination.Data + std::size_t{height - 1 - r} * static_cast<uint32_t>(destination.Stride);
        row(out, in, width);
    }
}

} // namespace zeldcam
