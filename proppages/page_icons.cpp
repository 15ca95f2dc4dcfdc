// The pages' icons, drawn once from simple shapes: a chain link for the white-balance link box and
// a frame with the measured part filled for each measuring region of the automatic exposure.
#include <algorithm>
#include <array>
#include <cmath>

#include "proppages/page_resources.h"
#include "proppages/resource_ids.h"

namespace {

constexpr int kSize = 16;
using IconPixels = std::array<uint32_t, kSize * kSize>;

constexpr uint32_t kClear = 0x00000000;
constexpr uint32_t kFrame = 0xFF505050;
constexpr uint32_t kMeasured = 0xFF2F6FD0;
constexpr uint32_t kLightMeasured = 0xFF9DBDEB;
constexpr uint32_t kBackground = 0xFFFFFFFF;

// What a pixel of a region icon shows, inside the frame.
enum class Region { Off, Circle, CircleAveraged, HeadAndShoulders, TopThird, MiddleThird, BottomThird };

bool InsideCircle(int x, int y, double cx, double cy, double radius) {
    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    return dx * dx + dy * dy <= radius * radius;
}

uint32_t RegionPixel(Region region, int x, int y) {
    switch (region) {
    case Region::Off:
        return kBackground;
    case Region::Circle:
        return InsideCircle(x, y, 8, 8, 4) ? kMeasured : kBackground;
    case Region::CircleAveraged:
        return InsideCircle(x, y, 8, 8, 3)   ? kMeasured
               : InsideCircle(x, y, 8, 8, 6) ? kLightMeasured
                                             : kBackground;
    case Region::HeadAndShoulders:
        return InsideCircle(x, y, 8, 6, 3) || (y >= 10 && InsideCircle(x, y, 8, 16, 6)) ? kMeasured
                                                                                        : kBackground;
    case Region::TopThird:
        return y <= 5 ? kMeasured : kBackground;
    case Region::MiddleThird:
        return y >= 6 && y <= 9 ? kMeasured : kBackground;
    case Region::BottomThird:
        return y >= 10 ? kMeasured : kBackground;
    }
    return kBackground;
}

IconPixels RegionIcon(Region region) {
    IconPixels pixels{};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool edge = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
            pixels[size_t(y * kSize + x)] = edge ? kFrame : RegionPixel(region, x, y);
        }
    return pixels;
}

// Distance from (px, py) to the segment from (ax, ay) to (bx, by).
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double along = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - (ax + along * dx), py - (ay + along * dy));
}

// Two oblong links slanting up to the right and hooked into each other, the sign people know for
// "linked"; drawn with smoothed edges (4x4 samples a pixel give its opacity).
IconPixels LinkIcon() {
    constexpr double kRadius = 2.6, kHalfStroke = 0.85;
    struct Link {
        double ax, ay, bx, by; // the ends of the link's middle line
    };
    constexpr Link kLinks[] = {{3.6, 12.4, 7.4, 8.6}, {8.6, 7.4, 12.4, 3.6}};
    IconPixels pixels{};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            int covered = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    for (const Link& link : kLinks)
                        if (std::abs(DistanceToSegment(px, py, link.ax, link.ay, link.bx, link.by) -
                                     kRadius) <= kHalfStroke) {
                            ++covered;
                            break;
                        }
                }
            const uint32_t alpha = uint32_t(covered * 255 / 16);
            pixels[size_t(y * kSize + x)] = covered == 0 ? kClear : (alpha << 24) | (kFrame & 0x00FFFFFF);
        }
    return pixels;
}

struct Icons {
    std::array<IconPixels, 8> pixels;
    std::array<IconResource, 8> resources;

    Icons() {
        pixels[0] = LinkIcon();
        const Region regions[] = {
            Region::Off,      Region::Circle,      Region::CircleAveraged, Region::HeadAndShoulders,
            Region::TopThird, Region::MiddleThird, Region::BottomThird};
        for (size_t index = 0; index < std::size(regions); ++index)
            pixels[index + 1] = RegionIcon(regions[index]);
        resources[0] = {orvex::kLinkIcon, kSize, kSize, pixels[0].data()};
        for (int index = 0; index < 7; ++index)
            resources[size_t(index) + 1] = {orvex::kFirstRegionIcon + index, kSize, kSize,
                                            pixels[size_t(index) + 1].data()};
    }
};

} // namespace

std::span<const IconResource> PageIcons() {
    static const Icons icons;
    return icons.resources;
}
