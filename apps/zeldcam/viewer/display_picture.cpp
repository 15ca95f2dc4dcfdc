/*
 * Turns delivered frames into 0x00RRGGBB pixels for the viewer, one row at a time.
 * ConvertForDisplay picks the source row, flipping bottom-up frames, then hands it to one row
 * converter chosen by FOURCC, which writes `width` pixels into the output row. Y800 and BY8 share
 * the grey default, and the colour conversions clamp each channel through Pixel.
 */
#include "apps/zeldcam/viewer/display_picture.h"

#include <algorithm>

#include "driver_src/imaging/image_descriptor.h"

namespace zeldcam::app {
namespace {

uint32_t Pixel(int red, int green, int blue) {
    // Clamping matters for YUV: y=250 with cr=100 gives red 390, which is kept at 255 instead of
    // carrying into the byte above.
    return uint32_t(std::clamp(red, 0, 255)) << 16 | uint32_t(std::clamp(green, 0, 255)) << 8 |
           uint32_t(std::clamp(blue, 0, 255));
}

uint32_t Grey(uint8_t value) {
    // Copies the byte into all three channels: 0x80 becomes 0x808080.
    return uint32_t(value) * 0x010101u;
}

// Full-range BT.601 in 8.8 fixed point (1.402, 0.344, 0.714, 1.772 times 256, rounded).
uint32_t YuvPixel(int y, int u, int v) {
    // For v=228 (cr=100), red gains (35900+128)>>8 = 140; the +128 rounds to nearest before the
    // shift.
    const int cb = u - 128, cr = v - 128;
    return Pixel(y + ((359 * cr + 128) >> 8), y - ((88 * cb + 183 * cr + 128) >> 8),
                 y + ((454 * cb + 128) >> 8));
}

void GreyRow(const uint8_t* in, uint32_t width, uint32_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        out[x] = Grey(in[x]);
    }
}

void Grey16Row(const uint8_t* in, uint32_t width, uint32_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        out[x] = Grey(in[2 * x]);
    }
}

void UyvyRow(const uint8_t* in, uint32_t width, uint32_t* out) {
    for (uint32_t x = 0; x < width; ++x) {
        // Each 4-byte group U Y0 V Y1 carries two pixels that share U and V; pixel 5 reads the
        // group at byte 8 and takes its Y from group[3].
        const uint8_t* group = in + (x / 2) * 4;
        out[x] = YuvPixel(group[1 + 2 * (x & 1)], group[0], group[2]);
    }
}

// Blue, green, red (and an unused byte for RGB4) per pixel.
void BgrRow(const uint8_t* in, uint32_t width, uint32_t bytesPerPixel, uint32_t* out) {
    for (uint32_t x = 0; x < width; ++x, in += bytesPerPixel) {
        out[x] = Pixel(in[2], in[1], in[0]);
    }
}

} // namespace

bool DisplayableFourcc(uint32_t fourcc) {
    return fourcc == kFourccY800 || fourcc == kFourccBy8 || fourcc == kFourccY16 || fourcc == kFourccUyvy ||
           fourcc == kFourccRgb24 || fourcc == kFourccRgb32;
}

size_t FrameBytesOf(const StreamFormat& format) {
    // The cast makes the product size_t, so stride times height does not wrap in 32 bits.
    return size_t(format.stride) * format.height;
}

void ConvertForDisplay(const StreamFormat& format, const uint8_t* frame, uint32_t* out, size_t outStride) {
    const uint32_t fourcc = FourccCode(format.fourcc);
    for (uint32_t y = 0; y < format.height; ++y) {
        // With height 480 and bottomUp, output row 0 reads stored row 479.
        const uint32_t stored = format.bottomUp ? format.height - 1 - y : y;
        const uint8_t* in = frame + size_t(stored) * format.stride;
        // outStride counts pixels, not bytes.
        uint32_t* row = out + y * outStride;
        switch (fourcc) {
        case kFourccY16:
            Grey16Row(in, format.width, row);
            break;
        case kFourccUyvy:
            UyvyRow(in, format.width, row);
            break;
        case kFourccRgb24:
            BgrRow(in, format.width, 3, row);
            break;
        case kFourccRgb32:
            BgrRow(in, format.width, 4, row);
            break;
        // Y800 and BY8 land here; BY8's mosaic is shown as grey.
        default:
            GreyRow(in, format.width, row);
            break;
        }
    }
}

} // namespace zeldcam::app
