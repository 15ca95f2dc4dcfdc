// The Bayer demosaic engine: turns one raw 8-bit mosaic frame into bottom-up 24- or 32-bit RGB
// with edge-sensing interpolation, optional green smoothing and an optional colour matrix.
#pragma once

#include <cstdint>

#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam {

// ---------------------------------------------------------------------------------------------
// Mosaic layout
// ---------------------------------------------------------------------------------------------

// Arrangement of one mosaic row, and the arrangement of source row 0 (the Bayer phase).
//   0  B G B G ...   blue at even columns; red in the rows above and below
//   1  G B G B ...   blue at odd columns
//   2  G R G R ...   red at odd columns; blue in the rows above and below
//   3  R G R G ...   red at even columns
// Odd rows have the arrangement of row 0 with bit 1 flipped.
using BayerPhase = uint32_t;

inline constexpr BayerPhase kBayerPhaseCount = 4;

// Phase of a raw Bayer FOURCC ("BA81" 0, "GBRG" 1, "GRBG" 2, "RGGB" 3); false for other codes.
bool BayerPhaseFromFourcc(uint32_t fourcc, BayerPhase* phase);

constexpr uint32_t RowArrangement(BayerPhase phase, uint32_t row) {
    return (row & 1u) ? phase ^ 2u : phase;
}

// ---------------------------------------------------------------------------------------------
// Options and modes
// ---------------------------------------------------------------------------------------------

inline constexpr uint32_t kDemosaicColorMatrix = 1;    // apply Matrix to every pixel
inline constexpr uint32_t kDemosaicGreenSmoothing = 4; // soften green samples in flat areas
inline constexpr uint32_t kDemosaicRgb24Output = 8;    // effective mode only: 3-byte pixels

// Filled per frame by whoever asks for the conversion.
struct DemosaicOptions {
    uint32_t Mode;     // kDemosaicColorMatrix | kDemosaicGreenSmoothing; other bits are ignored
    uint32_t CpuFlags; // processor feature word (see cpu_features.h); picks the tier
    int16_t Matrix[9]; // colour correction m0..m8, row by row (R', G', B'), 64 = 1.0
    // Extended feature word (kCpuExtAvx2, kCpuExtAvx512); weighs only where CpuFlags picks SSE4.1. Left out of an
    // initialiser it is 0, which keeps the tier CpuFlags picks.
    uint32_t CpuExtendedFlags;
};

// The mode the engine runs: the two option bits plus kDemosaicRgb24Output for "RGB3" output
// (every other destination format is written as 32-bit pixels). One of 0, 1, 4, 5, 8, 9, 12, 13.
uint32_t EffectiveDemosaicMode(uint32_t optionMode, uint32_t destinationFourcc);

// ---------------------------------------------------------------------------------------------
// Tiers
// ---------------------------------------------------------------------------------------------

enum class DemosaicTier : uint32_t { Scalar, Sse2, Ssse3, Sse41, Avx2, Avx512 };

// The first tier the feature words allow: AVX-512 (SSE4.1 in the feature word, AVX2 and AVX-512
// in the extended word), AVX2 (SSE4.1 and AVX2), then SSE4.1, SSSE3, SSE2, else scalar. All
// vector tiers write the same bytes.
DemosaicTier SelectDemosaicTier(uint32_t cpuFlags, uint32_t cpuExtendedFlags);

// ---------------------------------------------------------------------------------------------
// Demosaic
// ---------------------------------------------------------------------------------------------

// Frames the engine converts: at least 4 columns, an even width, at least 3 rows.
bool DemosaicAcceptsSize(uint32_t width, uint32_t height);

// Converts the Width x Height mosaic at source (rows packed Width bytes apart, top row first)
// into destination, writing source row 0 to the last destination row. Writes exactly Height rows
// of Width pixels and nothing else. A frame the engine does not accept, a phase above 3 or a
// destination whose rows do not fit in its Size leaves the destination untouched.
void Demosaic(const ImageDescriptor& destination, const uint8_t* source, BayerPhase phase,
              const DemosaicOptions& options);

} // namespace zeldcam
