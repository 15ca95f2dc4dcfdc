// Building blocks the three vector tiers of the demosaic engine share. Everything here uses only
// SSE2, which every 64-bit x86 processor has, so it inlines into each tier's routines whatever
// their target; what differs between tiers (lane selection, 24-bit interleave) lives in the tier
// files.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "driver_src/imaging/demosaic_rows.h"
#include "driver_src/imaging/vector_pixels.h"

namespace zeldcam::demosaic_vector {

using vector_pixels::Load16;
using vector_pixels::Store16;

// A block is 16 output pixels starting at an even column, so lane parity is column parity.
inline constexpr uint32_t kBlockPixels = 16;
// The first block reads one byte past its end and the last block one byte before its start; a
// row needs room for both without either leaving the row.
inline constexpr uint32_t kMinVectorWidth = kBlockPixels + 2;

// Where a block sits in its row: the first and last blocks build the missing outer neighbour by
// shifting instead of loading it, and repeat their border pixel afterwards.
enum class BlockEdge { Start, Middle, End };

// Samples of three rows around the 16 pixels of a block: m = column x-1, 0 = column x, p = x+1.
struct MosaicBlock {
    __m128i Am, A0, Ap; // row above
    __m128i Cm, C0, Cp; // current row
    __m128i Bm, B0, Bp; // row below
};

// Loads the three neighbours of row p at columns x-1, x, x+1 without touching bytes outside it.
template <BlockEdge Edge>
ZELDCAM_ALWAYS_INLINE void LoadRowNeighbours(const uint8_t* p, uint32_t x, __m128i& m, __m128i& c,
                                             __m128i& n) {
    if constexpr (Edge == BlockEdge::Start) {
        c = Load16(p);
        m = _mm_slli_si128(c, 1); // lane 0 has no left neighbour; its pixel is replaced later
        n = Load16(p + 1);
    } else if constexpr (Edge == BlockEdge::End) {
        m = Load16(p + x - 1);
        c = Load16(p + x);
        n = _mm_srli_si128(c, 1); // lane 15 has no right neighbour; its pixel is replaced later
    } else {
        m = Load16(p + x - 1);
        c = Load16(p + x);
        n = Load16(p + x + 1);
    }
}

template <BlockEdge Edge>
ZELDCAM_ALWAYS_INLINE MosaicBlock LoadBlock(const DemosaicRowWindow& w, uint32_t x) {
    MosaicBlock block;
    LoadRowNeighbours<Edge>(w.Above, x, block.Am, block.A0, block.Ap);
    LoadRowNeighbours<Edge>(w.Current, x, block.Cm, block.C0, block.Cp);
    LoadRowNeighbours<Edge>(w.Below, x, block.Bm, block.B0, block.Bp);
    return block;
}

ZELDCAM_ALWAYS_INLINE __m128i AbsDiff(__m128i a, __m128i b) {
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

// Every candidate value of the interpolation for all 16 lanes, with the masks of the decisions.
// The tier picks per lane which candidate a pixel takes.
struct BlockCandidates {
    __m128i Horizontal;     // mean2(C[x-1], C[x+1])
    __m128i Vertical;       // mean2(A[x], B[x])
    __m128i Cross;          // mean2(Vertical, Horizontal): green when both gradients are equal
    __m128i Diagonal;       // mean2(mean2(NW, SW), mean2(NE, SE))
    __m128i HorizontalWins; // |C[x-1] - C[x+1]| < |A[x] - B[x]|
    __m128i VerticalWins;   // |A[x] - B[x]| < |C[x-1] - C[x+1]|
    __m128i Flat;           // |NW - NE| <= 6 and |NW - SW| <= 6
};

ZELDCAM_ALWAYS_INLINE BlockCandidates ComputeCandidates(const MosaicBlock& in) {
    BlockCandidates out;
    out.Horizontal = _mm_avg_epu8(in.Cm, in.Cp);
    out.Vertical = _mm_avg_epu8(in.A0, in.B0);
    out.Cross = _mm_avg_epu8(out.Vertical, out.Horizontal);
    out.Diagonal = _mm_avg_epu8(_mm_avg_epu8(in.Am, in.Bm), _mm_avg_epu8(in.Ap, in.Bp));

    // Unsigned byte order through the saturating difference: a < b exactly when b - a > 0.
    const __m128i zero = _mm_setzero_si128();
    const __m128i dh = AbsDiff(in.Cm, in.Cp);
    const __m128i dv = AbsDiff(in.A0, in.B0);
    out.HorizontalWins = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(dv, dh), zero), _mm_set1_epi8(-1));
    out.VerticalWins = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(dh, dv), zero), _mm_set1_epi8(-1));

    // Flat: both differences are at most 6, that is, nothing is left after subtracting 6.
    const __m128i limit = _mm_set1_epi8(6);
    const __m128i excess = _mm_or_si128(_mm_subs_epu8(AbsDiff(in.Am, in.Ap), limit),
                                        _mm_subs_epu8(AbsDiff(in.Am, in.Bm), limit));
    out.Flat = _mm_cmpeq_epi8(excess, zero);
    return out;
}

// Lanes holding the row's non-green colour.
template <uint32_t Arrangement> ZELDCAM_ALWAYS_INLINE __m128i NonGreenLanes() {
    return ArrangementTraits<Arrangement>::kNonGreenAtOddColumns
               ? _mm_set1_epi16(static_cast<int16_t>(0xFF00))
               : _mm_set1_epi16(0x00FF);
}

// Lane 0 alone, lane 15 alone: the border pixels of the first and last blocks.
ZELDCAM_ALWAYS_INLINE __m128i FirstLane() {
    return _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}
ZELDCAM_ALWAYS_INLINE __m128i LastLane() {
    return _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
}

// ---------------------------------------------------------------------------------------------
// Colour matrix
// ---------------------------------------------------------------------------------------------

// The matrix coefficients in registers, loaded once per row (see DemosaicState::MatrixPairs).
struct MatrixLanes {
    __m128i RedGreen[3]; // {m(3c), m(3c+1)} pairs for output channel c = R', G', B'
    __m128i BlueZero[3]; // {m(3c+2), 0} pairs
    __m128i Splat[9];    // each coefficient in all eight 16-bit lanes
    bool FitsInt16;      // sums cannot leave 16 bits: the narrow path gives the same result
};

ZELDCAM_ALWAYS_INLINE MatrixLanes LoadMatrixLanes(const DemosaicState& state) {
    MatrixLanes lanes;
    for (int c = 0; c < 3; ++c) {
        lanes.RedGreen[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(state.MatrixPairs[c][0]));
        lanes.BlueZero[c] = _mm_load_si128(reinterpret_cast<const __m128i*>(state.MatrixPairs[c][1]));
    }
    for (int k = 0; k < 9; ++k) {
        lanes.Splat[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(state.MatrixSplat[k]));
    }
    lanes.FitsInt16 = state.MatrixFitsInt16;
    return lanes;
}

// The matrix in 16-bit lanes, for matrices whose sums cannot leave 16 bits: the same sums and
// the same shift as the 32-bit path, eight pixels a register instead of four.
ZELDCAM_ALWAYS_INLINE void ApplyMatrixNarrow(const MatrixLanes& m, __m128i& blue, __m128i& green,
                                             __m128i& red) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i r[2] = {_mm_unpacklo_epi8(red, zero), _mm_unpackhi_epi8(red, zero)};
    const __m128i g[2] = {_mm_unpacklo_epi8(green, zero), _mm_unpackhi_epi8(green, zero)};
    const __m128i b[2] = {_mm_unpacklo_epi8(blue, zero), _mm_unpackhi_epi8(blue, zero)};
    __m128i channels[3];
    for (int c = 0; c < 3; ++c) {
        __m128i halves[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r[h], m.Splat[3 * c]),
                                                            _mm_mullo_epi16(g[h], m.Splat[3 * c + 1])),
                                              _mm_mullo_epi16(b[h], m.Splat[3 * c + 2]));
            halves[h] = _mm_srai_epi16(sum, 6);
        }
        channels[c] = _mm_packus_epi16(halves[0], halves[1]);
    }
    red = channels[0];
    green = channels[1];
    blue = channels[2];
}

// One output channel for four pixels: (m_a R + m_b G) + (m_c B + 0) in 32-bit lanes, so no
// legal coefficient can wrap a bright pixel around. The arithmetic shift rounds toward minus
// infinity where the scalar division rounds toward zero; the two differ only for sums between
// -64 and 0, which both clamp to 0.
ZELDCAM_ALWAYS_INLINE __m128i MatrixChannel(__m128i redGreen, __m128i blueZero, __m128i mRg, __m128i mB) {
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(redGreen, mRg), _mm_madd_epi16(blueZero, mB));
    return _mm_srai_epi32(sum, 6);
}

// Applies the matrix to the 16 pixels of a block in place.
ZELDCAM_ALWAYS_INLINE void ApplyMatrix(const MatrixLanes& m, __m128i& blue, __m128i& green, __m128i& red) {
    if (m.FitsInt16) {
        ApplyMatrixNarrow(m, blue, green, red);
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    // (R, G) and (B, 0) as 16-bit pairs, four pixels per register.
    const __m128i rgLow = _mm_unpacklo_epi8(red, green);
    const __m128i rgHigh = _mm_unpackhi_epi8(red, green);
    const __m128i bLow = _mm_unpacklo_epi8(blue, zero);
    const __m128i bHigh = _mm_unpackhi_epi8(blue, zero);
    const __m128i rg[4] = {_mm_unpacklo_epi8(rgLow, zero), _mm_unpackhi_epi8(rgLow, zero),
                           _mm_unpacklo_epi8(rgHigh, zero), _mm_unpackhi_epi8(rgHigh, zero)};
    const __m128i bz[4] = {_mm_unpacklo_epi16(bLow, zero), _mm_unpackhi_epi16(bLow, zero),
                           _mm_unpacklo_epi16(bHigh, zero), _mm_unpackhi_epi16(bHigh, zero)};
    __m128i channels[3];
    for (int c = 0; c < 3; ++c) {
        const __m128i q0 = MatrixChannel(rg[0], bz[0], m.RedGreen[c], m.BlueZero[c]);
        const __m128i q1 = MatrixChannel(rg[1], bz[1], m.RedGreen[c], m.BlueZero[c]);
        const __m128i q2 = MatrixChannel(rg[2], bz[2], m.RedGreen[c], m.BlueZero[c]);
        const __m128i q3 = MatrixChannel(rg[3], bz[3], m.RedGreen[c], m.BlueZero[c]);
        // Signed saturation to 16 bits keeps the sign and the "above 255"; the unsigned byte
        // pack then clamps to 0..255.
        channels[c] = _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3));
    }
    red = channels[0];
    green = channels[1];
    blue = channels[2];
}

// The 16 pixels as four registers of blue, green, red, 0.
ZELDCAM_ALWAYS_INLINE void InterleaveBgr0(__m128i blue, __m128i green, __m128i red, __m128i (&out)[4]) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bgLow = _mm_unpacklo_epi8(blue, green);
    const __m128i bgHigh = _mm_unpackhi_epi8(blue, green);
    const __m128i r0Low = _mm_unpacklo_epi8(red, zero);
    const __m128i r0High = _mm_unpackhi_epi8(red, zero);
    out[0] = _mm_unpacklo_epi16(bgLow, r0Low);
    out[1] = _mm_unpackhi_epi16(bgLow, r0Low);
    out[2] = _mm_unpacklo_epi16(bgHigh, r0High);
    out[3] = _mm_unpackhi_epi16(bgHigh, r0High);
}

ZELDCAM_ALWAYS_INLINE void StoreRgb32(uint8_t* p, __m128i blue, __m128i green, __m128i red, bool stream) {
    __m128i px[4];
    InterleaveBgr0(blue, green, red, px);
    for (int i = 0; i < 4; ++i) {
        Store16(p + 16 * i, px[i], stream);
    }
}

} // namespace zeldcam::demosaic_vector
