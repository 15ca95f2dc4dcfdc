// Grey expansion (all tiers byte-identical, bottom-up, padding untouched) and frame copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "driver_src/imaging/frame_copy.h"
#include "driver_src/imaging/grey_expand.h"
#include "imaging_test_support.h"

namespace zeldcam::test {
namespace {

// Draws one 32-bit value per byte from a Mersenne Twister and keeps its low byte, so the same seed
// always gives the same bytes and a failing size can be rerun as is.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    std::mt19937 rng(seed);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    return bytes;
}

// Size is the vector's own length, so a vector shorter than the rows need describes a short
// source.
ImageDescriptor GreyImage(std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, int32_t stride) {
    return {bytes.data(), static_cast<uint32_t>(bytes.size()), kFourccY800, width, height, stride};
}

// ---------------------------------------------------------------------------------------------
// Grey expansion
// ---------------------------------------------------------------------------------------------

TEST(ExpandGreyToRgb24, EveryTierWritesTheSameBytes) {
    struct Size {
        uint32_t Width, Height, SourcePadding, DestinationPadding;
    };
    // Widths at and around the 16- and 32-pixel blocks (a row of one block is done entirely by the
    // next narrower routine).
    const Size sizes[] = {{1, 2, 0, 0},  {15, 3, 1, 0}, {16, 3, 0, 5},   {17, 2, 3, 1}, {31, 2, 0, 0},
                          {32, 2, 0, 0}, {33, 3, 7, 2}, {48, 2, 0, 1},   {63, 3, 5, 0}, {64, 2, 0, 3},
                          {65, 3, 1, 0}, {97, 2, 0, 0}, {1000, 3, 0, 0}, {640, 4, 0, 0}};
    for (const Size& s : sizes) {
        const int32_t sourceStride = int32_t(s.Width + s.SourcePadding);
        // The last row gets no padding, so the source ends exactly at its last pixel: width 15,
        // height 3, padding 1 gives 2 * 16 + 15 = 47 bytes. The width doubles as the seed.
        std::vector<uint8_t> grey = RandomBytes(size_t(s.Height - 1) * sourceStride + s.Width, s.Width);
        const ImageDescriptor source = GreyImage(grey, s.Width, s.Height, sourceStride);
        const int32_t stride = int32_t(3 * s.Width + s.DestinationPadding);

        // Flags 0 and extended 0 select the plain routine, which is the reference every tier is
        // compared against. The buffer starts filled with the 0xA5 sentinel.
        ImageBuffer plain(kFourccRgb24, s.Width, s.Height, stride, 3 * s.Width);
        ExpandGreyToRgb24(plain.Image, source, 0, 0);
        for (uint32_t r = 0; r < s.Height; ++r) {
            // The output is bottom-up, so source row r lands in buffer row Height - 1 - r; with
            // height 3, source row 0 is buffer row 2.
            const uint8_t* out = plain.Bytes.data() + size_t(s.Height - 1 - r) * stride;
            for (uint32_t x = 0; x < s.Width; ++x) {
                const uint8_t v = grey[size_t(r) * sourceStride + x];
                ASSERT_TRUE(out[3 * x] == v && out[3 * x + 1] == v && out[3 * x + 2] == v) << r << "," << x;
            }
            // When r is 0 the row is last in memory, and the buffer ends at 3 * Width with no
            // padding there, so out + stride would run past the buffer.
            if (r > 0) { // the padding of every row but the last in memory stays as it was
                ASSERT_TRUE(
                    std::all_of(out + 3 * s.Width, out + stride, [](uint8_t b) { return b == 0xA5; }));
            }
        }
        // Tiers this processor lacks are skipped, so on a machine without AVX2 only the lower
        // tiers are compared.
        for (const TierWord& tier : kTierWords) {
            if (!ProcessorHas(tier)) {
                continue;
            }
            ImageBuffer vector(kFourccRgb24, s.Width, s.Height, stride, 3 * s.Width);
            ExpandGreyToRgb24(vector.Image, source, tier.Flags, tier.Extended);
            // The whole buffer is compared, padding included, so a tier that writes into padding
            // fails here too.
            EXPECT_EQ(vector.Bytes, plain.Bytes) << tier.Name << " width " << s.Width;
        }
    }
}

TEST(ExpandGreyToRgb24, TopSourceRowIsTheLastBufferRow) {
    // Row r holds uint8_t(r), which wraps past 255, so row 479 holds 479 - 256 = 223.
    std::vector<uint8_t> grey(640 * 480);
    for (uint32_t r = 0; r < 480; ++r) {
        std::fill_n(grey.begin() + r * 640, 640, uint8_t(r));
    }
    ImageBuffer rgb(kFourccRgb24, 640, 480, 1920, 1920);
    // The machine's own feature words are passed, so the tier chosen at run time is the one
    // checked.
    ExpandGreyToRgb24(rgb.Image, GreyImage(grey, 640, 480, 640), CpuFeatureFlags(),
                      CpuExtendedFeatureFlags());
    // The last 1920 bytes are buffer row 479, which must hold source row 0 (value 0). The first
    // 1920 bytes must hold source row 479.
    EXPECT_TRUE(std::all_of(rgb.Bytes.end() - 1920, rgb.Bytes.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(rgb.Bytes.begin(), rgb.Bytes.begin() + 1920,
                            [](uint8_t b) { return b == uint8_t(479); }));
}

TEST(ExpandGreyToRgb24, ImagesThatDoNotFitAreLeftAlone) {
    struct Case {
        const char* What;
        uint32_t Height;
        uint32_t SourceShortfall, DestinationShortfall;
        int32_t DestinationStride;
    };
    const Case cases[] = {
        {"no rows", 0, 0, 0, 60},
        {"source one byte short", 3, 1, 0, 60},
        {"destination one byte short", 3, 0, 1, 60},
        {"destination stride below a row", 3, 0, 0, 59},
        {"negative stride", 3, 0, 0, -60},
    };
    for (const Case& c : cases) {
        for (const TierWord& tier : kTierWords) {
            // A 20 x 3 grey source with stride 20 needs 60 bytes. A shortfall removes bytes from
            // the end, and the fill value 9 would show if anything were written.
            std::vector<uint8_t> grey(20 * 3 - c.SourceShortfall, 9);
            ImageBuffer rgb(kFourccRgb24, 20, c.Height, 60, 60);
            // Shrinking Size and overriding Stride after construction leaves the vector sized for
            // a stride of 60, so only the descriptor claims the misfit. With height 0 the buffer
            // is empty, and AllBytesEqual returns true on no bytes.
            rgb.Image.Size -= c.DestinationShortfall;
            rgb.Image.Stride = c.DestinationStride;
            // Every tier's words are passed here without the ProcessorHas filter used above.
            ExpandGreyToRgb24(rgb.Image, GreyImage(grey, 20, 3, 20), tier.Flags, tier.Extended);
            EXPECT_TRUE(AllBytesEqual(rgb.Bytes, 0xA5)) << c.What << " " << tier.Name;
        }
    }
}

TEST(ExpandGreyToRgb24, TierFollowsTheFeatureWord) {
    // With extended word 0, the Flags word alone picks among Sse2, Shuffle and Plain.
    EXPECT_EQ(SelectGreyExpansionTier(0x1F, 0), GreyExpansionTier::Sse2);
    EXPECT_EQ(SelectGreyExpansionTier(0x34, 0), GreyExpansionTier::Shuffle);
    EXPECT_EQ(SelectGreyExpansionTier(0x03, 0), GreyExpansionTier::Plain);
    EXPECT_EQ(SelectGreyExpansionTier(0x34, kCpuExtAvx2), GreyExpansionTier::Avx2);
    // The extended word only replaces the SSE4.1 choice.
    EXPECT_EQ(SelectGreyExpansionTier(0x1F, kCpuExtAvx2), GreyExpansionTier::Sse2);
    EXPECT_EQ(SelectGreyExpansionTier(0x03, kCpuExtAvx2), GreyExpansionTier::Plain);
}

// ---------------------------------------------------------------------------------------------
// Frame copy
// ---------------------------------------------------------------------------------------------

struct CopyCase {
    const char* What;
    // Two cases give the destination a width or height other than the source's 10 x 4.
    uint32_t DestinationWidth, DestinationHeight;
    int32_t SourceStride, DestinationStride;
    uint32_t SourceShortfall; // bytes missing from a source of Height x Stride
};

TEST(CopyFrame, CopiesRowsOfTheSmallerStrideAndLeavesTheRestAlone) {
    const CopyCase cases[] = {
        {"equal strides", 10, 4, 12, 12, 0},
        {"wider destination", 10, 4, 10, 16, 0},
        {"wider source", 10, 4, 16, 10, 0},
        {"short source, equal strides", 10, 4, 12, 12, 7},
        {"short source, wider destination", 10, 4, 10, 16, 13},
        {"other width", 11, 4, 12, 12, 0},
        {"other height", 10, 3, 12, 12, 0},
    };
    for (const CopyCase& c : cases) {
        // Four rows of SourceStride less the shortfall: stride 10 with shortfall 13 gives 40 - 13
        // = 27 bytes.
        std::vector<uint8_t> sourceBytes = RandomBytes(size_t(4) * c.SourceStride - c.SourceShortfall, 5);
        const ImageDescriptor source{sourceBytes.data(), uint32_t(sourceBytes.size()), kFourccY800, 10, 4,
                                     c.SourceStride};
        ImageBuffer dst(kFourccY800, c.DestinationWidth, c.DestinationHeight, c.DestinationStride,
                        uint32_t(c.DestinationStride));
        CopyFrame(dst.Image, source);

        // When the sizes differ, nothing may be copied at all.
        const bool sameSize = c.DestinationWidth == 10 && c.DestinationHeight == 4;
        const size_t rowBytes = size_t(std::min(c.SourceStride, c.DestinationStride));
        for (uint32_t r = 0; r < c.DestinationHeight; ++r) {
            for (size_t i = 0; i < size_t(c.DestinationStride); ++i) {
                const size_t from = size_t(r) * c.SourceStride + i;
                // A byte is expected copied only if the sizes match, it lies within the smaller
                // stride and the source has it. With source stride 10, destination stride 16 and
                // 27 source bytes, row 2 byte 5 reads source byte 25 and is copied. Row 2 byte 7
                // would read byte 27 and stays 0xA5, as do bytes 10 to 15 of every row.
                const bool copied = sameSize && i < rowBytes && from < sourceBytes.size();
                const uint8_t want = copied ? sourceBytes[from] : 0xA5;
                ASSERT_EQ(dst.Bytes[size_t(r) * c.DestinationStride + i], want)
                    << c.What << " row " << r << " byte " << i;
            }
        }
    }
}

} // namespace
} // namespace zeldcam::test
