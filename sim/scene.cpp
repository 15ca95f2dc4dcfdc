// Placeholder so that the camera links while the scene is being written; it renders black.
#include "sim/scene.h"

#include <cstring>

namespace sim {

uint32_t BitsPerPixel(ColorCoding coding) {
    static constexpr uint32_t kBits[kColorCodingCount] = {8, 12, 16, 24, 24, 16, 48, 16, 48, 8, 16};
    return kBits[static_cast<int>(coding)];
}

uint64_t ImageBytes(ColorCoding coding, uint32_t width, uint32_t height) {
    return uint64_t(width) * height * BitsPerPixel(coding) / 8;
}

void RenderFrame(const SceneLayout&, const FrameSettings& settings, uint32_t, uint8_t* out) {
    std::memset(out, 0, ImageBytes(settings.coding, settings.width, settings.height));
}

uint32_t ReadFrameNumber(const FrameSettings&, const uint8_t*) {
    return 0;
}

} // namespace sim
