// Grey expansion: the frame walk and the plain row routine.
#include "driver_src/imaging/grey_expand.h"

#include <cstddef>

#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/grey_expand_rows.h"

namespace zeldcam {

namespace {

GreyRowFn RowRoutine(GreyExpansionTier tier) {
    switch (tier) {
    case GreyExpansionTier::Shuffle:
        return &ExpandGreyRowShuffle;
    case GreyExpansionTier::Sse2:
        return &ExpandGreyRowSse2;
    default:
        return &ExpandGreyRowPlain;
    }
}

} // namespace

void ExpandGreyRowPlain(uint8_t* out, const uint8_t* in, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = in[x];
        out[3 * x + 1] = in[x];
        out[3 * x + 2] = in[x];
    }
}

GreyExpansionTier SelectGreyExpansionTier(uint32_t cpuFlags) {
    if (cpuFlags & kCpuSse41) {
        return GreyExpansionTier::Shuffle;
    }
    if (cpuFlags & kCpuSse2) {
        return GreyExpansionTier::Sse2;
    }
    return GreyExpansionTier::Plain;
}

void ExpandGreyToRgb24(const ImageDescriptor& destination, const ImageDescriptor& source, uint32_t cpuFlags) {
    const uint32_t width = destination.Width;
    const uint32_t height = destination.Height;
    ImageDescriptor sourceRows = source;
    sourceRows.Height = height;
    if (height == 0 || !RowsFitInImage(destination, uint64_t{width} * 3) ||
        !RowsFitInImage(sourceRows, width)) {
        return;
    }
    const GreyRowFn row = RowRoutine(SelectGreyExpansionTier(cpuFlags));
    for (uint32_t r = 0; r < height; ++r) {
        const uint8_t* in = source.Data + std::size_t{r} * static_cast<uint32_t>(source.Stride);
        uint8_t* out =
            destination.Data + std::size_t{height - 1 - r} * static_cast<uint32_t>(destination.Stride);
        row(out, in, width);
    }
}

} // namespace zeldcam
