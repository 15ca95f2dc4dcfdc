#include "sim/scene_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sim {
namespace {

// Scene levels before light, on the 8-bit scale. The bars are mid-grey so that gain and exposure
// have a stop of headroom before they clip; the gradient and the edge span the full range.
constexpr uint8_t kBarLevel = 128;
constexpr uint8_t kEdgeLevel = 255;
constexpr uint8_t kWhite = 255;
constexpr uint32_t kEdgeWidth = 4; // sensor columns: wide enough to survive binning by 4

// Colour bars from left to right, as (red, green, blue) on or off.
constexpr bool kBarColours[8][3] = {
    {1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0}, {1, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 0},
};

// The frame number: 32 blocks of 8 x 8 image pixels at the top left, most significant bit first.
constexpr uint32_t kBlockSize = 8;
constexpr uint32_t kBlockCount = 32;

// Pixels rendered per pass through the encoder; a multiple of every group size.
constexpr size_t kChunkPixels = 256;
constexpr size_t kMaxGroupBytes = 6;

uint8_t Lit(uint8_t level, double factor) {
    const double value = level * factor;
    if (!(value > 0)) // zero, negative or NaN light
        return 0;
    return value >= 255 ? 255 : uint8_t(std::lround(value));
}

// The colour-filter cell of image pixel (x, y) reduces the colour to one sample.
uint8_t FilteredSample(Rgb colour, BayerFilter filter, uint32_t x, uint32_t y) {
    static constexpr char kCells[4][5] = {"RGGB", "GBRG", "GRBG", "BGGR"};
    const char cell = kCells[static_cast<size_t>(filter) & 3][(y % 2) * 2 + x % 2];
    return cell == 'R' ? colour.r : cell == 'G' ? colour.g : colour.b;
}

} // namespace

void SceneRenderer::Configure(const SceneLayout& layout, const FrameSettings& settings) {
    settings_ = settings;
    coding_ = LayoutOf(settings.coding);
    binning_ = std::max<uint32_t>(settings.binning, 1);
    sensorWidth_ = layout.sensorWidth;
    edgeStep_ = layout.edgeStep;
    pixelCount_ = uint64_t(settings.width) * settings.height;
    imageBytes_ = coding_ ? sim::ImageBytes(settings.coding, settings.width, settings.height) : 0;

    const double light = settings.exposure * settings.gain;
    const double factors[3] = {light * settings.redBalance, light, light * settings.blueBalance};
    auto lit = [&](const bool on[3], uint8_t level) {
        return Rgb{Lit(on[0] ? level : 0, factors[0]), Lit(on[1] ? level : 0, factors[1]),
                   Lit(on[2] ? level : 0, factors[2])};
    };
    static constexpr bool kGrey[3] = {1, 1, 1};
    for (size_t bar = 0; bar < bars_.size(); ++bar)
        bars_[bar] = lit(kBarColours[bar], kBarLevel);
    edge_ = lit(kGrey, kEdgeLevel);

    sensorColumn_.resize(settings.width);
    barColumn_.resize(settings.width);
    gradientColumn_.resize(settings.width);
    for (uint32_t x = 0; x < settings.width; ++x) {
        const uint64_t sensorX = settings.left + uint64_t(x) * binning_;
        const bool onSensor = sensorX < layout.sensorWidth;
        sensorColumn_[x] = onSensor ? int64_t(sensorX) : -1;
        barColumn_[x] = onSensor ? bars_[sensorX * 8 / layout.sensorWidth] : Rgb{};
        const uint64_t span = std::max<uint64_t>(layout.sensorWidth - 1, 1);
        gradientColumn_[x] = onSensor ? lit(kGrey, uint8_t((sensorX * 255 + span / 2) / span)) : Rgb{};
    }
    rowRegion_.resize(settings.height);
    for (uint32_t y = 0; y < settings.height; ++y) {
        const uint64_t sensorY = settings.top + uint64_t(y) * binning_;
        rowRegion_[y] = sensorY >= layout.sensorHeight                    ? kOutside
                        : sensorY * 3 < uint64_t(layout.sensorHeight) * 2 ? kBars
                                                                          : kGradient;
    }
    stuck_.assign((pixelCount_ + 63) / 64, 0);
    rowHasStuck_.assign(settings.height, false);
    for (const auto& [sensorX, sensorY] : layout.stuckPixels) {
        if (sensorX < settings.left || sensorY < settings.top || (sensorX - settings.left) % binning_ ||
            (sensorY - settings.top) % binning_)
            continue;
        const uint64_t x = (sensorX - settings.left) / binning_, y = (sensorY - settings.top) / binning_;
        if (x < settings.width && y < settings.height) {
            const uint64_t pixel = y * settings.width + x;
            stuck_[pixel / 64] |= uint64_t(1) << (pixel % 64);
            rowHasStuck_[y] = true;
        }
    }
}

uint32_t SceneRenderer::EdgeColumn(uint32_t number) const {
    return sensorWidth_ == 0 ? 0 : uint32_t(uint64_t(number) * edgeStep_ % sensorWidth_);
}

bool SceneRenderer::InEdge(int64_t sensorX, uint32_t edgeColumn) const {
    return uint64_t(sensorX + sensorWidth_ - edgeColumn) % sensorWidth_ < kEdgeWidth;
}

Rgb SceneRenderer::Colour(uint32_t x, uint32_t y, uint32_t number, uint32_t edgeColumn) const {
    if (y < kBlockSize && x < kBlockSize * kBlockCount) {
        const bool bit = number >> (kBlockCount - 1 - x / kBlockSize) & 1;
        return bit ? Rgb{kWhite, kWhite, kWhite} : Rgb{0, 0, 0};
    }
    if (Stuck(uint64_t(y) * settings_.width + x))
        return Rgb{kWhite, kWhite, kWhite};
    const int64_t sensorX = sensorColumn_[x];
    if (sensorX < 0 || rowRegion_[y] == kOutside)
        return Rgb{0, 0, 0};
    if (InEdge(sensorX, edgeColumn))
        return edge_;
    return rowRegion_[y] == kBars ? barColumn_[x] : gradientColumn_[x];
}

// Renders the pixels [first, end) of the pixel stream; both lie on group boundaries (`end` may
// pass the last pixel when the last group is partial: its bytes are cut at the image's end).
void SceneRenderer::RenderPixels(uint32_t number, uint8_t* out, uint64_t first, uint64_t end) const {
    const uint32_t edgeColumn = EdgeColumn(number);
    Rgb pixels[kChunkPixels];
    uint8_t bytes[kChunkPixels * kMaxGroupBytes];
    uint32_t x = uint32_t(first % settings_.width), y = uint32_t(first / settings_.width);
    for (uint64_t start = first; start < end; start += kChunkPixels) {
        const size_t count = size_t(std::min<uint64_t>(kChunkPixels, end - start));
        for (size_t i = 0; i < count; ++i) {
            Rgb colour = start + i < pixelCount_ ? Colour(x, y, number, edgeColumn) : Rgb{0, 0, 0};
            if (coding_->raw)
                colour.r = FilteredSample(colour, settings_.filter, x, y);
            pixels[i] = colour;
            if (++x == settings_.width) {
                x = 0;
                ++y;
            }
        }
        coding_->encode(pixels, count, bytes);
        const uint64_t offset = start / coding_->pixels * coding_->bytes;
        const uint64_t length =
            std::min<uint64_t>(count / coding_->pixels * coding_->bytes, imageBytes_ - offset);
        std::memcpy(out + offset, bytes, size_t(length));
    }
}

void SceneRenderer::Render(uint32_t number, uint8_t* out) const {
    if (coding_ && pixelCount_ != 0)
        RenderPixels(number, out, 0, (pixelCount_ + coding_->pixels - 1) / coding_->pixels * coding_->pixels);
}

void SceneRenderer::RenderRect(uint32_t number, uint8_t* out, uint32_t x0, uint32_t y0, uint32_t x1,
                               uint32_t y1) const {
    if (!coding_)
        return;
    x1 = std::min(x1, settings_.width);
    y1 = std::min(y1, settings_.height);
    if (x0 >= x1 || y0 >= y1)
        return;
    const uint32_t group = coding_->pixels;
    for (uint32_t y = y0; y < y1; ++y) {
        const uint64_t row = uint64_t(y) * settings_.width;
        RenderPixels(number, out, (row + x0) / group * group, (row + x1 + group - 1) / group * group);
    }
}

// Redraws the image columns [x0, x1) of every row. Away from the number blocks and the stuck
// pixels a row's bytes there depend only on the row's region and, under a colour filter, on the
// row's parity: one row of each kind is rendered, the others copy it.
void SceneRenderer::RenderColumns(uint32_t number, uint8_t* out, uint32_t x0, uint32_t x1) const {
    const uint32_t group = coding_->pixels;
    if (settings_.width % group != 0) { // groups run across rows: render the rectangle as it lies
        RenderRect(number, out, x0, 0, x1, settings_.height);
        return;
    }
    const uint32_t first = x0 / group * group;
    const uint32_t end = std::min(settings_.width, (x1 + group - 1) / group * group);
    if (first >= end)
        return;
    const uint64_t rowBytes = uint64_t(settings_.width / group) * coding_->bytes;
    const uint64_t offset = first / group * coding_->bytes;
    const size_t bytes = size_t((end - first) / group * coding_->bytes);
    int64_t templateRow[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}}; // by region and parity
    for (uint32_t y = 0; y < settings_.height; ++y) {
        int64_t& model = templateRow[rowRegion_[y]][coding_->raw ? y % 2 : 0];
        const bool plain = y >= kBlockSize && !StuckBetween(y, first, end);
        if (plain && model >= 0) {
            std::memcpy(out + y * rowBytes + offset, out + uint64_t(model) * rowBytes + offset, bytes);
            continue;
        }
        RenderPixels(number, out, uint64_t(y) * settings_.width + first, uint64_t(y) * settings_.width + end);
        if (plain)
            model = y;
    }
}

bool SceneRenderer::StuckBetween(uint32_t y, uint32_t x0, uint32_t x1) const {
    if (!rowHasStuck_[y])
        return false;
    for (uint32_t x = x0; x < x1; ++x)
        if (Stuck(uint64_t(y) * settings_.width + x))
            return true;
    return false;
}

// Redraws the image columns that show the edge at `edgeColumn` (two runs when it wraps).
void SceneRenderer::RenderEdgeColumns(uint32_t number, uint32_t edgeColumn, uint8_t* out) const {
    auto firstColumnAtOrAfter = [&](uint64_t sensorX) -> uint32_t {
        if (sensorX <= settings_.left)
            return 0;
        return uint32_t(
            std::min<uint64_t>((sensorX - settings_.left + binning_ - 1) / binning_, settings_.width));
    };
    auto redraw = [&](uint64_t from, uint64_t to) {
        RenderColumns(number, out, firstColumnAtOrAfter(from), firstColumnAtOrAfter(to));
    };
    const uint64_t end = uint64_t(edgeColumn) + kEdgeWidth;
    redraw(edgeColumn, std::min<uint64_t>(end, sensorWidth_));
    if (end > sensorWidth_)
        redraw(0, end - sensorWidth_);
}

void SceneRenderer::Advance(uint32_t from, uint32_t to, uint8_t* out) const {
    if (!coding_ || from == to)
        return;
    // Only the blocks whose bit differs change; the edge columns below redraw their own part of the
    // block rows exactly, blocks included.
    const uint32_t changed = from ^ to;
    for (uint32_t block = 0; block < kBlockCount; ++block)
        if (changed >> (kBlockCount - 1 - block) & 1)
            RenderRect(to, out, block * kBlockSize, 0, (block + 1) * kBlockSize, kBlockSize);
    const uint32_t oldEdge = EdgeColumn(from), newEdge = EdgeColumn(to);
    if (oldEdge == newEdge)
        return;
    RenderEdgeColumns(to, oldEdge, out);
    RenderEdgeColumns(to, newEdge, out);
}

} // namespace sim
