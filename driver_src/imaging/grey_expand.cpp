// Grey expansion: the choice of row routine and the plain one.
#include "driver_src/imaging/grey_expand.h"

#include "driver_src/imaging/bottom_up_rows.h"
#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/grey_expand_rows.h"

namespace zeldcam {

namespace {

// Maps each tier to its row routine; any value outside the named cases falls back to the plain
// loop.
PixelRowFn RowRoutine(GreyExpansionTier tier) {
    switch (tier) {
    case GreyExpansionTier::Avx2:
        return &ExpandGreyRowAvx2;
    case GreyExpansionTier::Shuffle:
        return &ExpandGreyRowShuffle;
    case GreyExpansionTier::Sse2:
        return &ExpandGreyRowSse2;
    default:
        return &ExpandGreyRowPlain;
    }
}

} // namespace

// Writes 3 x width bytes: each grey byte becomes the blue, green and red of one 24-bit pixel, so
// grey 200 gives 200, 200, 200.
void ExpandGreyRowPlain(uint8_t* out, const uint8_t* in, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = in[x];
        out[3 * x + 1] = in[x];
        out[3 * x + 2] = in[x];
    }
}

GreyExpansionTier SelectGreyExpansionTier(uint32_t cpuFlags, uint32_t cpuExtendedFlags) {
    // AVX2 is only considered when SSE4.1 is present; the Shuffle tier's routine also finishes the
    // pixels left after the AVX2 routine's 32-pixel blocks.
    if (cpuFlags & kCpuSse41) {
        return (cpuExtendedFlags & kCpuExtAvx2) ? GreyExpansionTier::Avx2 : GreyExpansionTier::Shuffle;
    }
    if (cpuFlags & kCpuSse2) {
        return GreyExpansionTier::Sse2;
    }
    return GreyExpansionTier::Plain;
}

void ExpandGreyToRgb24(const ImageDescriptor& destination, const ImageDescriptor& source, uint32_t cpuFlags,
                       uint32_t cpuExtendedFlags) {
    // The destination has 3 bytes per pixel and the source 1; the chosen routine is applied to
    // each row.
    WriteRowsBottomUp(destination, 3, source, 1,
                      RowRoutine(SelectGreyExpansionTier(cpuFlags, cpuExtendedFlags)));
}

} // namespace zeldcam
