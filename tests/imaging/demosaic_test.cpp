// The demosaic engine: every tier against an independent per-pixel model of its arithmetic
// (exact means for the scalar tier, rounded pair means for the vector tiers), the rules the
// tiers share, and frames the engine must leave alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "driver_src/imaging/demosaic.h"
#include "imaging_test_support.h"

namespace zeldcam::test {
namespace {

constexpr uint32_t kModes[] = {0, 1, 4, 5};

struct Pixel {
    int R, G, B;
    bool operator==(const Pixel&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------------------------

enum class Means { Exact, Rounded };

struct Mosaic {
    uint32_t Width, Height;
    std::vector<uint8_t> Samples;
    int At(int row, int x) const { return Samples[size_t(row) * Width + size_t(x)]; }
};

int Pair(Means m, int a, int b) {
    return m == Means::Exact ? (a + b) / 2 : (a + b + 1) / 2;
}
// Mean of two pairs: exact over all four, or the rounded mean of the two rounded pair means.
int TwoPairs(Means m, int a1, int a2, int b1, int b2) {
    return m == Means::Exact ? (a1 + a2 + b1 + b2) / 4 : Pair(m, Pair(m, a1, a2), Pair(m, b1, b2));
}

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

Pixel ApplyMatrix(const int16_t (&m)[9], Pixel p) {
    auto row = [&](int i) {
        return Clamp255((m[3 * i] * p.R + m[3 * i + 1] * p.G + m[3 * i + 2] * p.B) / 64);
    };
    return {row(0), row(1), row(2)};
}

// Pixel (row, x) of the picture, top-down, written straight from the rules: mirrored rows at
// the top and bottom, the outer columns repeating their inner neighbours.
Pixel ModelPixel(const Mosaic& s, BayerPhase phase, uint32_t mode, const int16_t (&matrix)[9], Means means,
                 int row, int x) {
    const int h = int(s.Height), w = int(s.Width);
    const int up = row == 0 ? 1 : row - 1;
    const int down = row == h - 1 ? h - 2 : row + 1;
    const int col = std::clamp(x, 1, w - 2);
    const uint32_t arrangement = (row % 2) ? phase ^ 2u : phase;
    const bool nonGreenOdd = arrangement == 1 || arrangement == 2;
    const bool rowIsRed = arrangement >= 2;
    auto C = [&](int dx) { return s.At(row, col + dx); };
    auto A = [&](int dx) { return s.At(up, col + dx); };
    auto B = [&](int dx) { return s.At(down, col + dx); };

    int green, own, other;
    if ((col % 2 == 1) == nonGreenOdd) {
        const int dh = std::abs(C(-1) - C(1)), dv = std::abs(A(0) - B(0));
        green = dh < dv   ? Pair(means, C(-1), C(1))
                : dv < dh ? Pair(means, A(0), B(0))
                          : TwoPairs(means, A(0), B(0), C(-1), C(1));
        own = C(0);
        other = TwoPairs(means, A(-1), B(-1), A(1), B(1));
    } else {
        green = C(0);
        if ((mode & 4) && std::abs(A(-1) - A(1)) <= 6 && std::abs(A(-1) - B(-1)) <= 6) {
            green = means == Means::Exact ? (4 * C(0) + A(-1) + A(1) + B(-1) + B(1)) / 8
                                          : Pair(means, C(0), TwoPairs(means, A(-1), B(-1), A(1), B(1)));
        }
        own = Pair(means, C(-1), C(1));
        other = Pair(means, A(0), B(0));
    }
    Pixel p = rowIsRed ? Pixel{own, green, other} : Pixel{other, green, own};
    return (mode & 1) ? ApplyMatrix(matrix, p) : p;
}

Means MeansOfTier(const TierWord& tier) {
    return tier.Flags == 0 ? Means::Exact : Means::Rounded;
}

// ---------------------------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------------------------

using Generator = int (*)(uint32_t row, uint32_t x, std::mt19937& rng);

struct ImageKind {
    const char* Name;
    Generator Sample;
};

const ImageKind kImageKinds[] = {
    {"gradient", [](uint32_t r, uint32_t x, std::mt19937&) { return int((x * 5 + r * 11) % 256); }},
    {"edges", [](uint32_t r, uint32_t x, std::mt19937&) { return (x / 3 + r / 2) % 2 ? 250 : 5; }},
    {"diagonal",
     [](uint32_t r, uint32_t x, std::mt19937&) { return x > r * 2     ? 200
                                                        : (x + r) % 2 ? 30
                                                                      : 90; }},
    {"near_flat", [](uint32_t, uint32_t, std::mt19937& rng) { return 120 + int(rng() % 9); }},
    {"saturated", [](uint32_t r, uint32_t x,
                     std::mt19937& rng) { return (x / 8 + r / 4) % 3 == 0 ? 255 : int(rng() % 2) * 255; }},
    {"noise", [](uint32_t, uint32_t, std::mt19937& rng) { return int(rng() % 256); }},
};

Mosaic MakeMosaic(const ImageKind& kind, uint32_t width, uint32_t height, uint32_t seed) {
    Mosaic m{width, height, std::vector<uint8_t>(size_t(width) * height)};
    std::mt19937 rng(seed);
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t x = 0; x < width; ++x) {
            m.Samples[size_t(r) * width + x] = static_cast<uint8_t>(kind.Sample(r, x, rng));
        }
    }
    return m;
}

struct Matrix {
    const char* Name;
    int16_t M[9];
};

const Matrix kMatrices[] = {
    {"identity", {64, 0, 0, 0, 64, 0, 0, 0, 64}},
    {"correction", {90, -20, -6, -12, 84, -8, -4, -24, 92}},
    // Rows whose magnitudes add up to 128: the largest sums that still fit 16-bit lanes.
    {"edge of 16 bits", {127, 1, 0, -128, 0, 0, 64, -32, 32}},
    // One more than that: must take the 32-bit path.
    {"just past 16 bits", {127, 2, 0, 0, 64, 0, 0, 0, 64}},
    // Sums that fit 16 bits with a coefficient (128) that does not fit a signed byte.
    {"128 alone in a row", {128, 0, 0, 0, 0, 128, -64, 64, 0}},
    // Full-range coefficients: sums far outside 16 bits on bright pixels, negative on others.
    {"extreme", {127, 127, 0, -128, 127, -128, 127, -128, 127}},
};

// ---------------------------------------------------------------------------------------------
// Running the engine
// ---------------------------------------------------------------------------------------------

struct Output {
    ImageBuffer Buffer;
    uint32_t BytesPerPixel;

    Pixel At(int row, int x) const {
        const uint8_t* p = Buffer.Bytes.data() + size_t(Buffer.Image.Height - 1 - row) * Buffer.Image.Stride +
                           size_t(x) * BytesPerPixel;
        return {p[2], p[1], p[0]};
    }
};

Output RunDemosaic(const Mosaic& s, BayerPhase phase, uint32_t mode, uint32_t fourcc, const TierWord& tier,
                   const int16_t (&matrix)[9], uint32_t rowPadding = 0) {
    const uint32_t bpp = fourcc == kFourccRgb24 ? 3 : 4;
    Output out{ImageBuffer(fourcc, s.Width, s.Height, int32_t(s.Width * bpp + rowPadding), s.Width * bpp),
               bpp};
    DemosaicOptions options{mode, tier.Flags, {}, tier.Extended};
    std::copy_n(matrix, 9, options.Matrix);
    // The source too is exactly as large as the frame.
    const std::vector<uint8_t> source(s.Samples);
    Demosaic(out.Buffer.Image, source.data(), phase, options);
    return out;
}

::testing::AssertionResult MatchesModel(const Mosaic& s, BayerPhase phase, uint32_t mode, uint32_t fourcc,
                                        const TierWord& tier, const int16_t (&matrix)[9]) {
    const Output out = RunDemosaic(s, phase, mode, fourcc, tier, matrix);
    for (uint32_t row = 0; row < s.Height; ++row) {
        for (uint32_t x = 0; x < s.Width; ++x) {
            const Pixel want = ModelPixel(s, phase, mode, matrix, MeansOfTier(tier), int(row), int(x));
            const Pixel got = out.At(int(row), int(x));
            if (!(got == want)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << row << ", " << x << ") is " << got.R << "," << got.G << "," << got.B
                       << " instead of " << want.R << "," << want.G << "," << want.B;
            }
            if (out.BytesPerPixel == 4) {
                const uint8_t* p =
                    out.Buffer.Bytes.data() + size_t(s.Height - 1 - row) * out.Buffer.Image.Stride;
                if (p[4 * x + 3] != 0) {
                    return ::testing::AssertionFailure() << "fourth byte of pixel " << x << " is not 0";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------
// Every tier against its model
// ---------------------------------------------------------------------------------------------

class DemosaicTier : public ::testing::TestWithParam<TierWord> {
protected:
    void SetUp() override {
        if (!ProcessorHas(GetParam())) {
            GTEST_SKIP() << "processor lacks " << GetParam().Name;
        }
    }
};

// Widths around the 16-, 32- and 64-pixel blocks of the vector tiers: rows handled one pixel at a
// time (4..16), the narrowest blocked rows (18, 34, 66), overlapping last blocks and whole blocks.
constexpr uint32_t kWidths[] = {4, 6, 16, 18, 20, 32, 34, 36, 48, 62, 64, 66, 68, 98, 128, 130, 194};

TEST_P(DemosaicTier, MatchesItsArithmeticInEveryPhaseModeAndSize) {
    uint32_t seed = 1;
    for (const ImageKind& kind : kImageKinds) {
        for (uint32_t width : kWidths) {
            const Mosaic mosaic = MakeMosaic(kind, width, 7, seed++);
            for (BayerPhase phase = 0; phase < kBayerPhaseCount; ++phase) {
                for (uint32_t fourcc : {kFourccRgb24, kFourccRgb32}) {
                    for (uint32_t mode : kModes) {
                        const Matrix& matrix = kMatrices[seed % std::size(kMatrices)];
                        EXPECT_TRUE(MatchesModel(mosaic, phase, mode, fourcc, GetParam(), matrix.M))
                            << kind.Name << " " << width << "x7 phase " << phase << " mode " << mode << " "
                            << (fourcc == kFourccRgb24 ? "RGB3" : "RGB4") << " matrix " << matrix.Name;
                    }
                }
            }
        }
    }
}

TEST_P(DemosaicTier, AppliesEveryMatrixWithoutWrapping) {
    const Mosaic mosaic = MakeMosaic(kImageKinds[4], 40, 6, 7);
    for (const Matrix& matrix : kMatrices) {
        for (uint32_t mode : {1u, 5u}) {
            EXPECT_TRUE(MatchesModel(mosaic, 2, mode, kFourccRgb24, GetParam(), matrix.M)) << matrix.Name;
        }
    }
}

// A row (127, 127, 0) sums to 64770 on a white pixel: 255, never a wrapped-around black.
TEST_P(DemosaicTier, BrightPixelsSaturateUnderLargeCoefficients) {
    const Mosaic white{36, 4, std::vector<uint8_t>(36 * 4, 255)};
    const int16_t matrix[9] = {127, 127, 0, 64, 0, 0, -128, -128, 0};
    const Output out = RunDemosaic(white, 0, kDemosaicColorMatrix, kFourccRgb32, GetParam(), matrix);
    for (uint32_t x = 0; x < 36; ++x) {
        EXPECT_EQ(out.At(1, int(x)), (Pixel{255, 255, 0})) << "column " << x;
    }
}

TEST_P(DemosaicTier, UniformMosaicGivesUniformGrey) {
    const Mosaic flat{34, 5, std::vector<uint8_t>(34 * 5, 100)};
    const int16_t unused[9] = {};
    for (BayerPhase phase = 0; phase < kBayerPhaseCount; ++phase) {
        for (uint32_t mode : {0u, 4u}) {
            for (uint32_t fourcc : {kFourccRgb24, kFourccRgb32}) {
                const Output out = RunDemosaic(flat, phase, mode, fourcc, GetParam(), unused);
                for (uint32_t row = 0; row < 5; ++row) {
                    for (uint32_t x = 0; x < 34; ++x) {
                        ASSERT_EQ(out.At(int(row), int(x)), (Pixel{100, 100, 100}));
                    }
                }
            }
        }
    }
}

// Bytes from a 64-byte boundary on, with nothing after them, so that the address sanitizer sees
// any access past the end.
class AlignedBytes {
public:
    AlignedBytes(size_t size, uint8_t fill)
        : data_(static_cast<uint8_t*>(::operator new (size, std::align_val_t{64}))) {
        std::fill_n(data_, size, fill);
    }
    ~AlignedBytes() { ::operator delete (data_, std::align_val_t{64}); }
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;

    uint8_t* begin() const { return data_; }

private:
    uint8_t* data_;
};

// Rows end exactly at the end of their buffers (no slack for the address sanitizer to hide an
// overrun in), the output may start at any byte alignment (rows aligned for a tier's register
// take the streaming stores), and stride padding stays untouched. Widths and heights are chosen around
// the blocks of every tier.
TEST_P(DemosaicTier, StaysInsideUnalignedAndPaddedRows) {
    struct Size {
        uint32_t Width, Height;
    };
    const Size sizes[] = {{18, 3}, {34, 5}, {50, 5}, {66, 4}, {98, 7}, {130, 3}, {196, 4}};
    const int16_t identity[9] = {64, 0, 0, 0, 64, 0, 0, 0, 64};
    for (const Size& size : sizes) {
        const Mosaic mosaic = MakeMosaic(kImageKinds[5], size.Width, size.Height, size.Width);
        for (uint32_t fourcc : {kFourccRgb24, kFourccRgb32}) {
            const uint32_t bpp = fourcc == kFourccRgb24 ? 3 : 4;
            const uint32_t rowBytes = size.Width * bpp;
            const Output reference =
                RunDemosaic(mosaic, 1, kDemosaicColorMatrix, fourcc, GetParam(), identity);
            for (uint32_t padding : {0u, 7u, 32u - rowBytes % 32, 64u - rowBytes % 64}) {
                const int32_t stride = int32_t(rowBytes + padding);
                const size_t bytes = size_t(size.Height - 1) * stride + rowBytes;
                for (uint32_t offset : {0u, 1u, 4u, 8u, 16u, 21u, 32u}) {
                    // The image starts `offset` bytes past a 64-byte boundary and ends its buffer.
                    const AlignedBytes buffer(offset + bytes, 0xA5);
                    const ImageDescriptor dst{
                        buffer.begin() + offset, uint32_t(bytes), fourcc, size.Width, size.Height, stride};
                    Demosaic(dst, mosaic.Samples.data(), 1,
                             DemosaicOptions{kDemosaicColorMatrix,
                                             GetParam().Flags,
                                             {64, 0, 0, 0, 64, 0, 0, 0, 64},
                                             GetParam().Extended});
                    for (uint32_t row = 0; row < size.Height; ++row) {
                        const uint8_t* got = dst.Data + size_t(row) * stride;
                        const uint8_t* want =
                            reference.Buffer.Bytes.data() + size_t(row) * reference.Buffer.Image.Stride;
                        ASSERT_TRUE(std::equal(got, got + rowBytes, want))
                            << size.Width << "x" << size.Height << " row " << row << " offset " << offset;
                        if (row + 1 < size.Height) {
                            ASSERT_TRUE(std::all_of(got + rowBytes, got + stride,
                                                    [](uint8_t b) { return b == 0xA5; }));
                        }
                    }
                    ASSERT_TRUE(std::all_of(buffer.begin(), dst.Data, [](uint8_t b) { return b == 0xA5; }));
                }
            }
        }
    }
}

// Frames the engine does not take, and destinations too small for the frame, are left as they are.
TEST_P(DemosaicTier, RefusedFramesWriteNothing) {
    struct Case {
        uint32_t Width, Height;
        BayerPhase Phase;
        uint32_t SizeShortfall;
    };
    const Case cases[] = {
        {2, 8, 0, 0},  {4, 2, 0, 0},  {4, 1, 1, 0},  {0, 0, 0, 0},  {7, 5, 0, 0},
        {19, 4, 2, 0}, {33, 3, 3, 0}, {32, 4, 4, 0}, {32, 4, 0, 1}, {4, 3, 0, 1},
    };
    for (const Case& c : cases) {
        for (uint32_t fourcc : {kFourccRgb24, kFourccRgb32}) {
            const uint32_t bpp = fourcc == kFourccRgb24 ? 3 : 4;
            const std::vector<uint8_t> source(size_t(c.Width) * c.Height, 77);
            ImageBuffer out(fourcc, c.Width, c.Height, int32_t(c.Width * bpp), c.Width * bpp);
            out.Image.Size -= std::min<uint32_t>(out.Image.Size, c.SizeShortfall);
            Demosaic(
                out.Image, source.data(), c.Phase,
                DemosaicOptions{5, GetParam().Flags, {64, 0, 0, 0, 64, 0, 0, 0, 64}, GetParam().Extended});
            EXPECT_TRUE(AllBytesEqual(out.Bytes, 0xA5)) << c.Width << "x" << c.Height << " phase " << c.Phase;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllTiers, DemosaicTier, ::testing::ValuesIn(kTierWords), TierWordName());

// ---------------------------------------------------------------------------------------------
// Rules shared by the tiers
// ---------------------------------------------------------------------------------------------

// The vector tiers take the scalar tier's decisions and differ from it only by the rounding of
// means: at most one in any interpolated value.
TEST(DemosaicTiers, VectorTiersStayWithinOneOfTheScalarTier) {
    const int16_t unused[9] = {};
    uint32_t seed = 11;
    for (const ImageKind& kind : kImageKinds) {
        const Mosaic mosaic = MakeMosaic(kind, 40, 6, seed++);
        for (BayerPhase phase = 0; phase < kBayerPhaseCount; ++phase) {
            for (uint32_t mode : {0u, 4u}) {
                const Output scalar = RunDemosaic(mosaic, phase, mode, kFourccRgb32, kTierWords[0], unused);
                for (const TierWord& tier : kTierWords) {
                    if (tier.Flags == 0 || !ProcessorHas(tier)) {
                        continue;
                    }
                    const Output vector = RunDemosaic(mosaic, phase, mode, kFourccRgb32, tier, unused);
                    for (int row = 0; row < 6; ++row) {
                        for (int x = 0; x < 40; ++x) {
                            const Pixel s = scalar.At(row, x), v = vector.At(row, x);
                            ASSERT_LE(std::abs(s.R - v.R), 1) << kind.Name << " " << tier.Name;
                            ASSERT_LE(std::abs(s.G - v.G), 1) << kind.Name << " " << tier.Name;
                            ASSERT_LE(std::abs(s.B - v.B), 1) << kind.Name << " " << tier.Name;
                        }
                    }
                }
            }
        }
    }
}

// The vector tiers share their arithmetic, so they must agree to the byte, padding included, on
// every phase, mode, output and matrix path, at widths around both block sizes.
TEST(DemosaicTiers, VectorTiersWriteTheSameBytes) {
    const TierWord& reference = kTierWords[1]; // SSE2, part of every 64-bit x86 processor
    uint32_t seed = 21;
    for (uint32_t width : {18u, 34u, 36u, 50u, 66u, 130u, 196u}) {
        const Mosaic mosaic = MakeMosaic(kImageKinds[seed % std::size(kImageKinds)], width, 5, seed);
        ++seed;
        for (const Matrix& matrix : kMatrices) {
            for (BayerPhase phase = 0; phase < kBayerPhaseCount; ++phase) {
                for (uint32_t fourcc : {kFourccRgb24, kFourccRgb32}) {
                    for (uint32_t mode : kModes) {
                        const Output want = RunDemosaic(mosaic, phase, mode, fourcc, reference, matrix.M, 5);
                        for (const TierWord& tier : kTierWords) {
                            if (tier.Flags == 0 || !ProcessorHas(tier)) {
                                continue;
                            }
                            const Output got = RunDemosaic(mosaic, phase, mode, fourcc, tier, matrix.M, 5);
                            ASSERT_EQ(got.Buffer.Bytes, want.Buffer.Bytes)
                                << tier.Name << " width " << width << " phase " << phase << " mode " << mode
                                << " " << (fourcc == kFourccRgb24 ? "RGB3" : "RGB4") << " matrix "
                                << matrix.Name;
                        }
                    }
                }
            }
        }
    }
}

TEST(DemosaicRules, SourceRowZeroIsTheLastDestinationRow) {
    Mosaic mosaic{4, 3, {10, 10, 10, 10, 50, 50, 50, 50, 90, 90, 90, 90}};
    const int16_t unused[9] = {};
    const Output out = RunDemosaic(mosaic, 0, 0, kFourccRgb24, kTierWords[0], unused);
    // Row 0 is blue-green: its blue sites keep 10; the last buffer row holds them.
    const uint8_t* lastRow = out.Buffer.Bytes.data() + 2 * 12;
    EXPECT_EQ(lastRow[3 * 2], 10);          // blue of column 2
    EXPECT_EQ(out.Buffer.Bytes[3 * 2], 90); // first buffer row is source row 2
}

TEST(DemosaicRules, GreenTieTakesTheMeanOfAllFourNeighbours) {
    // Phase 2 makes row 1 blue-green. At its blue site (row 1, column 2) the greens left and right
    // (10, 20) and above and below (40, 30) differ by 10 each: green = (10 + 20 + 40 + 30) / 4.
    Mosaic mosaic{6, 3, {0, 0, 40, 0, 0, 0, /**/ 0, 10, 0, 20, 0, 0, /**/ 0, 0, 30, 0, 0, 0}};
    const int16_t unused[9] = {};
    const Output out = RunDemosaic(mosaic, 2, 0, kFourccRgb24, kTierWords[0], unused);
    EXPECT_EQ(out.At(1, 2).G, 25);
}

TEST(DemosaicRules, SmoothingStopsAtADifferenceOfSeven) {
    // Phase 0 makes row 1 green-red; its green site at column 2 has NW = A[1] and NE = A[3].
    for (int ne : {106, 107}) {
        Mosaic mosaic{
            6, 3, {0, 100, 0, uint8_t(ne), 0, 0, /**/ 0, 0, 80, 0, 0, 0, /**/ 0, 100, 0, 100, 0, 0}};
        const int16_t unused[9] = {};
        const Output out =
            RunDemosaic(mosaic, 0, kDemosaicGreenSmoothing, kFourccRgb24, kTierWords[0], unused);
        const int expected = ne == 106 ? (4 * 80 + 100 + 106 + 100 + 100) / 8 : 80;
        EXPECT_EQ(out.At(1, 2).G, expected) << "NE " << ne;
    }
}

TEST(DemosaicRules, EffectiveModeAndTierSelection) {
    EXPECT_EQ(EffectiveDemosaicMode(0xFF, kFourccRgb24), 13u);
    EXPECT_EQ(EffectiveDemosaicMode(1, kFourccRgb32), 1u);
    EXPECT_EQ(EffectiveDemosaicMode(4, kFourccY800), 4u);
    struct Case {
        uint32_t Flags, Extended;
        zeldcam::DemosaicTier Tier;
    };
    // AVX-512 and AVX2 replace SSE4.1 and nothing else: without the SSE4.1 bit the extended word is
    // not read; AVX-512 without AVX2 is no word a processor reports, and picks neither.
    constexpr uint32_t kAvx512 = kCpuExtAvx2 | kCpuExtAvx512;
    const Case cases[] = {
        {0x7F, kAvx512, zeldcam::DemosaicTier::Avx512},     {0x1F, kAvx512, zeldcam::DemosaicTier::Ssse3},
        {0x7F, kCpuExtAvx2, zeldcam::DemosaicTier::Avx2},   {0x7F, 0, zeldcam::DemosaicTier::Sse41},
        {0x1F, kCpuExtAvx2, zeldcam::DemosaicTier::Ssse3},  {0x04, kCpuExtAvx2, zeldcam::DemosaicTier::Sse2},
        {0x03, kCpuExtAvx2, zeldcam::DemosaicTier::Scalar}, {0x7F, 0x02, zeldcam::DemosaicTier::Sse41},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectDemosaicTier(c.Flags, c.Extended), c.Tier)
            << std::hex << c.Flags << " " << c.Extended;
    }
    BayerPhase phase = 9;
    EXPECT_TRUE(BayerPhaseFromFourcc(kFourccRggb, &phase));
    EXPECT_EQ(phase, 3u);
    EXPECT_FALSE(BayerPhaseFromFourcc(kFourccY800, &phase));
}

} // namespace
} // namespace zeldcam::test
