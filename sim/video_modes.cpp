/*
 * Holds the IIDC video catalogue as constant tables and answers lookups into them: fixed modes by
 * format and mode, frame intervals and names by rate code, the largest payload per bus speed, and
 * colour coding names both ways. Beyond packet sizes and the speed label nothing is computed, and
 * no function keeps state. Out-of-range format, mode or rate codes give null, 0 or a generic name
 * instead of reading past a table.
 */
#include "sim/video_modes.h"

#include "platform/bus1394/irb.h"

namespace sim {
namespace {

using enum ColorCoding;

// The defined flag marks the holes in the table, such as Format_0 mode 7, so that FindFixedMode
// can answer null for them.
struct FixedModeSlot {
    bool defined;
    FixedMode mode;
};

// By format and mode: coding, width, height, packet factor.
constexpr FixedModeSlot kFixedModes[kFixedFormatCount][kModesPerFormat] = {
    {
        {true, {YUV444, 160, 120, 375}},
        {true, {YUV422, 320, 240, 1000}},
        {true, {YUV411, 640, 480, 3000}},
        {true, {YUV422, 640, 480, 4000}},
        {true, {RGB8, 640, 480, 6000}},
        {true, {Mono8, 640, 480, 2000}},
        {true, {Mono16, 640, 480, 4000}},
        {false, {}},
    },
    {
        {true, {YUV422, 800, 600, 6250}},
        {true, {RGB8, 800, 600, 9375}},
        {true, {Mono8, 800, 600, 3125}},
        {true, {YUV422, 1024, 768, 9600}},
        {true, {RGB8, 1024, 768, 14400}},
        {true, {Mono8, 1024, 768, 4800}},
        {true, {Mono16, 800, 600, 6250}},
        {true, {Mono16, 1024, 768, 9600}},
    },
    {
        {true, {YUV422, 1280, 960, 16000}},
        {true, {RGB8, 1280, 960, 24000}},
        {true, {Mono8, 1280, 960, 8000}},
        {true, {YUV422, 1600, 1200, 25000}},
        {true, {RGB8, 1600, 1200, 37500}},
        {true, {Mono8, 1600, 1200, 12500}},
        {true, {Mono16, 1280, 960, 16000}},
        {true, {Mono16, 1600, 1200, 25000}},
    },
};

// 100 ns units per frame, by rate code.
constexpr LONGLONG kRateIntervals[kRateCodeCount] = {
    5333333, // 1.875 fps
    2666666, // 3.75 fps
    1333333, // 7.5 fps
    666666,  // 15 fps
    333333,  // 30 fps
    166666,  // 60 fps
    83333,   // 120 fps
    41666,   // 240 fps
};

constexpr const char* kRateNames[kRateCodeCount] = {"1.875 fps", "3.75 fps", "7.5 fps", "15 fps",
                                                    "30 fps",    "60 fps",   "120 fps", "240 fps"};

// Indexed by the ColorCoding value, so the order here has to follow the enum's order for both
// lookups below.
constexpr const char* kCodingNames[kColorCodingCount] = {
    "Mono8", "YUV411", "YUV422", "YUV444", "RGB8", "Mono16", "RGB16", "SMono16", "SRGB16", "Raw8", "Raw16"};

} // namespace

const FixedMode* FindFixedMode(uint32_t format, uint32_t mode) {
    if (format >= kFixedFormatCount || mode >= kModesPerFormat || !kFixedModes[format][mode].defined)
        return nullptr;
    return &kFixedModes[format][mode].mode;
}

uint32_t FixedModePacketBytes(const FixedMode& mode, uint32_t rate) {
    // Computed in 64 bits and truncated before the multiply by 4: factor 1000 at rate 4 gives 1000
    // x 16 / 100 = 160 quadlets, 640 bytes; factor 375 at rate 0 gives 3 quadlets, 12 bytes.
    return 4 * uint32_t(uint64_t(mode.packetFactor) * (1u << rate) / 100);
}

LONGLONG RateFrameInterval(uint32_t rate) {
    // An unknown rate gives 0, which the transmitter takes as frames sent back to back.
    return rate < kRateCodeCount ? kRateIntervals[rate] : 0;
}

std::string RateName(uint32_t rate) {
    return rate < kRateCodeCount ? kRateNames[rate] : "rate code " + std::to_string(rate);
}

uint32_t MaxPayloadBytes(ULONG speedFlags) {
    // Tested from the fastest flag down, so a set of several flags yields the largest payload; no
    // speed flag at all falls to the S100 size.
    if (speedFlags & SPEED_FLAGS_800)
        return 8192;
    if (speedFlags & SPEED_FLAGS_400)
        return 4096;
    if (speedFlags & SPEED_FLAGS_200)
        return 2048;
    return 1024;
}

std::string SpeedName(ULONG speedFlags) {
    // Appended rather than concatenated: GCC 12 at -O3 reports a false overlap (-Wrestrict) in the
    // inlined operator+ of a literal and a temporary.
    std::string name = "S";
    // 8192 / 1024 x 100 gives "S800"; 1024 gives "S100".
    name += std::to_string(MaxPayloadBytes(speedFlags) / 1024 * 100);
    return name;
}

std::optional<ColorCoding> ColorCodingFromName(const std::string& name) {
    for (int i = 0; i < kColorCodingCount; ++i)
        if (name == kCodingNames[i])
            return ColorCoding(i);
    return std::nullopt;
}

const char* ColorCodingName(ColorCoding coding) {
    return kCodingNames[int(coding)];
}

} // namespace sim
