// What a camera's capture pin publishes: its formats (data ranges) with their sizes and frame
// intervals, and what a client asks of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zeldcam {

struct Size {
    uint32_t width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

// One published format. Intervals are in 100 ns units, as the driver gives them.
struct Format {
    uint32_t index = 0; // the range's place among the pin's published ranges
    std::string fourcc; // four characters: "Y800", "Y16 ", "UYVY", "RGB3", "RGB4", "BY8 "
    uint32_t bitsPerPixel = 0;
    uint32_t width = 0, height = 0; // the format's own size (a scalable format's largest)
    uint32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    uint32_t stepX = 1, stepY = 1; // the size steps the format publishes (a fixed size's are 1)
    uint32_t sampleBytes = 0;      // bytes of a frame at the format's own size
    // The format's own frame interval, and the shortest and longest it publishes.
    int64_t interval = 0, minInterval = 0, maxInterval = 0;
    // The intervals the camera runs at with the format's own size, shortest first; for a scalable
    // format also the shortest at its smallest size.
    std::vector<int64_t> intervals;
    int64_t shortestAtSmallest = 0;

    bool Scalable() const { return minWidth != maxWidth || minHeight != maxHeight; }
    // The size lies within the format's limits (on its steps or not).
    bool Holds(Size size) const {
        return size.width >= minWidth && size.width <= maxWidth && size.height >= minHeight &&
               size.height <= maxHeight;
    }
};

// What a client asks for; what is left empty the camera's first fitting format decides.
struct StreamRequest {
    std::string fourcc;              // any case; empty: the camera's first format
    std::optional<Size> size;        // empty: the format's own
    std::optional<int64_t> interval; // 100 ns; empty: the format's own
    std::optional<uint32_t> format;  // a format index, instead of the first of `fourcc` that holds `size`
};

// What an open stream delivers, fixed when it opened.
struct StreamFormat {
    uint32_t format = 0; // the published format it was opened on
    std::string fourcc;
    uint32_t width = 0, height = 0;
    uint32_t stride = 0;     // bytes from one row to the next (rows are not padded)
    bool bottomUp = false;   // RGB3 and RGB4 rows come last row first
    int64_t interval = 0;    // 100 ns, as negotiated
    uint32_t frameBytes = 0; // stride x height
};

// Frames the driver dropped since the stream last started, by reason.
struct Drops {
    uint64_t total = 0;     // every frame lost, or the driver's estimate
    uint64_t noRequest = 0; // no read was waiting when the frame came
    uint64_t queue = 0;     // no frame copy was free for the conversion
    uint64_t data = 0;      // fewer bytes arrived than a frame needs
};

// A FourCC's four characters as a number (the first character in the lowest byte), and back.
uint32_t FourccCode(const std::string& text);
std::string FourccText(uint32_t code);

} // namespace zeldcam
