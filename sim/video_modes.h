// The video catalogue every IIDC camera shares: the fixed modes of Formats 0 to 2, the frame rate
// codes, the payload each bus speed carries, and the colour coding names profiles use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/kernel/nt_types.h"
#include "sim/scene.h"

namespace sim {

inline constexpr uint32_t kFixedFormatCount = 3; // Formats 0, 1 and 2
inline constexpr uint32_t kFormat7 = 7;
inline constexpr uint32_t kModesPerFormat = 8;
inline constexpr uint32_t kRateCodeCount = 8; // 1.875 fps (code 0) doubling up to 240 fps (code 7)

// One fixed video mode. `packetFactor` gives the packet at each rate code j:
// 4 x floor(packetFactor x 2^j / 100) bytes.
struct FixedMode {
    ColorCoding coding;
    uint32_t width;
    uint32_t height;
    uint32_t packetFactor;
};

// The mode, or null where the format defines none (Format_0 mode 7, formats above 2).
const FixedMode* FindFixedMode(uint32_t format, uint32_t mode);
uint32_t FixedModePacketBytes(const FixedMode& mode, uint32_t rate);

// 100 ns units between frames at rate code `rate` (0..7).
LONGLONG RateFrameInterval(uint32_t rate);
// "30 fps" and the like, for messages.
std::string RateName(uint32_t rate);

// Largest isochronous payload at a speed (SPEED_FLAGS_*): S100 1024 bytes, doubling up to S800.
uint32_t MaxPayloadBytes(ULONG speedFlags);
// "S400" and the like.
std::string SpeedName(ULONG speedFlags);

std::optional<ColorCoding> ColorCodingFromName(const std::string& name);
const char* ColorCodingName(ColorCoding coding);

} // namespace sim
