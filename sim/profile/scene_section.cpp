/*
 * Reads the optional scene section into a SceneLayout. The sensor first defaults to the smallest
 * size that holds every mode in the profile, so the profile's formats must already be read. An
 * explicit sensor may only be larger. Edge step and stuck pixels are optional, and each stuck
 * pixel must lie on the sensor finally chosen.
 */
#include <algorithm>

#include "sim/profile/profile_sections.h"
#include "sim/video_modes.h"

namespace sim::profile {
namespace {

constexpr uint32_t kMaxEdgeStep = 4096;
constexpr uint32_t kMaxSensorSide = 0xFFFF * 4;

// The sensor every mode needs: each fixed mode's image, each Format_7 mode's maximum times its
// binning. Width and height are taken apart, so every mode fits.
std::pair<uint32_t, uint32_t> SmallestSensor(const CameraProfile& profile) {
    uint32_t width = 0, height = 0;
    for (const auto& [format, fixed] : profile.fixedFormats)
        for (const auto& [mode, rates] : fixed.modes) {
            // This is dereferenced without a check. ReadFixedFormats refuses any mode
            // FindFixedMode does not know, so a profile it built holds none.
            const FixedMode* known = FindFixedMode(format, mode);
            width = std::max(width, known->width);
            height = std::max(height, known->height);
        }
    for (const auto& [mode, format7] : profile.format7.modes) {
        // A Format_7 mode of 1280 wide with binning 2 needs a sensor 2560 wide.
        width = std::max(width, format7.maxWidth * format7.binning);
        height = std::max(height, format7.maxHeight * format7.binning);
    }
    if (width == 0 || height == 0)
        return {640, 480}; // a camera without modes still has a sensor
    return {width, height};
}

} // namespace

SceneLayout ReadScene(const std::optional<Node>& scene, const CameraProfile& profile) {
    SceneLayout layout;
    // Computed before the scene is read, since it is both the default and the lower bound for an
    // explicit sensor.
    const auto [neededWidth, neededHeight] = SmallestSensor(profile);
    layout.sensorWidth = neededWidth;
    layout.sensorHeight = neededHeight;
    if (!scene)
        return layout;

    scene->Known({"edge_step", "stuck_pixels", "sensor"});
    if (scene->Has("edge_step"))
        layout.edgeStep = scene->At("edge_step").U32(kMaxEdgeStep);
    if (scene->Has("sensor")) {
        const Node sensor = scene->At("sensor");
        std::vector<Node> size = sensor.Elements(2);
        layout.sensorWidth = size[0].U32(kMaxSensorSide);
        layout.sensorHeight = size[1].U32(kMaxSensorSide);
        // Each side is checked on its own: with 1280x960 needed, [1600, 900] is refused for its
        // height.
        if (layout.sensorWidth < neededWidth || layout.sensorHeight < neededHeight)
            sensor.Fail("the modes need a sensor of at least " + std::to_string(neededWidth) + "x" +
                        std::to_string(neededHeight));
    }
    // Read after the sensor, so pixels are checked against the final size. With a 640x480 sensor,
    // [640, 0] is refused.
    if (scene->Has("stuck_pixels")) {
        for (const Node& pixel : scene->At("stuck_pixels").Elements()) {
            std::vector<Node> xy = pixel.Elements(2);
            const uint32_t x = xy[0].U32(), y = xy[1].U32();
            if (x >= layout.sensorWidth || y >= layout.sensorHeight)
                pixel.Fail("lies off the " + std::to_string(layout.sensorWidth) + "x" +
                           std::to_string(layout.sensorHeight) + " sensor");
            layout.stuckPixels.emplace_back(x, y);
        }
    }
    return layout;
}

} // namespace sim::profile
