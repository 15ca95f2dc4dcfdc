// Grey expansion with 256-bit byte shuffles: 32 grey bytes become 96 output bytes. Each 32-byte
// store takes its bytes from one 16-byte half of the grey run per 16-byte half of the register,
// so the loads put the right half in each (broadcasting a half where both need the same) and
// three in-half shuffles do the rest. Compiled for AVX2 through the target attribute; chosen only
// where the processor and the operating system support AVX2.
#include <immintrin.h>

#include <array>

#include "driver_src/imaging/grey_expand_rows.h"
#include "driver_src/imaging/vector_pixels.h"

namespace zeldcam {

namespace {

constexpr uint32_t kBlockPixels = 32;

// Output byte k of a 96-byte run repeats grey byte k / 3, counted from the start of the 16-byte
// half of the grey run that the register half holding byte k was loaded with.
constexpr std::array<int8_t, 32> TripleControl(int store) {
    std::array<int8_t, 32> control{};
    for (int i = 0; i < 32; ++i) {
        const int k = 32 * store + i;
        control[i] = static_cast<int8_t>((k / 3) % 16);
    }
    return control;
}

alignas(32) constexpr std::array<int8_t, 32> kTriple[3] = {TripleControl(0), TripleControl(1),
                                                           TripleControl(2)};

// Output bytes 0..47 come from grey bytes 0..15 and 48..95 from 16..31: store 0 needs the first
// half twice, store 1 the two halves in order, store 2 the second half twice.
static_assert(TripleControl(0)[31] == 10 && TripleControl(1)[15] == 15 && TripleControl(1)[16] == 0);

__attribute__((target("avx2"))) ZELDCAM_ALWAYS_INLINE __m256i LoadControl(int store) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(kTriple[store].data()));
}

__attribute__((target("avx2"))) ZELDCAM_ALWAYS_INLINE __m256i Broadcast16(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

__attribute__((target("avx2"))) ZELDCAM_ALWAYS_INLINE void Store32(uint8_t* p, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

} // namespace

__attribute__((target("avx2"))) void ExpandGreyRowAvx2(uint8_t* out, const uint8_t* in, uint32_t width) {
    const __m256i control0 = LoadControl(0);
    const __m256i control1 = LoadControl(1);
    const __m256i control2 = LoadControl(2);
    const uint32_t blockEnd = GreyVectorBlockEnd(width, kBlockPixels);
    for (uint32_t x = 0; x < blockEnd; x += kBlockPixels) {
        const uint8_t* grey = in + x;
        uint8_t* p = out + 3 * x;
        Store32(p, _mm256_shuffle_epi8(Broadcast16(grey), control0));
        Store32(p + 32,
                _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey)), control1));
        Store32(p + 64, _mm256_shuffle_epi8(Broadcast16(grey + 16), control2));
    }
    ExpandGreyRowShuffle(out + 3 * blockEnd, in + blockEnd, width - blockEnd);
}

} // namespace zeldcam
