// The diagnostic text overlay renderer: walks the box row by row and writes each pixel with the
// colour writer of the frame's format. Touches only the pixels of the box inside the image.
#include "driver_src/imaging/text_overlay.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace zeldcam {

namespace {

enum class PixelLayout {
    Packed, // BytesPerPixel bytes at x * BytesPerPixel
    Uyvy,   // U Y0 V Y1 groups shared by two pixels
};

struct OverlayColours {
    uint32_t FourCC; // 0: any other format
    PixelLayout Layout;
    uint32_t BytesPerPixel;
    bool BottomUp;
    uint8_t Background[4]; // bytes of one pixel; for UYVY: U, Y, V
    uint8_t Text[4];
};

constexpr OverlayColours kColourTable[] = {
    {kFourccRgb32, PixelLayout::Packed, 4, true, {0xFF, 0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF, 0x00}},
    {kFourccRgb24, PixelLayout::Packed, 3, true, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0xFF}},
    {kFourccUyvy, PixelLayout::Uyvy, 2, false, {0x80, 0xEB, 0x80}, {0x5A, 0x51, 0xF0}},
    // 0xFF00 / 0x1D00, most significant byte first like every sample of the frame (the camera sends
    // them so).
    {kFourccY16, PixelLayout::Packed, 2, false, {0xFF, 0x00}, {0x1D, 0x00}},
    {0, PixelLayout::Packed, 1, false, {0xFF}, {0x1D}},
};

const OverlayColours& ColoursFor(uint32_t fourcc) {
    for (const OverlayColours& colours : kColourTable) {
        if (colours.FourCC == fourcc) {
            return colours;
        }
    }
    return kColourTable[std::size(kColourTable) - 1];
}

// Writes the pixels of one image row from the box's left edge on, stopping at the image edge.
class RowPainter {
public:
    RowPainter(const OverlayColours& colours, uint8_t* row, uint32_t width, uint32_t firstColumn)
        : colours_(colours), row_(row), width_(width), column_(firstColumn) {}

    bool Full() const { return column_ >= width_; }

    void Put(bool text, uint64_t count) {
        for (; count > 0 && !Full(); --count, ++column_) {
            WritePixel(text ? colours_.Text : colours_.Background);
        }
    }

private:
    void WritePixel(const uint8_t* colour) {
        if (colours_.Layout == PixelLayout::Packed) {
            std::memcpy(row_ + std::size_t{column_} * colours_.BytesPerPixel, colour, colours_.BytesPerPixel);
            return;
        }
        uint8_t* group = row_ + std::size_t{column_ / 2} * 4;
        if (column_ % 2 == 0) {
            group[0] = colour[0];
            group[1] = colour[1];
            if (column_ + 1 < width_) { // an odd-width row has no partner for its last pixel
                group[3] = colour[1];
            }
        } else {
            group[2] = colour[2];
        }
    }

    const OverlayColours& colours_;
    uint8_t* row_;
    uint32_t width_;
    uint32_t column_;
};

void PaintBackgroundRow(RowPainter& painter, uint64_t boxWidth) {
    painter.Put(false, boxWidth);
}

void PaintFontRow(RowPainter& painter, const uint8_t* text, uint32_t fontRow, uint32_t scale) {
    painter.Put(false, 1);
    for (const uint8_t* c = text; *c != 0 && !painter.Full(); ++c) {
        const uint8_t bits = OverlayFont[*c][fontRow];
        for (int bit = 7; bit >= 0; --bit) {
            painter.Put(((bits >> bit) & 1u) != 0, scale);
        }
        painter.Put(false, 1);
    }
}

} // namespace

void DrawTextLine(const ImageDescriptor& image, uint32_t x, uint32_t y, uint32_t scale, const char* text) {
    if (text == nullptr || scale == 0 || x >= image.Width || y >= image.Height) {
        return;
    }
    const OverlayColours& colours = ColoursFor(image.FourCC);
    if (!RowsFitInImage(image, uint64_t{image.Width} * colours.BytesPerPixel)) {
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint64_t boxWidth = OverlayBoxWidth(std::strlen(text), scale);
    const uint64_t boxHeight = OverlayBoxHeight(scale);
    const uint64_t rows = std::min<uint64_t>(boxHeight, image.Height - y);

    for (uint32_t k = 0; k < rows; ++k) {
        const uint32_t imageRow = y + k;
        const uint32_t memoryRow = colours.BottomUp ? image.Height - 1 - imageRow : imageRow;
        RowPainter painter(colours, image.Data + std::size_t{memoryRow} * static_cast<uint32_t>(image.Stride),
                           image.Width, x);
        if (k == 0 || k == boxHeight - 1) {
            PaintBackgroundRow(painter, boxWidth);
        } else {
            PaintFontRow(painter, bytes, (k - 1) / scale, scale);
        }
    }
}

} // namespace zeldcam
