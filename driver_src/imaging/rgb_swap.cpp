// Red-blue swap: the choice of row routine and the plain one.
#include "driver_src/imaging/rgb_swap.h"

#include "driver_src/imaging/bottom_up_rows.h"
#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/rgb_swap_rows.h"

namespace zeldcam {

namespace {

PixelRowFn RowRoutine(RgbSwapTier tier) {
    switch (tier) {
    case RgbSwapTier::Shuffle:
        return &SwapRedBlueRowShuffle;
    case RgbSwapTier::Sse2:
        return &SwapRedBlueRowSse2;
    default:
        return &SwapRedBlueRowPlain;
    }
}

} // namespace

void SwapRedBlueRowPlain(uint8_t* out, const uint8_t* in, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
    }
}

RgbSwapTier SelectRgbSwapTier(uint32_t cpuFlags) {
    if (cpuFlags & kCpuSse41) {
        return RgbSwapTier::Shuffle;
    }
    if (cpuFlags & kCpuSse2) {
        return RgbSwapTier::Sse2;
    }
    return RgbSwapTier::Plain;
}

void SwapRedBlueAndFlip(const ImageDescriptor& destination, const ImageDescriptor& source,
                        uint32_t cpuFlags) {
    WriteRowsBottomUp(destination, 3, source, 3, RowRoutine(SelectRgbSwapTier(cpuFlags)));
}

} // namespace zeldcam
