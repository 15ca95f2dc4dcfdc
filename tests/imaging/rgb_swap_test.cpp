// Red-blue swap: every tier against a direct reference (bottom-up, padding untouched), the
// images it refuses, and the choice of tier.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "driver_src/imaging/rgb_swap.h"
#include "imaging_test_support.h"

namespace zeldcam::test {
namespace {

// A top-down RGB8 source of exactly the bytes its rows need, random throughout (padding too, so
// a routine reading padding instead of pixels shows). RGB8 has no FourCC; the routine reads none.
struct Rgb8Source {
    std::vector<uint8_t> Bytes;
    ImageDescriptor Image;

    Rgb8Source(uint32_t width, uint32_t height, int32_t stride, uint32_t seed)
        : Bytes(size_t(height - 1) * size_t(stride) + 3 * size_t(width)) {
        std::mt19937 rng(seed);
        for (uint8_t& b : Bytes) {
            b = static_cast<uint8_t>(rng());
        }
        Image = ImageDescriptor{Bytes.data(), uint32_t(Bytes.size()), 0, width, height, stride};
    }
};

// What the destination must hold afterwards, written out pixel by pixel.
std::vector<uint8_t> Expected(const ImageBuffer& destination, const Rgb8Source& source) {
    std::vector<uint8_t> bytes = destination.Bytes;
    const ImageDescriptor& out = destination.Image;
    for (uint32_t r = 0; r < out.Height; ++r) {
        const uint8_t* in = source.Bytes.data() + size_t(r) * size_t(source.Image.Stride);
        uint8_t* row = bytes.data() + size_t(out.Height - 1 - r) * size_t(out.Stride);
        for (uint32_t x = 0; x < out.Width; ++x) {
            row[3 * x + 0] = in[3 * x + 2]; // blue
            row[3 * x + 1] = in[3 * x + 1]; // green
            row[3 * x + 2] = in[3 * x + 0]; // red
        }
    }
    return bytes;
}

TEST(SwapRedBlueAndFlip, EveryTierMatchesTheReference) {
    struct Size {
        uint32_t Width, Height, SourcePadding, DestinationPadding;
    };
    // Widths around the 16-pixel blocks, each with its own paddings, so rows start at every
    // alignment and a stray read of padding or write into it shows.
    const Size sizes[] = {{1, 3, 0, 0},  {15, 5, 1, 2}, {16, 3, 0, 5}, {17, 7, 3, 1},
                          {31, 3, 2, 0}, {32, 1, 0, 0}, {33, 5, 7, 3}, {640, 9, 5, 11}};
    for (const Size& s : sizes) {
        const Rgb8Source source(s.Width, s.Height, int32_t(3 * s.Width + s.SourcePadding), s.Width);
        const int32_t stride = int32_t(3 * s.Width + s.DestinationPadding);
        for (const TierWord& tier : kTierWords) {
            if (!ProcessorHas(tier)) {
                continue;
            }
            ImageBuffer destination(kFourccRgb24, s.Width, s.Height, stride, 3 * s.Width);
            const std::vector<uint8_t> expected = Expected(destination, source);
            SwapRedBlueAndFlip(destination.Image, source.Image, tier.Flags);
            EXPECT_EQ(destination.Bytes, expected) << tier.Name << " width " << s.Width;
        }
    }
}

TEST(SwapRedBlueAndFlip, TwoByTwoFrameWorkedByHand) {
    // Two rows of two pixels: top row red then green, bottom row blue then white.
    std::vector<uint8_t> rgb8 = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const ImageDescriptor source{rgb8.data(), uint32_t(rgb8.size()), 0, 2, 2, 6};
    ImageBuffer destination(kFourccRgb24, 2, 2, 6, 6);
    SwapRedBlueAndFlip(destination.Image, source, CpuFeatureFlags());
    const std::vector<uint8_t> expected = {255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0};
    EXPECT_EQ(destination.Bytes, expected);
}

TEST(SwapRedBlueAndFlip, ImagesThatDoNotFitAreLeftAlone) {
    struct Case {
        const char* What;
        uint32_t Height;
        uint32_t SourceShortfall, DestinationShortfall;
        int32_t SourceStride, DestinationStride;
        bool NullSource;
    };
    // 20 pixels wide, 3 rows: a row is 60 bytes.
    const Case cases[] = {
        {"no rows", 0, 0, 0, 60, 60, false},
        {"source one byte short", 3, 1, 0, 60, 60, false},
        {"destination one byte short", 3, 0, 1, 60, 60, false},
        {"source stride below a row", 3, 0, 0, 59, 60, false},
        {"destination stride below a row", 3, 0, 0, 60, 59, false},
        {"negative source stride", 3, 0, 0, -60, 60, false},
        {"negative destination stride", 3, 0, 0, 60, -60, false},
        {"no source", 3, 0, 0, 60, 60, true},
    };
    for (const Case& c : cases) {
        for (const TierWord& tier : kTierWords) {
            std::vector<uint8_t> rgb8(3 * 60 - c.SourceShortfall, 9);
            const ImageDescriptor source{
                c.NullSource ? nullptr : rgb8.data(), uint32_t(rgb8.size()), 0, 20, 3, c.SourceStride};
            ImageBuffer destination(kFourccRgb24, 20, c.Height, 60, 60);
            destination.Image.Size -= c.DestinationShortfall;
            destination.Image.Stride = c.DestinationStride;
            SwapRedBlueAndFlip(destination.Image, source, tier.Flags);
            EXPECT_TRUE(AllBytesEqual(destination.Bytes, 0xA5)) << c.What << " " << tier.Name;
        }
    }
}

TEST(SwapRedBlueAndFlip, TierFollowsTheFeatureWord) {
    struct Case {
        uint32_t Flags;
        RgbSwapTier Tier;
    };
    const Case cases[] = {
        {0, RgbSwapTier::Plain},
        {kCpuMmx | kCpuSse, RgbSwapTier::Plain},
        {kCpuSse2, RgbSwapTier::Sse2},
        {kCpuSse2 | kCpuSse3 | kCpuSsse3, RgbSwapTier::Sse2},
        {kCpuSse2 | kCpuSsse3 | kCpuSse41, RgbSwapTier::Shuffle},
        {kCpuSse41, RgbSwapTier::Shuffle},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SelectRgbSwapTier(c.Flags), c.Tier) << std::hex << c.Flags;
    }
}

} // namespace
} // namespace zeldcam::test
