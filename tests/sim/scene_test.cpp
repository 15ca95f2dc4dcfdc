// The scene: frame numbers read back in every coding, incremental frames equal to full renders, and
// light, codings, windows and binning shaping the bytes as the camera sends them.
#include <gtest/gtest.h>

#include <vector>

#include "sim/scene.h"
#include "sim/scene_renderer.h"

namespace sim {
namespace {

constexpr ColorCoding kAllCodings[] = {
    ColorCoding::Mono8,  ColorCoding::YUV411, ColorCoding::YUV422, ColorCoding::YUV444,
    ColorCoding::RGB8,   ColorCoding::Mono16, ColorCoding::RGB16,  ColorCoding::SMono16,
    ColorCoding::SRGB16, ColorCoding::Raw8,   ColorCoding::Raw16,
};

SceneLayout Layout() {
    SceneLayout layout;
    layout.sensorWidth = 640;
    layout.sensorHeight = 480;
    layout.edgeStep = 12;
    layout.stuckPixels = {{101, 251}, {300, 400}, {2, 2}, {639, 479}};
    return layout;
}

FrameSettings Settings(ColorCoding coding, uint32_t width = 320, uint32_t height = 240) {
    FrameSettings settings;
    settings.width = width;
    settings.height = height;
    settings.coding = coding;
    return settings;
}

std::vector<uint8_t> Render(const FrameSettings& settings, uint32_t number,
                            const SceneLayout& layout = Layout()) {
    std::vector<uint8_t> frame(ImageBytes(settings.coding, settings.width, settings.height));
    RenderFrame(layout, settings, number, frame.data());
    return frame;
}

TEST(Scene, BytesPerImageFollowTheCoding) {
    EXPECT_EQ(BitsPerPixel(ColorCoding::YUV411), 12u);
    EXPECT_EQ(BitsPerPixel(ColorCoding::SRGB16), 48u);
    EXPECT_EQ(ImageBytes(ColorCoding::YUV411, 5, 3), 22u) << "floor(15 x 12 / 8)";
    EXPECT_EQ(ImageBytes(static_cast<ColorCoding>(11), 640, 480), 0u) << "no such coding";
}

TEST(Scene, FrameNumbersReadBackInEveryCodingAndFilter) {
    for (ColorCoding coding : kAllCodings) {
        for (BayerFilter filter :
             {BayerFilter::RGGB, BayerFilter::GBRG, BayerFilter::GRBG, BayerFilter::BGGR}) {
            FrameSettings settings = Settings(coding, 262, 21);
            settings.filter = filter;
            settings.gain = 3.0; // a bright scene must not leak into the blocks
            for (uint32_t number : {0u, 1u, 0xA5C3F00Fu, 0xFFFFFFFFu}) {
                SCOPED_TRACE(testing::Message() << "coding " << int(coding) << " filter " << int(filter));
                EXPECT_EQ(ReadFrameNumber(settings, Render(settings, number).data()), number);
            }
        }
    }
}

TEST(Scene, ANarrowImageKeepsTheBlocksItHasRoomFor) {
    FrameSettings settings = Settings(ColorCoding::Mono8, 20, 16); // blocks 0, 1 and half of 2
    EXPECT_EQ(ReadFrameNumber(settings, Render(settings, 0xC0000000u).data()), 0xC0000000u);
    EXPECT_EQ(ReadFrameNumber(settings, Render(settings, 0xFFFFFFFFu).data()), 0xC0000000u)
        << "a block whose centre is cut off reads as zero";
}

// Turning frame n into frame m redraws only what changes, and must give the bytes of a full render.
TEST(Scene, IncrementalFramesEqualFullRenders) {
    struct Case {
        uint32_t width, height, left, top, binning;
    };
    const Case cases[] = {
        {320, 240, 0, 0, 1},    // plain window
        {258, 37, 101, 250, 1}, // odd offsets; a width that splits pixel groups across rows
        {160, 120, 1, 1, 4},    // binned by 4 from an odd corner
        {300, 200, 34, 2, 2},   // binned by 2, reaching past the sensor's right edge
    };
    const SceneLayout layout = Layout();
    for (ColorCoding coding : kAllCodings) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "coding " << int(coding) << " width " << c.width);
            FrameSettings settings = Settings(coding, c.width, c.height);
            settings.left = c.left;
            settings.top = c.top;
            settings.binning = c.binning;
            settings.exposure = 1.3;
            SceneRenderer renderer;
            renderer.Configure(layout, settings);
            std::vector<uint8_t> frame(renderer.ImageBytes());
            renderer.Render(7, frame.data());
            // Steps of one frame, several frames, and one that wraps the edge round the sensor.
            uint32_t previous = 7;
            for (uint32_t number : {8u, 9u, 20u, 53u, 54u, 0x12345678u}) {
                renderer.Advance(previous, number, frame.data());
                ASSERT_EQ(frame, Render(settings, number, layout)) << "frame " << number;
                previous = number;
            }
        }
    }
}

TEST(Scene, RectanglesRenderExactlyWhatTheWholeFrameHas) {
    for (ColorCoding coding : {ColorCoding::YUV411, ColorCoding::Raw16, ColorCoding::RGB8}) {
        FrameSettings settings = Settings(coding, 130, 50);
        SceneRenderer renderer;
        renderer.Configure(Layout(), settings);
        std::vector<uint8_t> frame(renderer.ImageBytes(), 0x5A);
        renderer.RenderRect(3, frame.data(), 0, 0, 70, 50);
        renderer.RenderRect(3, frame.data(), 70, 0, 200, 50); // past the right edge: clipped
        EXPECT_EQ(frame, Render(settings, 3));
    }
}

// Levels of a pixel in a Mono8 or RGB8 frame.
struct Probe {
    uint32_t x, y;
};
constexpr Probe kWhiteBar{20, 100}, kRedBar{220, 100}, kEdge{0, 200}, kGradientRight{319, 200};

Rgb RgbAt(const std::vector<uint8_t>& frame, uint32_t width, Probe at) {
    const uint8_t* p = frame.data() + 3 * (size_t(at.y) * width + at.x);
    return {p[0], p[1], p[2]};
}

TEST(Scene, LightShapesTheSceneAndClipsButNotTheBlocksOrStuckPixels) {
    struct Case {
        double exposure, gain, red, blue;
        Rgb whiteBar;
        uint8_t redBarRed;
    };
    const Case cases[] = {
        {1.0, 1.0, 1.0, 1.0, {128, 128, 128}, 128}, // as designed: mid-grey bars
        {1.0, 1.5, 1.0, 1.0, {192, 192, 192}, 192}, {2.0, 2.0, 1.0, 1.0, {255, 255, 255}, 255}, // clipped
        {1.0, 1.0, 1.5, 0.5, {192, 128, 64}, 192}, // white balance on red and blue only
        {0.0, 1.0, 1.0, 1.0, {0, 0, 0}, 0},
    };
    SceneLayout layout = Layout();
    layout.stuckPixels = {{40, 300}}; // image (20, 150) at binning 2
    layout.edgeStep = 0;              // the edge stays at sensor columns 0..3
    for (const Case& c : cases) {
        FrameSettings settings = Settings(ColorCoding::RGB8);
        settings.binning = 2;
        settings.exposure = c.exposure;
        settings.gain = c.gain;
        settings.redBalance = c.red;
        settings.blueBalance = c.blue;
        const std::vector<uint8_t> frame = Render(settings, 0x80000000u, layout);
        const Rgb white = RgbAt(frame, 320, kWhiteBar);
        EXPECT_EQ(std::vector<int>({white.r, white.g, white.b}),
                  std::vector<int>({c.whiteBar.r, c.whiteBar.g, c.whiteBar.b}));
        EXPECT_EQ(RgbAt(frame, 320, kRedBar).r, c.redBarRed);
        EXPECT_EQ(RgbAt(frame, 320, kRedBar).g, 0);
        EXPECT_EQ(RgbAt(frame, 320, {20, 150}).g, 255) << "stuck pixels stay white";
        EXPECT_EQ(RgbAt(frame, 320, {4, 4}).g, 255) << "blocks are not lit";
        EXPECT_EQ(RgbAt(frame, 320, {12, 4}).g, 0);
    }
    FrameSettings settings = Settings(ColorCoding::RGB8);
    settings.binning = 2;
    const std::vector<uint8_t> frame = Render(settings, 0, layout);
    EXPECT_EQ(RgbAt(frame, 320, kEdge).g, 255) << "the edge, at the left";
    EXPECT_EQ(RgbAt(frame, 320, {2, 200}).g, 2) << "the gradient starts black (sensor column 4)";
    EXPECT_EQ(RgbAt(frame, 320, kGradientRight).g, 255) << "and ends white";
}

// One pixel of the red bar (sensor column 400 of 640, row 100) in each coding's bytes.
TEST(Scene, CodingsPackTheRedBarAsTheCameraSendsIt) {
    struct Case {
        ColorCoding coding;
        std::vector<uint8_t> bytes; // of the pixel group holding image pixel (400, 100)
    };
    // Red 128: Y = (77 x 128 + 128) >> 8 = 39; U = ((-43 x 128 + 128) >> 8) + 128 = 107;
    // V = ((128 x 128 + 128) >> 8) + 128 = 192.
    const Case cases[] = {
        {ColorCoding::Mono8, {39}},
        {ColorCoding::Mono16, {0x27, 0x20}},  // 39 in 12 bits, most significant aligned
        {ColorCoding::SMono16, {0x13, 0x90}}, // the same, halved
        {ColorCoding::YUV422, {107, 39, 192, 39}},
        {ColorCoding::YUV411, {107, 39, 39, 192, 39, 39}},
        {ColorCoding::YUV444, {107, 39, 192}},
        {ColorCoding::RGB8, {128, 0, 0}},
        {ColorCoding::RGB16, {128, 128, 0, 0, 0, 0}},
        {ColorCoding::SRGB16, {0x40, 0x40, 0, 0, 0, 0}},
        {ColorCoding::Raw8, {128, 0}},          // R G of an RGGB row
        {ColorCoding::Raw16, {128, 128, 0, 0}}, // the same, 16-bit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.coding));
        const FrameSettings settings = Settings(c.coding, 640, 200);
        const std::vector<uint8_t> frame = Render(settings, 0);
        const uint64_t offset = ImageBytes(c.coding, 640, 100) + ImageBytes(c.coding, 400, 1);
        EXPECT_EQ(std::vector<uint8_t>(frame.begin() + offset, frame.begin() + offset + c.bytes.size()),
                  c.bytes);
    }
}

TEST(Scene, RawFramesSeeTheSceneThroughTheFilterOfTheImage) {
    FrameSettings settings = Settings(ColorCoding::Raw8, 640, 200);
    settings.filter = BayerFilter::GBRG; // G B / R G
    const std::vector<uint8_t> frame = Render(settings, 0);
    auto at = [&](uint32_t x, uint32_t y) { return frame[size_t(y) * 640 + x]; };
    // The cyan bar (sensor columns 160..239) has green and blue but no red.
    EXPECT_EQ(at(200, 100), 128); // G
    EXPECT_EQ(at(201, 100), 128); // B
    EXPECT_EQ(at(200, 101), 0);   // R
    EXPECT_EQ(at(201, 101), 128); // G
}

TEST(Scene, WindowAndBinningChooseTheSensorPixels) {
    const SceneLayout layout = Layout(); // stuck pixel at sensor (101, 251)
    struct Case {
        uint32_t left, top, binning;
        uint32_t x, y;
        bool white;
    };
    const Case cases[] = {
        {101, 251, 1, 0, 0, false},                              // at the image origin, under the blocks
        {100, 200, 1, 1, 51, true}, {99, 249, 2, 1, 1, false},   // under the blocks again
        {97, 211, 2, 2, 20, true},  {100, 200, 2, 0, 25, false}, // binning by 2 from an even column skips it
        {1, 3, 4, 25, 62, true},
    };
    for (const Case& c : cases) {
        FrameSettings settings = Settings(ColorCoding::Mono8, 100, 80);
        settings.left = c.left;
        settings.top = c.top;
        settings.binning = c.binning;
        settings.exposure = 0; // only the stuck pixel and the blocks are bright
        const std::vector<uint8_t> frame = Render(settings, 0, layout);
        EXPECT_EQ(frame[size_t(c.y) * 100 + c.x] == 255, c.white)
            << c.left << "," << c.top << " /" << c.binning;
    }
}

} // namespace
} // namespace sim
