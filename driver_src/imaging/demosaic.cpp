// The row driver of the demosaic engine: checks the frame, picks the row routine once and walks
// the source rows top to bottom while the output walks the destination bottom to top.
#include "driver_src/imaging/demosaic.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "driver_src/imaging/cpu_features.h"
#include "driver_src/imaging/demosaic_rows.h"

namespace zeldcam {

namespace {

constexpr uint32_t kMinWidth = 4;
constexpr uint32_t kMinHeight = 3;

struct TierEntry {
    uint32_t RequiredFlag;         // feature bit that enables the tier; 0 for the fallback
    uint32_t RequiredExtendedFlag; // bit of the extended word it needs as well; 0 for none
    DemosaicTier Tier;
    const DemosaicRowTable* Rows;
};

// In order of preference: the first entry whose flags are present wins. The AVX-512 and AVX2
// tiers also need the SSE4.1 bit, so the extended word only ever replaces the SSE4.1 tier.
constexpr TierEntry kTiers[] = {
    {kCpuSse41, kCpuExtAvx2 | kCpuExtAvx512, DemosaicTier::Avx512, &kAvx512DemosaicRows},
    {kCpuSse41, kCpuExtAvx2, DemosaicTier::Avx2, &kAvx2DemosaicRows},
    {kCpuSse41, 0, DemosaicTier::Sse41, &kSse41DemosaicRows},
    {kCpuSsse3, 0, DemosaicTier::Ssse3, &kSsse3DemosaicRows},
    {kCpuSse2, 0, DemosaicTier::Sse2, &kSse2DemosaicRows},
    {0, 0, DemosaicTier::Scalar, &kScalarDemosaicRows},
};

const TierEntry& SelectTierEntry(uint32_t cpuFlags, uint32_t cpuExtendedFlags) {
    for (const TierEntry& entry : kTiers) {
        if ((cpuFlags & entry.RequiredFlag) == entry.RequiredFlag &&
            (cpuExtendedFlags & entry.RequiredExtendedFlag) == entry.RequiredExtendedFlag) {
            return entry;
        }
    }
    return kTiers[sizeof(kTiers) / sizeof(kTiers[0]) - 1];
}

uint32_t BytesPerPixel(uint32_t effectiveMode) {
    return (effectiveMode & kDemosaicRgb24Output) ? 3 : 4;
}

} // namespace

bool BayerPhaseFromFourcc(uint32_t fourcc, BayerPhase* phase) {
    constexpr uint32_t kPhaseFourccs[kBayerPhaseCount] = {kFourccBggr, kFourccGbrg, kFourccGrbg, kFourccRggb};
    for (BayerPhase p = 0; p < kBayerPhaseCount; ++p) {
        if (kPhaseFourccs[p] == fourcc) {
            *phase = p;
            return true;
        }
    }
    return false;
}

uint32_t EffectiveDemosaicMode(uint32_t optionMode, uint32_t destinationFourcc) {
    const uint32_t mode = optionMode & (kDemosaicColorMatrix | kDemosaicGreenSmoothing);
    return destinationFourcc == kFourccRgb24 ? mode | kDemosaicRgb24Output : mode;
}

DemosaicTier SelectDemosaicTier(uint32_t cpuFlags, uint32_t cpuExtendedFlags) {
    return SelectTierEntry(cpuFlags, cpuExtendedFlags).Tier;
}

bool DemosaicAcceptsSize(uint32_t width, uint32_t height) {
    return width >= kMinWidth && width % 2 == 0 && height >= kMinHeight;
}

void PrepareDemosaicState(uint32_t effectiveMode, const int16_t (&matrix)[9], DemosaicState* state) {
    state->EffectiveMode = effectiveMode;
    std::copy_n(matrix, 9, state->Matrix);
    state->MatrixFitsInt16 = true;
    state->MatrixFitsBytes = true;
    for (uint32_t row = 0; row < 3; ++row) {
        const int16_t* m = &matrix[3 * row];
        for (uint32_t lane = 0; lane < 8; ++lane) {
            state->MatrixPairs[row][0][lane] = lane % 2 ? m[1] : m[0];
            state->MatrixPairs[row][1][lane] = lane % 2 ? 0 : m[2];
        }
        // Only read where every coefficient fits a signed byte.
        for (uint32_t lane = 0; lane < 16; ++lane) {
            state->MatrixBytePairs[row][0][lane] = static_cast<int8_t>(lane % 2 ? m[1] : m[0]);
            state->MatrixBytePairs[row][1][lane] = static_cast<int8_t>(lane % 2 ? 0 : m[2]);
            state->MatrixBytePairs[row][2][lane] = static_cast<int8_t>(lane % 2 ? m[2] : 0);
        }
        int32_t magnitude = 0;
        for (uint32_t column = 0; column < 3; ++column) {
            magnitude += std::abs(int32_t{m[column]});
            state->MatrixFitsBytes = state->MatrixFitsBytes && m[column] >= INT8_MIN && m[column] <= INT8_MAX;
        }
        // Every partial sum of a row is bounded by the sum of its magnitudes times 255.
        state->MatrixFitsInt16 = state->MatrixFitsInt16 && magnitude * 255 <= INT16_MAX;
    }
    state->MatrixFitsBytes = state->MatrixFitsBytes && state->MatrixFitsInt16;
    for (uint32_t k = 0; k < 9; ++k) {
        std::fill(std::begin(state->MatrixSplat[k]), std::end(state->MatrixSplat[k]), matrix[k]);
    }
}

void Demosaic(const ImageDescriptor& destination, const uint8_t* source, BayerPhase phase,
              const DemosaicOptions& options) {
    const uint32_t width = destination.Width;
    const uint32_t height = destination.Height;
    const uint32_t mode = EffectiveDemosaicMode(options.Mode, destination.FourCC);
    if (source == nullptr || phase >= kBayerPhaseCount || !DemosaicAcceptsSize(width, height) ||
        !RowsFitInImage(destination, uint64_t{width} * BytesPerPixel(mode))) {
        return;
    }

    const TierEntry& tier = SelectTierEntry(options.CpuFlags, options.CpuExtendedFlags);
    const DemosaicRowFn row = (*tier.Rows)[DemosaicModeIndex(mode)];
    DemosaicState state;
    PrepareDemosaicState(mode, options.Matrix, &state);

    // Source row r goes to destination row height-1-r; the borders mirror row 1 above row 0 and
    // row height-2 below the last row.
    const uint32_t lastRow = height - 1;
    for (uint32_t r = 0; r <= lastRow; ++r) {
        const uint8_t* current = source + std::size_t{r} * width;
        DemosaicRowWindow window;
        window.Current = current;
        window.Above = r == 0 ? current + width : current - width;
        window.Below = r == lastRow ? current - width : current + width;
        window.Output =
            destination.Data + std::size_t{lastRow - r} * static_cast<uint32_t>(destination.Stride);
        window.Width = width;
        row(state, window, RowArrangement(phase, r));
    }
    if (tier.Tier != DemosaicTier::Scalar) {
        FinishStreamingStores();
    }
}

} // namespace zeldcam
