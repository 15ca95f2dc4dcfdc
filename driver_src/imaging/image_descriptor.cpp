#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam {

bool RowsFitInImage(const ImageDescriptor& image, uint64_t rowBytes) {
    if (image.Data == nullptr || image.Stride < 0 || static_cast<uint64_t>(image.Stride) < rowBytes) {
        return false;
    }
    if (image.Height == 0) {
        return true;
    }
    const uint64_t lastRowStart = uint64_t{image.Height - 1} * static_cast<uint64_t>(image.Stride);
    return lastRowStart + rowBytes <= image.Size;
}

} // namespace zeldcam
