// AVX-512 tier of the demosaic engine: the row body of the other vector tiers on 64 pixels a
// register. Lane choices live in mask registers, so a selection is one blend instead of the
// three operations a byte blend of 256 bits costs; the interleaved stores are byte permutes
// across the whole register. Byte-wise arithmetic is the same per lane as in the other tiers;
// what crosses the four 16-byte quarters of a register is spelled out here. Every function is
// compiled for AVX-512 through its target attribute, so the rest of the driver stays baseline;
// the tier runs only where the processor and the operating system support it.
#include <immintrin.h>

#include <array>

// The compiler's own AVX-512 intrinsics pass a deliberately undefined register as the unused
// merge source of their unmasked forms, which its uninitialised-value warnings flag once inlined
// here. Nothing in this file reads an undefined value.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "driver_src/imaging/demosaic_vector_kernel.h"

namespace zeldcam {

namespace avx512_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

using demosaic_vector::LaneOrder;

// Byte permute tables: entry k of an output register names its source byte, 0..63 from the
// first table register and 64..127 from the second.
using PermuteTable = std::array<uint8_t, 64>;

// Where pixel p of the block sits in a channel register of the given order.
constexpr uint8_t PixelLane(uint32_t pixel, LaneOrder order) {
    const uint32_t part = pixel / 16 * 16;
    return static_cast<uint8_t>(
        order == LaneOrder::Natural ? pixel : part + demosaic_vector::EvenOddLane(int(pixel % 16)));
}

// 24-bit output: the 192 bytes of 64 pixels are three registers. Byte k of register j belongs to
// pixel (64j + k) / 3 and channel (64j + k) % 3 (blue, green, red); the register is three masked
// one-source permutes with the same table, one per channel. (A one-source permute costs half
// what a two-source one does here.)
constexpr PermuteTable Rgb24PixelTable(int j, LaneOrder order) {
    PermuteTable table{};
    for (uint32_t k = 0; k < 64; ++k) {
        table[k] = PixelLane((64 * j + k) / 3, order);
    }
    return table;
}

constexpr __mmask64 Rgb24ChannelBytes(int j, uint32_t channel) {
    __mmask64 mask = 0;
    for (uint32_t k = 0; k < 64; ++k) {
        if ((64 * j + k) % 3 == channel) {
            mask |= __mmask64{1} << k;
        }
    }
    return mask;
}

// 32-bit output: four registers of 16 pixels. Pairs register h holds the (blue, green) pairs of
// pixels 32h..32h+31; output j takes pixels 16j.. from pairs register j / 2 and red, and its
// fourth bytes are cleared by the permute's zero mask.
constexpr PermuteTable Rgb32PairsTable(int h, LaneOrder order) {
    PermuteTable table{};
    for (uint32_t i = 0; i < 32; ++i) {
        table[2 * i] = PixelLane(32 * h + i, order);
        table[2 * i + 1] = static_cast<uint8_t>(64 + PixelLane(32 * h + i, order));
    }
    return table;
}

constexpr PermuteTable Rgb32OutputTable(int j, LaneOrder order) {
    PermuteTable table{};
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t pair = 16 * (j % 2) + i;
        table[4 * i] = static_cast<uint8_t>(2 * pair);
        table[4 * i + 1] = static_cast<uint8_t>(2 * pair + 1);
        table[4 * i + 2] = static_cast<uint8_t>(64 + PixelLane(16 * j + i, order));
        table[4 * i + 3] = 0; // cleared
    }
    return table;
}
inline constexpr __mmask64 kRgb32ColourBytes = 0x7777777777777777ull;

template <int J, LaneOrder Order>
alignas(64) inline constexpr PermuteTable kRgb24Pixels = Rgb24PixelTable(J, Order);
template <int H, LaneOrder Order>
alignas(64) inline constexpr PermuteTable kRgb32Pairs = Rgb32PairsTable(H, Order);
template <int J, LaneOrder Order>
alignas(64) inline constexpr PermuteTable kRgb32Output = Rgb32OutputTable(J, Order);

static_assert(Rgb24PixelTable(2, LaneOrder::Natural)[63] == 63 && (Rgb24ChannelBytes(1, 1) & 1) == 1);
static_assert((Rgb24ChannelBytes(0, 0) | Rgb24ChannelBytes(0, 1) | Rgb24ChannelBytes(0, 2)) == ~__mmask64{0});
static_assert(PixelLane(17, LaneOrder::EvenOdd) == 24 && PixelLane(62, LaneOrder::EvenOdd) == 55);

struct TierOps {
    using Vec = __m512i;
    using LaneMask = __mmask64;
    static constexpr uint32_t kBlockPixels = 64;
    static constexpr uintptr_t kStreamAlignment = 64;
    static constexpr bool kHasBytePairMultiply = true;
    // The 24-bit store is StoreRgb24 below, not the 16-byte shuffles of the narrower tiers.
    static constexpr bool kHasByteShuffle = false;
    // The stores permute every byte by a table, so the byte-pair matrix can leave the pixels in
    // the order its pairing by parity gives.
    static constexpr bool kStoresAnyLaneOrder = true;
    static constexpr bool kPairsByWordBlend = false;
    // Rows too narrow for 64-pixel blocks take the AVX2 tier, which writes the same bytes.
    static constexpr const DemosaicRowTable* kNarrowRows = &kAvx2DemosaicRows;

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Load(const uint8_t* p) {
        return _mm512_loadu_si512(p);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec LoadRepeated(const void* p) {
        return _mm512_broadcast_i32x4(_mm_load_si128(static_cast<const __m128i*>(p)));
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Zero() { return _mm512_setzero_si512(); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec SplatBytes(int8_t v) { return _mm512_set1_epi8(v); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE LaneMask AlternateLanes(bool oddLanes) {
        return oddLanes ? 0xAAAAAAAAAAAAAAAAull : 0x5555555555555555ull;
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE LaneMask FirstLane() { return 1; }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE LaneMask LastLane() { return 1ull << 63; }
    // The byte shifts work per quarter; the byte that crosses between quarters comes from a copy
    // of the register with its quarters moved over by one.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec FromPreviousLane(Vec v) {
        const Vec quartersUp = _mm512_alignr_epi64(v, _mm512_setzero_si512(), 6); // {0, q0, q1, q2}
        return _mm512_alignr_epi8(v, quartersUp, 15);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec FromNextLane(Vec v) {
        const Vec quartersDown = _mm512_alignr_epi64(_mm512_setzero_si512(), v, 2); // {q1, q2, q3, 0}
        return _mm512_alignr_epi8(quartersDown, v, 1);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Avg(Vec a, Vec b) { return _mm512_avg_epu8(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec SubSat(Vec a, Vec b) {
        return _mm512_subs_epu8(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Min(Vec a, Vec b) { return _mm512_min_epu8(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Max(Vec a, Vec b) { return _mm512_max_epu8(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE LaneMask Equal(Vec a, Vec b) {
        return _mm512_cmpeq_epi8_mask(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Select(LaneMask mask, Vec ifSet, Vec ifClear) {
        return _mm512_mask_blend_epi8(mask, ifClear, ifSet);
    }

    // Unpacks and packs work per quarter: a pack of the low and high unpacks of one register puts
    // every pixel back where it was.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackLo8(Vec a, Vec b) {
        return _mm512_unpacklo_epi8(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackHi8(Vec a, Vec b) {
        return _mm512_unpackhi_epi8(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackLo16(Vec a, Vec b) {
        return _mm512_unpacklo_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackHi16(Vec a, Vec b) {
        return _mm512_unpackhi_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PackSigned32(Vec a, Vec b) {
        return _mm512_packs_epi32(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PackUnsigned16(Vec a, Vec b) {
        return _mm512_packus_epi16(a, b);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Add16(Vec a, Vec b) {
        return _mm512_add_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Add32(Vec a, Vec b) {
        return _mm512_add_epi32(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec MultiplyLow16(Vec a, Vec b) {
        return _mm512_mullo_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec MultiplyAddPairs16(Vec a, Vec b) {
        return _mm512_madd_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec MultiplyAddBytePairs(Vec pixels, Vec coefficients) {
        return _mm512_maddubs_epi16(pixels, coefficients);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PairEvenLanes(Vec low, Vec high) {
        return _mm512_mask_blend_epi8(AlternateLanes(true), low, _mm512_slli_epi16(high, 8));
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PairOddLanes(Vec low, Vec high) {
        return _mm512_mask_blend_epi8(AlternateLanes(true), _mm512_srli_epi16(low, 8), high);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec DivideBy64Down16(Vec v) {
        return _mm512_srai_epi16(v, 6);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec DivideBy64Down32(Vec v) {
        return _mm512_srai_epi32(v, 6);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Permute(const PermuteTable& table, Vec low,
                                                                 Vec high) {
        return _mm512_permutex2var_epi8(low, _mm512_load_si512(table.data()), high);
    }
    // A non-temporal store to a 64-byte aligned p, else a plain one.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void Store64(uint8_t* p, Vec v, bool stream) {
        if (stream) {
            _mm512_stream_si512(reinterpret_cast<__m512i*>(p), v);
        } else {
            _mm512_storeu_si512(p, v);
        }
    }

    template <int J, LaneOrder Order>
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Rgb24Part(Vec blue, Vec green, Vec red) {
        const Vec pixels = _mm512_load_si512(kRgb24Pixels<J, Order>.data());
        const Vec part = _mm512_maskz_permutexvar_epi8(Rgb24ChannelBytes(J, 0), pixels, blue);
        const Vec withGreen = _mm512_mask_permutexvar_epi8(part, Rgb24ChannelBytes(J, 1), pixels, green);
        return _mm512_mask_permutexvar_epi8(withGreen, Rgb24ChannelBytes(J, 2), pixels, red);
    }
    template <LaneOrder Order>
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void StoreRgb24(uint8_t* p, Vec blue, Vec green, Vec red,
                                                                     bool stream) {
        Store64(p, Rgb24Part<0, Order>(blue, green, red), stream);
        Store64(p + 64, Rgb24Part<1, Order>(blue, green, red), stream);
        Store64(p + 128, Rgb24Part<2, Order>(blue, green, red), stream);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Rgb32Part(const PermuteTable& table, Vec pairs,
                                                                   Vec red) {
        return _mm512_maskz_permutex2var_epi8(kRgb32ColourBytes, pairs, _mm512_load_si512(table.data()), red);
    }
    template <LaneOrder Order>
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void StoreRgb32(uint8_t* p, Vec blue, Vec green, Vec red,
                                                                     bool stream) {
        const Vec pairsLow = Permute(kRgb32Pairs<0, Order>, blue, green);
        const Vec pairsHigh = Permute(kRgb32Pairs<1, Order>, blue, green);
        Store64(p, Rgb32Part(kRgb32Output<0, Order>, pairsLow, red), stream);
        Store64(p + 64, Rgb32Part(kRgb32Output<1, Order>, pairsLow, red), stream);
        Store64(p + 128, Rgb32Part(kRgb32Output<2, Order>, pairsHigh, red), stream);
        Store64(p + 192, Rgb32Part(kRgb32Output<3, Order>, pairsHigh, red), stream);
    }
};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace avx512_tier

const DemosaicRowTable kAvx512DemosaicRows = avx512_tier::kTierRows;

} // namespace zeldcam
