// What the vector tiers of the demosaic engine share besides their row body
// (demosaic_vector_row.inc): the block layout, and the 128-bit primitives the body is written in.
// Everything here uses only SSE2, which every 64-bit x86 processor has, so it inlines into each
// tier's routines whatever their target; the SSSE3 and SSE4.1 tiers replace a few primitives
// with better instructions, and the AVX2 tier brings 256-bit ones of its own.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>

#include "driver_src/imaging/demosaic_rows.h"
#include "driver_src/imaging/vector_pixels.h"

namespace zeldcam::demosaic_vector {

// Where a block sits in its row: the first and last blocks build the missing outer neighbour by
// shifting instead of loading it, and repeat their border pixel afterwards.
enum class BlockEdge { Start, Middle, End };

// How the colour matrix is summed; every path gives the same bytes as the 32-bit one.
enum class MatrixPath {
    None,      // the mode has no matrix
    Wide,      // 16 x 16-bit products summed in 32-bit lanes: any matrix
    Narrow,    // 16-bit products and sums: no row's sum of |coefficient| x 255 leaves 16 bits
    BytePairs, // as Narrow, and every coefficient fits a signed byte: pixel byte pairs times
               // coefficient byte pairs, two products and their sum in one instruction
};

// The order of the pixels in a register of channel bytes. Natural: pixel i in lane i. EvenOdd:
// each 16-byte part holds its eight even pixels, then its eight odd ones (what packing the even
// pixels' words with the odd pixels' words gives).
enum class LaneOrder { Natural, EvenOdd };

// Lane of the pixel at lane `lane` of the natural order, within its 16-byte part.
constexpr int EvenOddLane(int lane) {
    return lane % 2 == 0 ? lane / 2 : 8 + lane / 2;
}

// Byte shuffle control from the EvenOdd order to the natural one.
constexpr std::array<int8_t, 16> EvenOddToNaturalControl() {
    std::array<int8_t, 16> control{};
    for (int i = 0; i < 16; ++i) {
        control[i] = static_cast<int8_t>(EvenOddLane(i));
    }
    return control;
}
alignas(16) inline constexpr std::array<int8_t, 16> kEvenOddToNatural = EvenOddToNaturalControl();

// The 24-bit interleave of 16 pixels (InterleaveRgb24Parts in demosaic_vector_row.inc, compiled
// with each tier that has byte shuffles): blue and green are first unpacked into (blue, green) byte
// pairs, pixels 0..7 in one register and 8..15 in the other; each 16-byte part of the 48-byte run
// blue, green, red, blue, ... is then one shuffle of the pairs that cover it (pixels 0..7, pixels
// 4..11 from the middle of the two registers, pixels 8..15) or'ed with one shuffle of red.
inline constexpr int kRgb24PartFirstPixel[3] = {0, 4, 8};

// Shuffle control for part `part` (bytes 16*part .. 16*part+15 of the run) from its pair register
// (pairs) or from red (!pairs); -128 clears a byte.
constexpr std::array<int8_t, 16> Rgb24ShuffleControl(int part, bool pairs) {
    std::array<int8_t, 16> control{};
    for (int i = 0; i < 16; ++i) {
        const int k = 16 * part + i;
        const int pixel = k / 3, channel = k % 3; // channel 0 blue, 1 green, 2 red
        if (pairs) {
            control[i] = channel < 2 ? static_cast<int8_t>(2 * (pixel - kRgb24PartFirstPixel[part]) + channel)
                                     : int8_t{-128};
        } else {
            control[i] = channel == 2 ? static_cast<int8_t>(pixel) : int8_t{-128};
        }
    }
    return control;
}

template <int Part, bool Pairs>
alignas(16) inline constexpr std::array<int8_t, 16> kRgb24ShuffleControl = Rgb24ShuffleControl(Part, Pairs);

// Every pixel a part needs lies in the pair register it is shuffled from.
static_assert(Rgb24ShuffleControl(1, true)[0] == 3 && Rgb24ShuffleControl(1, true)[15] == 13);
static_assert(Rgb24ShuffleControl(2, true)[14] == 15);

// The primitives of a vector tier with 16 pixels (one byte each) a register. The row body uses
// nothing else, so a tier of another width provides the same names for its own register type.
// Lanes are bytes numbered from the lowest address; "pairs" are adjacent byte or word lanes.
struct Vector128Ops {
    using Vec = __m128i;
    // All ones in a chosen lane, zero elsewhere.
    using LaneMask = __m128i;
    static constexpr uint32_t kBlockPixels = 16;        // pixels per block, one per byte lane
    static constexpr uintptr_t kStreamAlignment = 16;   // what a non-temporal store needs
    static constexpr bool kHasBytePairMultiply = false; // MultiplyAddBytePairs
    static constexpr bool kHasByteShuffle = false;      // Shuffle, AlignBytes8, StoreRgb24Parts
    // StoreRgb24<LaneOrder> / StoreRgb32<LaneOrder>: the stores take any lane order.
    static constexpr bool kStoresAnyLaneOrder = false;
    // OddWordsFrom: the 24-bit stores pair blue and green by a word blend (StoreRgb24ByParity).
    static constexpr bool kPairsByWordBlend = false;
    // Rows too narrow for the blocks: the same arithmetic one pixel at a time.
    static constexpr const DemosaicRowTable* kNarrowRows = &kRoundedMeanDemosaicRows;

    static ZELDCAM_ALWAYS_INLINE Vec Load(const uint8_t* p) { return vector_pixels::Load16(p); }
    // 16 bytes at a 16-byte aligned p, repeated in every 16-byte part of the register.
    static ZELDCAM_ALWAYS_INLINE Vec LoadRepeated(const void* p) {
        return _mm_load_si128(static_cast<const __m128i*>(p));
    }
    static ZELDCAM_ALWAYS_INLINE Vec Zero() { return _mm_setzero_si128(); }
    static ZELDCAM_ALWAYS_INLINE Vec SplatBytes(int8_t v) { return _mm_set1_epi8(v); }
    // Even lanes (oddLanes false) or odd lanes all ones, the others zero.
    static ZELDCAM_ALWAYS_INLINE Vec AlternateLanes(bool oddLanes) {
        return oddLanes ? _mm_set1_epi16(static_cast<int16_t>(0xFF00)) : _mm_set1_epi16(0x00FF);
    }
    // Lane 0 alone, the last lane alone: the border pixels of the first and last blocks.
    static ZELDCAM_ALWAYS_INLINE Vec FirstLane() {
        return _mm_setr_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    static ZELDCAM_ALWAYS_INLINE Vec LastLane() {
        return _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1);
    }
    // Lane i takes lane i-1 (lane 0 gets 0), or lane i+1 (the last lane gets 0).
    static ZELDCAM_ALWAYS_INLINE Vec FromPreviousLane(Vec v) { return _mm_slli_si128(v, 1); }
    static ZELDCAM_ALWAYS_INLINE Vec FromNextLane(Vec v) { return _mm_srli_si128(v, 1); }

    // Unsigned bytes.
    static ZELDCAM_ALWAYS_INLINE Vec Avg(Vec a, Vec b) { return _mm_avg_epu8(a, b); } // rounds up
    static ZELDCAM_ALWAYS_INLINE Vec SubSat(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec Min(Vec a, Vec b) { return _mm_min_epu8(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec Max(Vec a, Vec b) { return _mm_max_epu8(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec Equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
    // Per lane: ifSet where mask is all ones, ifClear where it is zero.
    static ZELDCAM_ALWAYS_INLINE Vec Select(LaneMask mask, Vec ifSet, Vec ifClear) {
        return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
    }

    // Widening and narrowing. The pack of two registers undoes the low/high unpack of one.
    static ZELDCAM_ALWAYS_INLINE Vec UnpackLo8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec UnpackHi8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec UnpackLo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec UnpackHi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec PackSigned32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec PackUnsigned16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }

    // 16- and 32-bit arithmetic for the colour matrix.
    static ZELDCAM_ALWAYS_INLINE Vec Add16(Vec a, Vec b) { return _mm_add_epi16(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec Add32(Vec a, Vec b) { return _mm_add_epi32(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec MultiplyLow16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
    static ZELDCAM_ALWAYS_INLINE Vec MultiplyAddPairs16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
    // Word k = (low[2k], high[2k]): the even pixels' bytes of two registers as byte pairs.
    static ZELDCAM_ALWAYS_INLINE Vec PairEvenLanes(Vec low, Vec high) {
        return _mm_or_si128(_mm_and_si128(low, _mm_set1_epi16(0x00FF)), _mm_slli_epi16(high, 8));
    }
    // Word k = (low[2k+1], high[2k+1]): the odd pixels' bytes.
    static ZELDCAM_ALWAYS_INLINE Vec PairOddLanes(Vec low, Vec high) {
        return _mm_or_si128(_mm_srli_epi16(low, 8),
                            _mm_and_si128(high, _mm_set1_epi16(static_cast<int16_t>(0xFF00))));
    }
    // Arithmetic shifts right by 6, the matrix's 64 = 1.0 (toward minus infinity).
    static ZELDCAM_ALWAYS_INLINE Vec DivideBy64Down16(Vec v) { return _mm_srai_epi16(v, 6); }
    static ZELDCAM_ALWAYS_INLINE Vec DivideBy64Down32(Vec v) { return _mm_srai_epi32(v, 6); }

    static ZELDCAM_ALWAYS_INLINE void StoreRgb32(uint8_t* p, Vec blue, Vec green, Vec red, bool stream) {
        Vec px[4];
        InterleaveBgr0(blue, green, red, px);
        for (int i = 0; i < 4; ++i) {
            vector_pixels::Store16(p + 16 * i, px[i], stream);
        }
    }
    static ZELDCAM_ALWAYS_INLINE void StoreRgb24(uint8_t* p, Vec blue, Vec green, Vec red, bool stream) {
        Vec px[4];
        InterleaveBgr0(blue, green, red, px);
        vector_pixels::Store16PixelsAs24(p, px, stream);
    }

    // The 16 pixels as four registers of blue, green, red, 0.
    static ZELDCAM_ALWAYS_INLINE void InterleaveBgr0(Vec blue, Vec green, Vec red, Vec (&out)[4]) {
        const Vec zero = _mm_setzero_si128();
        const Vec bgLow = _mm_unpacklo_epi8(blue, green);
        const Vec bgHigh = _mm_unpackhi_epi8(blue, green);
        const Vec r0Low = _mm_unpacklo_epi8(red, zero);
        const Vec r0High = _mm_unpackhi_epi8(red, zero);
        out[0] = _mm_unpacklo_epi16(bgLow, r0Low);
        out[1] = _mm_unpackhi_epi16(bgLow, r0Low);
        out[2] = _mm_unpacklo_epi16(bgHigh, r0High);
        out[3] = _mm_unpackhi_epi16(bgHigh, r0High);
    }
};

} // namespace zeldcam::demosaic_vector
