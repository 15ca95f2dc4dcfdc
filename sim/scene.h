// The scene the simulated camera looks at, rendered into a frame in the camera's colour coding.
// A frame's content is a pure function of its frame number and the settings it was taken with, so
// two captures with the same settings give byte-identical frames.
//
// The scene, laid out on the sensor (so a Format_7 window or a binned mode sees its part of it):
//   - the upper two thirds: eight vertical colour bars, white, yellow, cyan, green, magenta, red,
//     blue, black, from left to right;
//   - the lower third: a grey gradient from black at the left to white at the right;
//   - a bright vertical edge that moves `edgeStep` sensor pixels to the right per frame, wrapping;
//   - the stuck pixels of the sensor, always white;
// and, drawn over it in image pixels, the frame number: a row of 32 blocks of 8x8 pixels from the
// image's top left corner, block i white when bit 31 - i of the number is set, black otherwise, in
// every channel (so a demosaiced or expanded frame keeps them readable at the block centres).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace sim {

// The IIDC colour codings, by their IIDC number.
enum class ColorCoding : uint8_t {
    Mono8 = 0,
    YUV411 = 1,
    YUV422 = 2,
    YUV444 = 3,
    RGB8 = 4,
    Mono16 = 5,
    RGB16 = 6,
    SMono16 = 7,
    SRGB16 = 8,
    Raw8 = 9,
    Raw16 = 10,
};
inline constexpr int kColorCodingCount = 11;

// Bits a coding spends per pixel: Mono8 8, YUV411 12, YUV422 16, YUV444 24, RGB8 24, Mono16 16,
// RGB16 48, SMono16 16, SRGB16 48, Raw8 8, Raw16 16.
uint32_t BitsPerPixel(ColorCoding coding);
// Bytes of a whole image: floor(width x height x bits / 8).
uint64_t ImageBytes(ColorCoding coding, uint32_t width, uint32_t height);

// The colour of the sensor's top-left 2x2 cell, read row by row (COLOR_FILTER_ID order).
enum class BayerFilter : uint8_t { RGGB = 0, GBRG = 1, GRBG = 2, BGGR = 3 };

// What the sensor is like, from the camera's profile; fixed for the camera's life.
struct SceneLayout {
    uint32_t sensorWidth = 640; // the scene spans the whole sensor
    uint32_t sensorHeight = 480;
    uint32_t edgeStep = 4;                                  // sensor pixels the edge moves per frame
    std::vector<std::pair<uint32_t, uint32_t>> stuckPixels; // (x, y) in sensor pixels
};

// How one frame is taken: the image window, its coding and the light settings at its start.
struct FrameSettings {
    uint32_t width = 0; // image pixels
    uint32_t height = 0;
    uint32_t left = 0; // window position on the sensor, in sensor pixels
    uint32_t top = 0;
    uint32_t binning = 1; // sensor pixels per image pixel in each direction (1, 2 or 4)
    ColorCoding coding = ColorCoding::Mono8;
    BayerFilter filter = BayerFilter::RGGB; // Raw8 and Raw16 only
    // Scene light: every level is multiplied by exposure x gain (1.0 = the scene as designed,
    // mid-grey bars), then clipped; white balance multiplies red and blue.
    double exposure = 1.0;
    double gain = 1.0;
    double redBalance = 1.0;
    double blueBalance = 1.0;

    bool operator==(const FrameSettings&) const = default;
};

// Renders frame `number` into `out`, which holds ImageBytes(coding, width, height) bytes. 16-bit
// samples are stored most significant byte first, as the camera sends them.
void RenderFrame(const SceneLayout& layout, const FrameSettings& settings, uint32_t number, uint8_t* out);

// Reads the frame number back from a raw frame as RenderFrame wrote it (the centre pixel of each
// block, in the coding's luminance or first sample). For tests and tools.
uint32_t ReadFrameNumber(const FrameSettings& settings, const uint8_t* frame);

} // namespace sim
