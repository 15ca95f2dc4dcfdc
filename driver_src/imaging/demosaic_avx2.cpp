// AVX2 tier of the demosaic engine: the row body of the other vector tiers on 32 pixels a
// register. Byte-wise arithmetic is the same per lane; what crosses the two 16-byte halves of a
// register (the one-pixel shifts at the row ends and the interleaved stores) is spelled out here.
// Every function is compiled for AVX2 through its target attribute, so the rest of the driver
// stays baseline; the tier runs only where the processor and the operating system support AVX2.
#include <immintrin.h>

#include "driver_src/imaging/demosaic_ssse3_ops.h"

namespace zeldcam {

namespace avx2_tier {

#define ZELDCAM_TIER_TARGET __attribute__((target("avx2")))

struct TierOps {
    using Vec = __m256i;
    using LaneMask = __m256i;
    static constexpr uint32_t kBlockPixels = 32;
    static constexpr uintptr_t kStreamAlignment = 32;
    static constexpr bool kHasBytePairMultiply = true;
    static constexpr bool kHasByteShuffle = true;
    static constexpr bool kStoresAnyLaneOrder = false;
    // A byte selection costs three operations here, a word blend one.
    static constexpr bool kPairsByWordBlend = true;
    // Rows too narrow for 32-pixel blocks take the SSE4.1 tier, which writes the same bytes.
    static constexpr const DemosaicRowTable* kNarrowRows = &kSse41DemosaicRows;

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Load(const uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec LoadRepeated(const void* p) {
        return _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(p)));
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Zero() { return _mm256_setzero_si256(); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec SplatBytes(int8_t v) { return _mm256_set1_epi8(v); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec AlternateLanes(bool oddLanes) {
        return oddLanes ? _mm256_set1_epi16(static_cast<int16_t>(0xFF00)) : _mm256_set1_epi16(0x00FF);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec FirstLane() {
        return _mm256_setr_epi64x(0xFF, 0, 0, 0);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec LastLane() {
        return _mm256_setr_epi64x(0, 0, 0, static_cast<int64_t>(0xFF00000000000000ull));
    }
    // The byte shifts work per half; the byte that crosses between the halves comes from a copy
    // of the register with its halves moved over by one half.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec FromPreviousLane(Vec v) {
        const Vec lowHalfUp = _mm256_permute2x128_si256(v, v, 0x08); // {0, low half}
        return _mm256_alignr_epi8(v, lowHalfUp, 15);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec FromNextLane(Vec v) {
        const Vec highHalfDown = _mm256_permute2x128_si256(v, v, 0x81); // {high half, 0}
        return _mm256_alignr_epi8(highHalfDown, v, 1);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Avg(Vec a, Vec b) { return _mm256_avg_epu8(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec SubSat(Vec a, Vec b) {
        return _mm256_subs_epu8(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Min(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Max(Vec a, Vec b) { return _mm256_max_epu8(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Equal(Vec a, Vec b) {
        return _mm256_cmpeq_epi8(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Select(Vec mask, Vec ifSet, Vec ifClear) {
        return _mm256_blendv_epi8(ifClear, ifSet, mask);
    }

    // Unpacks and packs work per half: a pack of the low and high unpacks of one register puts
    // every pixel back where it was.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackLo8(Vec a, Vec b) {
        return _mm256_unpacklo_epi8(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackHi8(Vec a, Vec b) {
        return _mm256_unpackhi_epi8(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackLo16(Vec a, Vec b) {
        return _mm256_unpacklo_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec UnpackHi16(Vec a, Vec b) {
        return _mm256_unpackhi_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PackSigned32(Vec a, Vec b) {
        return _mm256_packs_epi32(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PackUnsigned16(Vec a, Vec b) {
        return _mm256_packus_epi16(a, b);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Add16(Vec a, Vec b) {
        return _mm256_add_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Add32(Vec a, Vec b) {
        return _mm256_add_epi32(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec MultiplyLow16(Vec a, Vec b) {
        return _mm256_mullo_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec MultiplyAddPairs16(Vec a, Vec b) {
        return _mm256_madd_epi16(a, b);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec MultiplyAddBytePairs(Vec pixels, Vec coefficients) {
        return _mm256_maddubs_epi16(pixels, coefficients);
    }
    // Even 16-bit words from evenSource, odd ones from oddSource.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec OddWordsFrom(Vec evenSource, Vec oddSource) {
        return _mm256_blend_epi16(evenSource, oddSource, 0xAA);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PairEvenLanes(Vec low, Vec high) {
        return _mm256_or_si256(_mm256_and_si256(low, _mm256_set1_epi16(0x00FF)), _mm256_slli_epi16(high, 8));
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec PairOddLanes(Vec low, Vec high) {
        return _mm256_or_si256(_mm256_srli_epi16(low, 8),
                               _mm256_and_si256(high, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))));
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec DivideBy64Down16(Vec v) {
        return _mm256_srai_epi16(v, 6);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec DivideBy64Down32(Vec v) {
        return _mm256_srai_epi32(v, 6);
    }

    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec Shuffle(Vec v, Vec control) {
        return _mm256_shuffle_epi8(v, control);
    }
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE Vec AlignBytes8(Vec high, Vec low) {
        return _mm256_alignr_epi8(high, low, 8);
    }

    // A non-temporal store to a 32-byte aligned p.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void Stream32(uint8_t* p, Vec v) {
        _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v);
    }
    // The low half of v at low and the high half at high.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void StoreHalves(uint8_t* low, uint8_t* high, Vec v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
    }

    // The interleave works per half, giving the three 16-byte parts of pixels 0..15 in the low
    // halves and those of pixels 16..31 in the high halves. Plain stores write each half where it
    // belongs; streaming stores need whole aligned registers, which three half moves make.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void StoreRgb24Parts(uint8_t* p, const Vec (&parts)[3],
                                                                          bool stream) {
        // parts: bytes 0..15 | 48..63, 16..31 | 64..79, 32..47 | 80..95
        if (stream) {
            Stream32(p, _mm256_permute2x128_si256(parts[0], parts[1], 0x20));
            Stream32(p + 32, _mm256_blend_epi32(parts[2], parts[0], 0xF0));
            Stream32(p + 64, _mm256_permute2x128_si256(parts[1], parts[2], 0x31));
        } else {
            StoreHalves(p, p + 48, parts[0]);
            StoreHalves(p + 16, p + 64, parts[1]);
            StoreHalves(p + 32, p + 80, parts[2]);
        }
    }

    // The per-half unpacks give 4-pixel groups {0 | 4}, {1 | 5}, {2 | 6} and {3 | 7} (pixels
    // 4g..4g+3 are group g). Plain stores write each half where it belongs; streaming stores
    // need whole aligned registers, so the groups are first ordered {0, 2, 4, 6 | 1, 3, 5, 7},
    // which makes the four results groups {0 | 1}, {2 | 3}, {4 | 5} and {6 | 7}.
    static ZELDCAM_TIER_TARGET ZELDCAM_ALWAYS_INLINE void StoreRgb32(uint8_t* p, Vec blue, Vec green, Vec red,
                                                                     bool stream) {
        if (stream) {
            const Vec order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
            blue = _mm256_permutevar8x32_epi32(blue, order);
            green = _mm256_permutevar8x32_epi32(green, order);
            red = _mm256_permutevar8x32_epi32(red, order);
        }
        const Vec zero = _mm256_setzero_si256();
        const Vec bgLow = _mm256_unpacklo_epi8(blue, green);
        const Vec bgHigh = _mm256_unpackhi_epi8(blue, green);
        const Vec r0Low = _mm256_unpacklo_epi8(red, zero);
        const Vec r0High = _mm256_unpackhi_epi8(red, zero);
        const Vec pixels[4] = {_mm256_unpacklo_epi16(bgLow, r0Low), _mm256_unpackhi_epi16(bgLow, r0Low),
                               _mm256_unpacklo_epi16(bgHigh, r0High), _mm256_unpackhi_epi16(bgHigh, r0High)};
        if (stream) {
            Stream32(p, pixels[0]);
            Stream32(p + 32, pixels[1]);
            Stream32(p + 64, pixels[2]);
            Stream32(p + 96, pixels[3]);
        } else {
            StoreHalves(p, p + 64, pixels[0]);
            StoreHalves(p + 16, p + 80, pixels[1]);
            StoreHalves(p + 32, p + 96, pixels[2]);
            StoreHalves(p + 48, p + 112, pixels[3]);
        }
    }
};

#include "driver_src/imaging/demosaic_vector_row.inc"

#undef ZELDCAM_TIER_TARGET

} // namespace avx2_tier

const DemosaicRowTable kAvx2DemosaicRows = avx2_tier::kTierRows;

} // namespace zeldcam
