// The camera's side of the IIDC register map: offsets, field positions and the small helpers that
// pack and unpack them. Kept apart from the driver's map on purpose: the camera is the reference
// the driver is proven against, so a slip in one map shows up as a failing test instead of being
// shared by both sides.
#pragma once

#include <cstdint>

namespace sim::iidc {

// --- Command registers: offsets from the command register base ----------------------------------
inline constexpr uint32_t kCommandWindowBytes = 0x1000;

inline constexpr uint32_t INITIALIZE = 0x000;
inline constexpr uint32_t V_FORMAT_INQ = 0x100;
inline constexpr uint32_t V_MODE_INQ_BASE = 0x180;  // + 4 x format
inline constexpr uint32_t V_RATE_INQ_BASE = 0x200;  // + 4 x (8 x format + mode)
inline constexpr uint32_t V_CSR_INQ_7_BASE = 0x2E0; // + 4 x mode
inline constexpr uint32_t BASIC_FUNC_INQ = 0x400;
inline constexpr uint32_t FEATURE_HI_INQ = 0x404;
inline constexpr uint32_t FEATURE_LO_INQ = 0x408;
inline constexpr uint32_t FEATURE_INQ_BASE = 0x500; // + feature offset
inline constexpr uint32_t TRIGGER_INQ = 0x530;
inline constexpr uint32_t CUR_V_FRM_RATE = 0x600;
inline constexpr uint32_t CUR_V_MODE = 0x604;
inline constexpr uint32_t CUR_V_FORMAT = 0x608;
inline constexpr uint32_t ISO_CHANNEL_SPEED = 0x60C;
inline constexpr uint32_t CAMERA_POWER = 0x610;
inline constexpr uint32_t ISO_EN = 0x614;
inline constexpr uint32_t SOFTWARE_TRIGGER = 0x62C;
inline constexpr uint32_t ABS_CSR_INQ_BASE = 0x700;     // + feature offset
inline constexpr uint32_t FEATURE_CONTROL_BASE = 0x800; // + feature offset
inline constexpr uint32_t TRIGGER_MODE = 0x830;
inline constexpr uint32_t kTriggerFeatureOffset = 0x30;

inline constexpr uint32_t V_MODE_INQ(uint32_t format) {
    return V_MODE_INQ_BASE + 4 * format;
}
inline constexpr uint32_t V_RATE_INQ(uint32_t format, uint32_t mode) {
    return V_RATE_INQ_BASE + 4 * (8 * format + mode);
}
inline constexpr uint32_t V_CSR_INQ_7(uint32_t mode) {
    return V_CSR_INQ_7_BASE + 4 * mode;
}

// --- Field helpers ---------------------------------------------------------------------------------
inline constexpr uint32_t Bit(unsigned n) {
    return 1u << n;
}
inline constexpr bool HasBit(uint32_t word, unsigned n) {
    return (word >> n) & 1;
}
// Bits hi..lo of `word`, shifted down.
inline constexpr uint32_t Field(uint32_t word, unsigned hi, unsigned lo) {
    return (word >> lo) & ((1u << (hi - lo + 1)) - 1);
}
inline constexpr uint32_t PutField(uint32_t value, unsigned hi, unsigned lo) {
    return (value & ((1u << (hi - lo + 1)) - 1)) << lo;
}
// Inquiry words list item n (format, mode, rate, coding) at bit 31 - n.
inline constexpr uint32_t ListBit(uint32_t n) {
    return n < 32 ? 1u << (31 - n) : 0;
}
// The 3-bit format, mode and rate codes of CUR_V_* live in bits 31..29.
inline constexpr uint32_t VideoCode(uint32_t word) {
    return word >> 29;
}
inline constexpr uint32_t VideoCodeWord(uint32_t code) {
    return (code & 0x7) << 29;
}

// The one bit of INITIALIZE, CAMERA_POWER, ISO_EN and SOFTWARE_TRIGGER.
inline constexpr unsigned kSwitchBit = 31;

// ISO_CHANNEL/ISO_SPEED: bit 15 selects the 1394b layout (channel 13..8, speed 2..0); otherwise
// the legacy one (channel 31..28, speed 25..24). Speed codes: 0 S100, 1 S200, 2 S400, 3 S800.
inline constexpr unsigned kIso1394bBit = 15;

// --- Feature registers ------------------------------------------------------------------------------
namespace feature {
// Inquiry.
inline constexpr unsigned kPresentBit = 31;
inline constexpr unsigned kAbsoluteBit = 30;
inline constexpr unsigned kOnePushInqBit = 28;
inline constexpr unsigned kReadoutBit = 27;
inline constexpr unsigned kOnOffBit = 26;
inline constexpr unsigned kAutoInqBit = 25;
inline constexpr unsigned kManualBit = 24;
inline constexpr unsigned kMinHi = 23, kMinLo = 12, kMaxHi = 11, kMaxLo = 0;
// Control.
inline constexpr unsigned kAbsoluteInUseBit = 30;
inline constexpr unsigned kOnePushBit = 26;
inline constexpr unsigned kOnBit = 25;
inline constexpr unsigned kAutoBit = 24;
inline constexpr unsigned kSecondHi = 23, kSecondLo = 12, kValueHi = 11, kValueLo = 0;
} // namespace feature

// --- Trigger ----------------------------------------------------------------------------------------
namespace trigger {
inline constexpr unsigned kPresentBit = 31;
inline constexpr unsigned kPolarityInqBit = 25;
inline constexpr unsigned kSoftwareInqBit = 16;
inline constexpr unsigned kMode0InqBit = 15; // modes 0..3 at bits 15..12
inline constexpr unsigned kMode14InqBit = 1;
inline constexpr unsigned kOnBit = 25;
inline constexpr unsigned kPolarityBit = 24;
inline constexpr unsigned kModeHi = 19, kModeLo = 16, kParameterHi = 11, kParameterLo = 0;
} // namespace trigger

// --- Format_7 mode registers: offsets from the mode's block ------------------------------------------
namespace format7 {
inline constexpr uint32_t MAX_IMAGE_SIZE_INQ = 0x000;
inline constexpr uint32_t UNIT_SIZE_INQ = 0x004;
inline constexpr uint32_t IMAGE_POSITION = 0x008;
inline constexpr uint32_t IMAGE_SIZE = 0x00C;
inline constexpr uint32_t COLOR_CODING_ID = 0x010;
inline constexpr uint32_t COLOR_CODING_INQ = 0x014;
inline constexpr uint32_t TOTAL_BYTES_HI_INQ = 0x038;
inline constexpr uint32_t TOTAL_BYTES_LO_INQ = 0x03C;
inline constexpr uint32_t PACKET_PARA_INQ = 0x040;
inline constexpr uint32_t BYTE_PER_PACKET = 0x044;
inline constexpr uint32_t UNIT_POSITION_INQ = 0x04C;
inline constexpr uint32_t FRAME_INTERVAL_INQ = 0x050;
inline constexpr uint32_t COLOR_FILTER_ID = 0x058;
inline constexpr uint32_t VALUE_SETTING = 0x07C;
inline constexpr uint32_t kBlockBytes = 0x100;

inline constexpr unsigned kValueSettingPresentBit = 31;
inline constexpr unsigned kSetting1Bit = 30;
inline constexpr unsigned kErrorFlag1Bit = 23;
inline constexpr unsigned kErrorFlag2Bit = 22;

// Two 16-bit halves: width or left in the upper, height or top in the lower.
inline constexpr uint32_t Pair(uint32_t upper, uint32_t lower) {
    return (upper & 0xFFFF) << 16 | (lower & 0xFFFF);
}
inline constexpr uint32_t Upper(uint32_t word) {
    return word >> 16;
}
inline constexpr uint32_t Lower(uint32_t word) {
    return word & 0xFFFF;
}
} // namespace format7

// --- Addresses -----------------------------------------------------------------------------------------
inline constexpr uint32_t kRegisterSpace = 0xF0000000;
// A pointer register holds the quadlet offset q of a block at (q << 2) | 0xF0000000; 0 is "none".
inline constexpr uint32_t QuadletOffset(uint32_t address) {
    return (address & ~kRegisterSpace) >> 2;
}

} // namespace sim::iidc
