// The camera's register map: IIDC command registers (offsets from the command register base),
// the Format_7 mode block (offsets from the address its pointer register designates) and the
// maker's register block (absolute addresses). Bit numbers count from the least significant bit.
#pragma once

#include "platform/kernel/nt_types.h"

namespace regs {

// --- IIDC command registers: offsets from the command register base -------------------------
inline constexpr ULONG INITIALIZE = 0x000;
inline constexpr ULONG V_FORMAT_INQ = 0x100;
inline constexpr ULONG V_MODE_INQ(ULONG format) {
    return 0x180 + 4 * format;
} // 0x19C for Format_7
inline constexpr ULONG V_RATE_INQ(ULONG format, ULONG mode) {
    return 0x200 + 4 * (8 * format + mode);
}
inline constexpr ULONG V_CSR_INQ_7(ULONG mode) {
    return 0x2E0 + 4 * mode;
}
inline constexpr ULONG FEATURE_HI_INQ = 0x404;
inline constexpr ULONG FEATURE_LO_INQ = 0x408;
inline constexpr ULONG FEATURE_INQ_BASE = 0x500; // + feature offset
inline constexpr ULONG TRIGGER_INQ = 0x530;
inline constexpr ULONG CUR_V_FRM_RATE = 0x600;
inline constexpr ULONG CUR_V_MODE = 0x604;
inline constexpr ULONG CUR_V_FORMAT = 0x608;
inline constexpr ULONG ISO_CHANNEL_SPEED = 0x60C;
inline constexpr ULONG CAMERA_POWER = 0x610;
inline constexpr ULONG ISO_EN = 0x614;
inline constexpr ULONG SOFTWARE_TRIGGER = 0x62C;
inline constexpr ULONG ABS_CSR_INQ_BASE = 0x700;     // + feature offset
inline constexpr ULONG FEATURE_CONTROL_BASE = 0x800; // + feature offset
inline constexpr ULONG AUTO_EXPOSURE = 0x804;
inline constexpr ULONG WHITE_BALANCE = 0x80C;
inline constexpr ULONG SHUTTER = 0x81C;
inline constexpr ULONG FOCUS = 0x828;
inline constexpr ULONG TRIGGER_MODE = 0x830;

// Feature offsets, added to the inquiry, absolute-CSR-inquiry and control bases.
namespace feature {
inline constexpr ULONG BRIGHTNESS = 0x00;
inline constexpr ULONG AUTO_EXPOSURE = 0x04;
inline constexpr ULONG SHARPNESS = 0x08;
inline constexpr ULONG WHITE_BALANCE = 0x0C;
inline constexpr ULONG HUE = 0x10;
inline constexpr ULONG SATURATION = 0x14;
inline constexpr ULONG GAMMA = 0x18;
inline constexpr ULONG SHUTTER = 0x1C;
inline constexpr ULONG GAIN = 0x20;
inline constexpr ULONG IRIS = 0x24;
inline constexpr ULONG FOCUS = 0x28;
inline constexpr ULONG TRIGGER_DELAY = 0x34;
inline constexpr ULONG ZOOM = 0x80;
} // namespace feature

// Values written to the command registers.
inline constexpr ULONG kInitializeReset = 0x80000000; // INITIALIZE: reset; bit 31 reads 1 until done
inline constexpr ULONG kCameraPowerOn = 0x80000000;
inline constexpr ULONG kCameraPowerOff = 0x00000000;
inline constexpr ULONG kIsoEnableOn = 0x80000000;
inline constexpr ULONG kIsoEnableOff = 0x00000000;
inline constexpr ULONG kSoftwareTriggerFire = 0x80000000;
inline constexpr bool InitializeBusy(ULONG value) {
    return (value >> 31) & 1;
}
inline constexpr bool IsoEnabled(ULONG value) {
    return (value >> 31) & 1;
}
// Format, mode and frame rate codes live in bits 31..29 of their CUR_V_* registers.
inline constexpr ULONG CurrentVideoCode(ULONG code) {
    return (code & 0x7) << 29;
}

// --- Format_7 mode register block: offsets from the mode's block address --------------------
namespace format7 {
inline constexpr ULONG MAX_IMAGE_SIZE_INQ = 0x000;
inline constexpr ULONG UNIT_SIZE_INQ = 0x004;
inline constexpr ULONG IMAGE_POSITION = 0x008;
inline constexpr ULONG IMAGE_SIZE = 0x00C;
inline constexpr ULONG COLOR_CODING_ID = 0x010;
inline constexpr ULONG COLOR_CODING_INQ = 0x014;
inline constexpr ULONG TOTAL_BYTES_HI_INQ = 0x038;
inline constexpr ULONG TOTAL_BYTES_LO_INQ = 0x03C;
inline constexpr ULONG PACKET_PARA_INQ = 0x040;
inline constexpr ULONG BYTE_PER_PACKET = 0x044;
inline constexpr ULONG UNIT_POSITION_INQ = 0x04C;
inline constexpr ULONG FRAME_INTERVAL_INQ = 0x050;
inline constexpr ULONG COLOR_FILTER_ID = 0x058;
inline constexpr ULONG VALUE_SETTING = 0x07C;
} // namespace format7

// --- The maker's register block: absolute addresses ------------------------------------------
namespace maker {
inline constexpr ULONG BASE = 0xF1F00000;
inline constexpr ULONG FIRMWARE_VERSION = 0xF1F00014;
inline constexpr ULONG CONTROL_122 = 0xF1F00038;
inline constexpr ULONG CONTROL_123 = 0xF1F0003C;
inline constexpr ULONG SOFTWARE_TRIGGER = 0xF1F00054; // write kSoftwareTriggerAll
inline constexpr ULONG AUTO_FUNCTION_PACKED = 0xF1F0013C;
inline constexpr ULONG CAPABILITY_FLAGS = 0xF1F00400;
inline constexpr ULONG WHITE_BALANCE_INQ = 0xF1F0050C;
inline constexpr ULONG WHITE_BALANCE = 0xF1F0080C;
inline constexpr ULONG AUTO_FUNCTION_INQ = 0xF1F00540;
inline constexpr ULONG AUTO_FUNCTION = 0xF1F00840;
inline constexpr ULONG AUTO_FUNCTION_PARAMS_1 = 0xF1F00544; // quadlet offset of 3 quadlets
inline constexpr ULONG AUTO_FUNCTION_PARAMS_2 = 0xF1F00548; // quadlet offset of 3 quadlets
inline constexpr ULONG MEMORY_BLOCK_OFFSET = 0xF1F0054C;    // quadlet offset
inline constexpr ULONG MEMORY_BLOCK_LENGTH = 0xF1F00550;    // in quadlets
inline constexpr ULONG DESCRIPTION_OFFSET = 0xF1F00554;     // quadlet offset
inline constexpr ULONG DESCRIPTION_LENGTH = 0xF1F00558;     // in quadlets
inline constexpr ULONG AUTO_EXPOSURE_PARAMS = 0xF1F00570; // quadlet offset of 9 quadlets: the colour defaults
inline constexpr ULONG EXPOSURE_AUTO_MAX_INQ = 0xF1F00574;
inline constexpr ULONG EXPOSURE_AUTO_MAX_ABS_CSR_INQ = 0xF1F00774;
inline constexpr ULONG EXPOSURE_AUTO_MAX = 0xF1F00874;
inline constexpr ULONG kSoftwareTriggerAll = 0xFFFFFFFF;

// The capability word (CAPABILITY_FLAGS): what the maker's block of this camera offers.
namespace caps {
inline constexpr ULONG kControl122 = 1u << 0;          // control register 0xF1F00038
inline constexpr ULONG kControl123 = 1u << 1;          // control register 0xF1F0003C
inline constexpr ULONG kPackedAutoFunctions = 1u << 3; // the older auto-function layout
inline constexpr ULONG kSoftwareTrigger = 1u << 4;
inline constexpr ULONG kWhiteBalance = 1u << 5;  // the maker's white balance registers
inline constexpr ULONG kAutoFunctions = 1u << 6; // the auto-function block layout
inline constexpr ULONG kDefectMemory = 1u << 7;
inline constexpr ULONG kDescription = 1u << 8;
inline constexpr ULONG kColorMatrix = 1u << 12; // colour-correction defaults in the camera
inline constexpr ULONG kGreenSmoothing = 1u << 13;
inline constexpr ULONG kExposureAutoMax = 1u << 14;
} // namespace caps
} // namespace maker

// --- Addresses ---------------------------------------------------------------------------------
// Every camera address is the low 32 bits of a 48-bit bus address whose high 16 bits are 0xFFFF.
inline constexpr USHORT kAddressHigh = 0xFFFF;
inline constexpr ULONG kRegisterSpace = 0xF0000000;

// A register that holds a quadlet offset q designates (q << 2) | 0xF0000000. An offset of 0 means
// "not present" (it would land on the node's own CSR core): the function answers FALSE and the
// driver never reads or writes through it.
inline constexpr bool AddressFromPointerRegister(ULONG quadletOffset, ULONG* address) {
    if (quadletOffset == 0)
        return false;
    *address = (quadletOffset << 2) | kRegisterSpace;
    return true;
}

} // namespace regs
