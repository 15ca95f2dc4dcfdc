// Where the camera puts its register blocks, and the register space built from a profile.
//
// Addresses the camera chooses (documented for profile writers in sim/profiles/README.md):
//   command registers          command_regs_base, a 0x1000-byte window
//   absolute value registers   command_regs_base + 0x1000 + 4 x feature offset (three singles each)
//   Format_7 mode m            command_regs_base + 0x2000 + 0x100 x m
//   the maker's block          0xF1F00000, a 0x1000-byte window
//   maker's pointed-to blocks  just past it: exposure auto maximum's absolute value registers
//                              0xF1F01000, auto-function parameters 0xF1F01010 and 0xF1F01020,
//                              colour matrix 0xF1F01040, description text 0xF1F01100
//   camera memory              where the profile puts it
#pragma once

#include <map>

#include "sim/register_space.h"

namespace sim {

class ConfigRomBlock;
class ControlBlock;
class TriggerBlock;
class Format7ModeBlock;
class FeatureModel;
class CameraMemoryBlock;

namespace layout {
inline constexpr uint32_t kMakerBlock = 0xF1F00000;
inline constexpr uint32_t kMakerWindowBytes = 0x1000;
inline constexpr uint32_t kExposureAutoMaxAbsolute = 0xF1F01000;
inline constexpr uint32_t kAutoFunctionFirstBlock = 0xF1F01010;
inline constexpr uint32_t kAutoFunctionSecondBlock = 0xF1F01020;
inline constexpr uint32_t kColorMatrix = 0xF1F01040;
inline constexpr uint32_t kDescription = 0xF1F01100;
inline constexpr uint32_t kMaxDescriptionBytes = 0x3FF; // with its closing zero, 0x400 bytes
inline constexpr uint32_t kMakerAreaEnd = kDescription + kMaxDescriptionBytes + 1;

inline constexpr uint32_t kExposureAutoMaxOffset = 0x74; // feature offset inside the maker's block

inline constexpr uint32_t FeatureAbsoluteCsr(uint32_t commandBase, uint32_t featureOffset) {
    return commandBase + 0x1000 + 4 * featureOffset;
}
inline constexpr uint32_t Format7Csr(uint32_t commandBase, uint32_t mode) {
    return commandBase + 0x2000 + 0x100 * mode;
}
// Everything the command registers designate lies below command_regs_base + this.
inline constexpr uint32_t kCommandAreaBytes = 0x2800;
} // namespace layout

// The camera's register space for a profile, with the blocks the camera itself consults.
struct CameraLayout {
    RegisterSpace space;
    ConfigRomBlock* rom = nullptr;
    ControlBlock* control = nullptr;
    TriggerBlock* trigger = nullptr;               // null without a trigger
    std::map<uint32_t, Format7ModeBlock*> format7; // by mode
    const FeatureModel* shutter = nullptr;         // each null when the camera lacks it
    const FeatureModel* gain = nullptr;
    const FeatureModel* whiteBalance = nullptr;
    const FeatureModel* makerWhiteBalance = nullptr;
    CameraMemoryBlock* memory = nullptr;
};

// Lays out the blocks of `profile`, resolves the registers its `registers` and `faults` sections
// name, applies its raw values and powers the blocks up. Throws ProfileError naming the profile
// key at fault (overlapping blocks, names that are no register of the camera).
CameraLayout BuildCameraLayout(const CameraProfile& profile);

} // namespace sim
