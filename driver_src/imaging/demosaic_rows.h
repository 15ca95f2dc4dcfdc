// Inside the demosaic engine: what the row driver hands to a row routine, and the tables of row
// routines each tier provides. Not part of the engine's interface.
#pragma once

#include <array>
#include <cstdint>

namespace zeldcam {

// ---------------------------------------------------------------------------------------------
// Row routine interface
// ---------------------------------------------------------------------------------------------

// The three source rows around the row being converted and where its output goes.
struct DemosaicRowWindow {
    const uint8_t* Above;   // row above (mirrored at the top border)
    const uint8_t* Current; // row being converted
    const uint8_t* Below;   // row below (mirrored at the bottom border)
    uint8_t* Output;        // first byte of the destination row
    uint32_t Width;         // pixels; even and at least 4
};

// Prepared once per frame, read by every row routine.
struct DemosaicState {
    uint32_t EffectiveMode;
    int16_t Matrix[9]; // m0..m8, rows R', G', B'
    // The matrix laid out for the vector tiers' multiply-adds; see demosaic_vector::MatrixPath.
    // [row][0] pairs {m(3row), m(3row+1)} and [row][1] pairs {m(3row+2), 0}, repeated over 16
    // bytes; rows follow the output channels R', G', B'. The byte pairs also have [row][2],
    // {0, m(3row+2)}: the blue term of the odd pixel of each pair of lanes.
    alignas(16) int16_t MatrixPairs[3][2][8];     // 16-bit pairs (Wide)
    alignas(16) int8_t MatrixBytePairs[3][3][16]; // signed byte pairs (BytePairs)
    alignas(16) int16_t MatrixSplat[9][8];        // each coefficient in all eight lanes (Narrow)
    // The cheaper paths that are exact for this matrix: no row's sum of |coefficient| x 255
    // leaves 16 bits, and in addition every coefficient fits a signed byte.
    bool MatrixFitsInt16;
    bool MatrixFitsBytes;
};

void PrepareDemosaicState(uint32_t effectiveMode, const int16_t (&matrix)[9], DemosaicState* state);

// arrangement: the mosaic arrangement (0..3) of the current row.
using DemosaicRowFn = void (*)(const DemosaicState& state, const DemosaicRowWindow& window,
                               uint32_t arrangement);

// ---------------------------------------------------------------------------------------------
// Mode traits
// ---------------------------------------------------------------------------------------------

inline constexpr uint32_t kDemosaicModeCount = 8;

// 0, 1, 4, 5, 8, 9, 12, 13 -> 0..7
constexpr uint32_t DemosaicModeIndex(uint32_t effectiveMode) {
    return (effectiveMode & 1u) | ((effectiveMode >> 1) & 6u);
}

template <uint32_t EffectiveMode> struct DemosaicModeTraits {
    static constexpr bool kMatrix = (EffectiveMode & 1u) != 0;
    static constexpr bool kSmoothing = (EffectiveMode & 4u) != 0;
    static constexpr bool kRgb24 = (EffectiveMode & 8u) != 0;
    static constexpr uint32_t kBytesPerPixel = kRgb24 ? 3 : 4;
};

template <uint32_t Arrangement> struct ArrangementTraits {
    static constexpr bool kNonGreenAtOddColumns = Arrangement == 1 || Arrangement == 2;
    static constexpr bool kRowIsRed = Arrangement >= 2; // else the row's non-green colour is blue
};

// ---------------------------------------------------------------------------------------------
// Tier tables, indexed by DemosaicModeIndex
// ---------------------------------------------------------------------------------------------

using DemosaicRowTable = std::array<DemosaicRowFn, kDemosaicModeCount>;

// Exact means (fractions dropped): the scalar tier.
extern const DemosaicRowTable kScalarDemosaicRows;
// The vector tiers' arithmetic (rounded pair means) one pixel at a time; the vector tiers use it
// for rows too narrow for their 16-pixel blocks (wider tiers hand narrow rows to the next
// narrower one).
extern const DemosaicRowTable kRoundedMeanDemosaicRows;
extern const DemosaicRowTable kSse2DemosaicRows;
extern const DemosaicRowTable kSsse3DemosaicRows;
extern const DemosaicRowTable kSse41DemosaicRows;
extern const DemosaicRowTable kAvx2DemosaicRows;
extern const DemosaicRowTable kAvx512DemosaicRows;

// Makes the vector tiers' non-temporal stores visible before the frame is handed on.
void FinishStreamingStores();

} // namespace zeldcam
