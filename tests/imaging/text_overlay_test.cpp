// The diagnostic text overlay: the two lines of frame completion in every pixel format, checked
// byte by byte against a model of the box, plus clipping at the image edges and the font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver_src/imaging/text_overlay.h"
#include "imaging_test_support.h"

namespace zeldcam::test {
namespace {

// Every frame starts filled with this byte, both in the driver's buffer and in the model, so any
// byte the overlay writes outside its box, or leaves unwritten inside it, shows up as a mismatch.
constexpr uint8_t kSentinel = 0xA5;

// The lines frame completion draws at (20, 20) and (20, 40).
const char* const kVersionLine = "5.0.13.327 fre";
// The line is 60 characters, so at scale 1 its box is 60 * 9 + 1 = 541 columns and from x = 20 it
// runs past a 400-column frame.
const char* const kStatisticsLine = "dropped=3(srb=1,queue=2,data=0), not-dropped=1234, fps=19.93";

// ---------------------------------------------------------------------------------------------
// Model of the box: which pixels are text, straight from the cell geometry.
// ---------------------------------------------------------------------------------------------

struct Box {
    uint32_t X, Y, Scale;
    std::string Text;

    // Each character takes 8 * Scale columns plus one gap column, and one more column leads the
    // line; "5.0" at scale 1 gives 3 * 9 + 1 = 28.
    uint32_t Width() const { return uint32_t(Text.size()) * (8 * Scale + 1) + 1; }
    // Eight glyph rows of Scale pixels each, plus one background row above and one below.
    uint32_t Height() const { return 8 * Scale + 2; }
    bool Contains(uint32_t col, uint32_t row) const {
        return col >= X && col < X + Width() && row >= Y && row < Y + Height();
    }
    // Only valid for pixels that Contains accepts, since the unsigned k and j rely on it. Border
    // rows, the leading column and each cell's last column are background; otherwise a font bit
    // decides. At scale 2, j = 5 gives cell 0, offset 4 and bit 7 - 2 of font row (k - 1) / 2.
    bool IsText(uint32_t col, uint32_t row) const {
        const uint32_t k = row - Y, j = col - X;
        if (k == 0 || k == Height() - 1 || j == 0) {
            return false;
        }
        const uint32_t cell = (j - 1) / (8 * Scale + 1), offset = (j - 1) % (8 * Scale + 1);
        if (offset == 8 * Scale) {
            return false;
        }
        // The cast keeps characters above 127 from indexing the font with a negative value.
        const uint8_t bits = OverlayFont[uint8_t(Text[cell])][(k - 1) / Scale];
        return (bits >> (7 - offset / Scale)) & 1u;
    }
};

struct Format {
    const char* Name;
    uint32_t FourCC;
    uint32_t BytesPerPixel;
    bool BottomUp;
    std::vector<uint8_t> Background, Text; // UYVY: U, Y, V
};

// RGB formats are stored bottom-up, so the model mirrors their rows. HugeScaleStaysInsideTheFrame
// takes entry 4 as Y800, so reordering the table changes that test.
const Format kFormats[] = {
    {"RGB4", kFourccRgb32, 4, true, {0xFF, 0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF, 0x00}},
    {"RGB3", kFourccRgb24, 3, true, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0xFF}},
    {"UYVY", kFourccUyvy, 2, false, {0x80, 0xEB, 0x80}, {0x5A, 0x51, 0xF0}},
    {"Y16", kFourccY16, 2, false, {0xFF, 0x00}, {0x1D, 0x00}}, // 0xFF00 and 0x1D00 in the frame's byte order
    {"Y800", kFourccY800, 1, false, {0xFF}, {0x1D}},
    {"BY8", kFourccBy8, 1, false, {0xFF}, {0x1D}},
    {"Y411", MakeFourcc("Y411"), 1, false, {0xFF}, {0x1D}},
};

// The bytes a frame must hold after the boxes are drawn over a sentinel-filled frame.
std::vector<uint8_t> ExpectedFrame(const Format& f, uint32_t width, uint32_t height,
                                   const std::vector<Box>& boxes) {
    const size_t rowBytes = size_t(width) * f.BytesPerPixel;
    std::vector<uint8_t> frame(rowBytes * height, kSentinel);
    // The first box that contains the pixel decides its colour; null leaves the sentinel byte in
    // place.
    auto colourAt = [&](uint32_t col, uint32_t row) -> const std::vector<uint8_t>* {
        for (const Box& b : boxes) {
            if (b.Contains(col, row)) {
                return b.IsText(col, row) ? &f.Text : &f.Background;
            }
        }
        return nullptr;
    };
    for (uint32_t row = 0; row < height; ++row) {
        // For bottom-up formats image row 0 is the last memory row: at height 480, image row 20
        // lands in memory row 459.
        uint8_t* line = frame.data() + (f.BottomUp ? height - 1 - row : row) * rowBytes;
        for (uint32_t col = 0; col < width; ++col) {
            const std::vector<uint8_t>* c = colourAt(col, row);
            if (c == nullptr) {
                continue;
            }
            // In UYVY two pixels share one four-byte group U Y0 V Y1. The even column supplies U
            // and both lumas, the odd column only V, so a box starting at an odd column leaves its
            // first group's U and lumas at the sentinel.
            if (f.FourCC != kFourccUyvy) {
                std::memcpy(line + col * f.BytesPerPixel, c->data(), f.BytesPerPixel);
            } else if (col % 2 == 0) { // U and the luma of both pixels of the group
                line[2 * col] = (*c)[0];
                line[2 * col + 1] = (*c)[1];
                // With an odd width such as 641, the last group has no second pixel, and its
                // second luma byte would lie past the row.
                if (col + 1 < width) {
                    line[2 * col + 3] = (*c)[1];
                }
            } else {
                line[2 * col] = (*c)[2]; // V
            }
        }
    }
    return frame;
}

void DrawAll(ImageBuffer& frame, const std::vector<Box>& boxes) {
    for (const Box& b : boxes) {
        DrawTextLine(frame.Image, b.X, b.Y, b.Scale, b.Text.c_str());
    }
}

// ---------------------------------------------------------------------------------------------
// Tests
// ---------------------------------------------------------------------------------------------

class OverlayFormat : public ::testing::TestWithParam<Format> {};

// Both lines at the scale frame completion uses, the second one running off the right edge.
TEST_P(OverlayFormat, DrawsTheDiagnosticLinesCutAtTheImageEdge) {
    const Format& f = GetParam();
    for (uint32_t width : {400u, 641u, 1100u}) {
        // Widths 400, 641 and 1100 give scales 1, 1 and 2. 641 is odd, which leaves a half group
        // in UYVY. At scale 2 the boxes span rows 20 to 37 and 40 to 57, still inside 60 rows.
        const uint32_t height = 60, scale = width / 1024 + 1;
        const std::vector<Box> boxes = {{20, 20, scale, kVersionLine}, {20, 40, scale, kStatisticsLine}};
        ImageBuffer frame(f.FourCC, width, height, int32_t(width * f.BytesPerPixel), width * f.BytesPerPixel,
                          kSentinel);
        DrawAll(frame, boxes);
        EXPECT_EQ(frame.Bytes, ExpectedFrame(f, width, height, boxes)) << f.Name << " width " << width;
    }
}

// Boxes starting at odd columns, near the bottom edge and at the last column.
TEST_P(OverlayFormat, ClipsAtTheBottomAndRightEdges) {
    const Format& f = GetParam();
    const uint32_t width = 45, height = 60;
    for (uint32_t scale : {1u, 2u, 3u}) {
        const std::vector<Box> boxes = {
            {3, height - 3, scale, "Ag"}, {width - 1, 0, scale, "W"}, {27, 30, scale, "d.="}};
        ImageBuffer frame(f.FourCC, width, height, int32_t(width * f.BytesPerPixel), width * f.BytesPerPixel,
                          kSentinel);
        DrawAll(frame, boxes);
        EXPECT_EQ(frame.Bytes, ExpectedFrame(f, width, height, boxes)) << f.Name << " scale " << scale;
    }
}

// Each instance is named from Format::Name, giving test names ending in /UYVY and the like.
INSTANTIATE_TEST_SUITE_P(EveryFormat, OverlayFormat, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& param) {
                             return std::string(param.param.Name);
                         });

TEST(DrawTextLine, BoxOfThreeCharactersAtScaleOne) {
    // Y800 at one byte per pixel with a 40-byte stride, so byte row * 40 + col is pixel (col,
    // row).
    ImageBuffer frame(kFourccY800, 40, 12, 40, 40, kSentinel);
    DrawTextLine(frame.Image, 2, 1, 1, "5.0");
    uint32_t left = 40, right = 0, top = 12, bottom = 0;
    for (uint32_t row = 0; row < 12; ++row) {
        for (uint32_t col = 0; col < 40; ++col) {
            if (frame.Bytes[row * 40 + col] != kSentinel) {
                left = std::min(left, col), right = std::max(right, col);
                top = std::min(top, row), bottom = std::max(bottom, row);
            }
        }
    }
    // The changed bytes span columns 2 to 29 and rows 1 to 10, which is 3 * 9 + 1 = 28 columns and
    // 8 + 2 = 10 rows.
    EXPECT_EQ(right - left + 1, 28u);
    EXPECT_EQ(bottom - top + 1, 10u);
    // Pixel (2, 1) is the box's top-left corner, in its border row.
    EXPECT_EQ(frame.Bytes[1 * 40 + 2], 0xFF); // background
}

TEST(DrawTextLine, Rgb32BoxStartsAtTheMirroredMemoryRow) {
    ImageBuffer frame(kFourccRgb32, 640, 480, 2560, 2560, kSentinel);
    DrawTextLine(frame.Image, 20, 20, 1, kVersionLine);
    // Image row 20 of 480 is memory row 479 - 20 = 459, and column 20 at 4 bytes per pixel is
    // offset 80; it lies in the border row, so it holds the background colour.
    const uint8_t* first = frame.Bytes.data() + 459 * 2560 + 80;
    EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00}));
    EXPECT_EQ(first[-1], kSentinel);
    // Memory row 460 is image row 19, just above the box.
    EXPECT_EQ(frame.Bytes[460 * 2560 + 80], kSentinel);
}

TEST(DrawTextLine, UyvyBoxStartsInTheGroupOfItsColumn) {
    ImageBuffer frame(kFourccUyvy, 64, 30, 128, 128, kSentinel);
    DrawTextLine(frame.Image, 20, 0, 1, "x");
    // Column 20 starts the even group at byte 40, and both of its pixels are border, so U, Y0, V
    // and Y1 all take the background colour.
    EXPECT_EQ(std::vector<uint8_t>(frame.Bytes.begin() + 40, frame.Bytes.begin() + 44),
              (std::vector<uint8_t>{0x80, 0xEB, 0x80, 0xEB}));
}

TEST(DrawTextLine, DrawsNothingOutsideTheImageOrForBadArguments) {
    struct Case {
        const char* What;
        uint32_t X, Y, Scale;
        const char* Text;
        uint32_t SizeShortfall;
    };
    // In a 16 x 8 frame, x = 16 and y = 8 start just past the image. SizeShortfall lowers
    // Image.Size one byte below what the buffer was built with. Each case must leave every byte at
    // the sentinel.
    const Case cases[] = {
        {"x at width", 16, 0, 1, "A", 0},           {"y at height", 0, 8, 1, "A", 0},
        {"far outside", 4000000000u, 9, 1, "A", 0}, {"zero scale", 0, 0, 0, "A", 0},
        {"null text", 0, 0, 1, nullptr, 0},         {"rows beyond Size", 0, 0, 1, "A", 1},
    };
    for (const Case& c : cases) {
        ImageBuffer frame(kFourccRgb24, 16, 8, 48, 48, kSentinel);
        frame.Image.Size -= c.SizeShortfall;
        DrawTextLine(frame.Image, c.X, c.Y, c.Scale, c.Text);
        EXPECT_TRUE(AllBytesEqual(frame.Bytes, kSentinel)) << c.What;
    }
}

// A large scale on a small frame stays inside it and costs no more than the frame.
TEST(DrawTextLine, HugeScaleStaysInsideTheFrame) {
    // The box at (1, 1) covers every pixel except row 0 and column 0. Each visible pixel is either
    // border or maps to font row 0 and bit 7, which is clear for 'A' (0x30), so the model expects
    // all of them to be background.
    ImageBuffer frame(kFourccY800, 9, 5, 9, 9, kSentinel);
    DrawTextLine(frame.Image, 1, 1, 100000000u, "AB");
    const std::vector<Box> boxes = {{1, 1, 100000000u, "AB"}};
    EXPECT_EQ(frame.Bytes, ExpectedFrame(kFormats[4], 9, 5, boxes));
}

TEST(OverlayFont, HoldsTheCodePage437Glyphs) {
    struct Glyph {
        uint8_t Code;
        uint8_t Rows[8];
    };
    const Glyph known[] = {
        {'0', {0x7C, 0xC6, 0xCE, 0xDE, 0xF6, 0xE6, 0x7C, 0x00}},
        {'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},
        {'d', {0x1C, 0x0C, 0x0C, 0x7C, 0xCC, 0xCC, 0x76, 0x00}},
        {'=', {0x00, 0x00, 0xFC, 0x00, 0x00, 0xFC, 0x00, 0x00}},
        {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x30, 0x30, 0x00}},
    };
    for (const Glyph& g : known) {
        EXPECT_EQ(0, std::memcmp(OverlayFont[g.Code], g.Rows, 8)) << g.Code;
    }
    // Only NUL, space and 0xFF may have all-zero rows; every other code must draw something.
    for (int code = 0; code < 256; ++code) {
        const bool blank =
            std::all_of(OverlayFont[code], OverlayFont[code] + 8, [](uint8_t r) { return r == 0; });
        EXPECT_EQ(blank, code == 0x00 || code == 0x20 || code == 0xFF) << "glyph " << code;
    }
}

} // namespace
} // namespace zeldcam::test
