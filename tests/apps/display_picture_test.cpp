// Every output format the driver delivers, as the viewer shows it: the right colours, the top row
// first whatever the buffer's row order; and the format chooser's entries for a camera's ranges.
#include <gtest/gtest.h>

#include <vector>

#include "client/src/video_ranges.h"
#include "apps/zeldcam/stack_internals.h"
#include "apps/zeldcam/viewer/display_picture.h"
#include "apps/zeldcam/viewer/view_window.h"

namespace zeldcam::app {
namespace {

// Two-by-two frames: the top row's first pixel, then the bottom row's first pixel, in each format.
struct ConversionCase {
    const char* fourcc;
    uint32_t bytesPerPixel;
    bool bottomUp;
    std::vector<uint8_t> frame; // stored rows, first stored row first
    uint32_t top, bottom;       // the shown first pixel of each row, 0x00RRGGBB
};

TEST(DisplayPicture, EachFormatShowsItsColoursTopRowFirst) {
    const ConversionCase cases[] = {
        {"Y800", 1, false, {10, 11, 200, 201}, 0x0A0A0A, 0xC8C8C8},
        {"BY8", 1, false, {10, 11, 200, 201}, 0x0A0A0A, 0xC8C8C8},
        // The most significant byte of each sample comes first.
        {"Y16", 2, false, {0x12, 0xFF, 0, 0, 0xF0, 0x01, 0, 0}, 0x121212, 0xF0F0F0},
        // Stored bottom-up: the second stored row is the top one. Blue, green, red per pixel.
        {"RGB3", 3, true, {1, 2, 3, 0, 0, 0, 30, 20, 10, 0, 0, 0}, 0x0A141E, 0x030201},
        {"RGB4", 4, true, {1, 2, 3, 99, 0, 0, 0, 0, 30, 20, 10, 99, 0, 0, 0, 0}, 0x0A141E, 0x030201},
        // U Y0 V Y1: full-range BT.601 red (76, 85, 255) and mid grey.
        {"UYVY", 2, false, {85, 76, 255, 76, 128, 128, 128, 128}, 0xFE0000, 0x808080},
    };
    for (const ConversionCase& test : cases) {
        SCOPED_TRACE(test.fourcc);
        StreamFormat format;
        format.fourcc = FourccText(FourccCode(test.fourcc));
        format.width = format.height = 2;
        format.stride = 2 * test.bytesPerPixel;
        format.bottomUp = test.bottomUp;
        ASSERT_TRUE(DisplayableFourcc(FourccCode(format.fourcc)));
        ASSERT_EQ(FrameBytesOf(format), test.frame.size());
        std::vector<uint32_t> shown(3 * 2, 0xDEADBEEF); // rows 3 pixels apart: the padding stays
        ConvertForDisplay(format, test.frame.data(), shown.data(), 3);
        EXPECT_EQ(shown[0], test.top);
        EXPECT_EQ(shown[3], test.bottom);
        EXPECT_EQ(shown[2], 0xDEADBEEF);
    }
    EXPECT_FALSE(DisplayableFourcc(FourccCode("RGB8")));
}

TEST(DisplayPicture, ChooserOffersFixedRangesOnceAndScalableOnesAtHalvingSizesOnTheirSteps) {
    Format fixed;
    fixed.index = 0, fixed.fourcc = "Y800";
    fixed.width = fixed.minWidth = fixed.maxWidth = 640;
    fixed.height = fixed.minHeight = fixed.maxHeight = 480;
    Format scalable;
    scalable.index = 1, scalable.fourcc = "RGB3";
    scalable.minWidth = 64, scalable.maxWidth = 1288, scalable.stepX = 8;
    scalable.minHeight = 48, scalable.maxHeight = 960, scalable.stepY = 4;
    scalable.width = 1288, scalable.height = 960;

    const std::vector<FormatChoice> choices = FormatChoices({fixed, scalable});
    std::vector<std::string> labels;
    for (const FormatChoice& choice : choices) {
        labels.push_back(choice.label);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"Y800 640x480 (range 0)", "RGB3 1288x960 (range 1)",
                                                "RGB3 640x480 (range 1)", "RGB3 320x240 (range 1)",
                                                "RGB3 160x120 (range 1)", "RGB3 80x60 (range 1)"}));
    EXPECT_EQ(choices[2].range, 1u);
}

} // namespace
} // namespace zeldcam::app
