/*
 * Sizes images for each colour coding, renders frames and decodes the frame-number row. Each frame
 * is rendered by a fresh SceneRenderer, so no state carries from one frame to the next.
 */
#include "sim/scene.h"

#include "sim/scene_codings.h"
#include "sim/scene_renderer.h"

namespace sim {

// Bytes per pixel group times 8, divided by the group's pixel count, in integer arithmetic. An
// unknown coding gives 0, and so an ImageBytes of 0.
uint32_t BitsPerPixel(ColorCoding coding) {
    const CodingLayout* layout = LayoutOf(coding);
    return layout ? layout->bytes * 8 / layout->pixels : 0;
}

// The product is taken in 64 bits before dividing: 640x480 in YUV411 is 307200 x 12 / 8 = 460800
// bytes.
uint64_t ImageBytes(ColorCoding coding, uint32_t width, uint32_t height) {
    return uint64_t(width) * height * BitsPerPixel(coding) / 8;
}

void RenderFrame(const SceneLayout& layout, const FrameSettings& settings, uint32_t number, uint8_t* out) {
    SceneRenderer renderer;
    renderer.Configure(layout, settings);
    renderer.Render(number, out);
}

uint32_t ReadFrameNumber(const FrameSettings& settings, const uint8_t* frame) {
    constexpr uint32_t kBlockSize = 8, kBlockCount = 32;
    const uint64_t imageBytes = ImageBytes(settings.coding, settings.width, settings.height);
    // Samples come from image row 4, the row of the block centres; a frame 4 rows high or less has
    // no such row and reads as 0.
    if (settings.height <= kBlockSize / 2)
        return 0;
    uint32_t number = 0;
    for (uint32_t block = 0; block < kBlockCount; ++block) {
        // Block 0 is read at x = 4 and block 31 at x = 252. A block past the width reads as a 0
        // bit, and block 0 ends up as bit 31.
        const uint32_t x = block * kBlockSize + kBlockSize / 2;
        uint8_t level = 0;
        const uint64_t pixel = uint64_t(kBlockSize / 2) * settings.width + x;
        const bool set =
            x < settings.width && LevelAt(settings.coding, frame, imageBytes, pixel, level) && level >= 128;
        number = number << 1 | (set ? 1 : 0);
    }
    return number;
}

} // namespace sim
