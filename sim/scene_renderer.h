// The scene renderer: the scene of one layout under one set of frame settings, with everything that
// does not change from frame to frame worked out once (lit colours, the sensor column and region of
// every image pixel, the stuck pixels in view). It renders a whole frame, or any rectangle of it
// exactly as the whole frame has it, and turns frame n into frame m by redrawing only what differs:
// the frame-number blocks and the edge's old and new columns.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/scene.h"
#include "sim/scene_codings.h"

namespace sim {

class SceneRenderer {
public:
    // Works out the tables for `settings`; reuses the storage of earlier settings where it is large
    // enough, so a renderer reconfigured for the same geometry allocates nothing.
    void Configure(const SceneLayout& layout, const FrameSettings& settings);
    const FrameSettings& Settings() const { return settings_; }
    uint64_t ImageBytes() const { return imageBytes_; }

    // Renders frame `number` whole into `out` (ImageBytes() bytes).
    void Render(uint32_t number, uint8_t* out) const;
    // Renders the image pixels [x0, x1) x [y0, y1) of frame `number`, widened to whole pixel groups.
    void RenderRect(uint32_t number, uint8_t* out, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) const;
    // Turns `out`, which holds frame `from`, into frame `to`.
    void Advance(uint32_t from, uint32_t to, uint8_t* out) const;

private:
    enum Region : uint8_t { kBars, kGradient, kOutside };

    Rgb Colour(uint32_t x, uint32_t y, uint32_t number, uint32_t edgeColumn) const;
    uint32_t EdgeColumn(uint32_t number) const;
    bool InEdge(int64_t sensorX, uint32_t edgeColumn) const;
    void RenderPixels(uint32_t number, uint8_t* out, uint64_t first, uint64_t end) const;
    void RenderColumns(uint32_t number, uint8_t* out, uint32_t x0, uint32_t x1) const;
    void RenderEdgeColumns(uint32_t number, uint32_t edgeColumn, uint8_t* out) const;
    bool StuckBetween(uint32_t y, uint32_t x0, uint32_t x1) const;
    bool Stuck(uint64_t pixel) const { return stuck_[pixel / 64] >> (pixel % 64) & 1; }

    FrameSettings settings_;
    const CodingLayout* coding_ = nullptr; // null: nothing to render
    uint64_t imageBytes_ = 0;
    uint64_t pixelCount_ = 0;
    uint32_t binning_ = 1;

    // The sensor.
    uint32_t sensorWidth_ = 0;
    uint32_t edgeStep_ = 0;

    // Lit colours: the bars', the edge's and, per image column, the gradient's.
    std::array<Rgb, 8> bars_{};
    Rgb edge_{};
    // Per image column: the sensor column it shows (-1 off the sensor), its bar and gradient colours.
    std::vector<int64_t> sensorColumn_;
    std::vector<Rgb> barColumn_;
    std::vector<Rgb> gradientColumn_;
    std::vector<Region> rowRegion_; // per image row
    std::vector<uint64_t> stuck_;   // one bit per image pixel
    std::vector<bool> rowHasStuck_; // per image row
};

} // namespace sim
