/*
 * Builds a camera's register space from a profile. BuildCameraLayout first checks that the command
 * area lies below 4 GB and clear of the maker's area. A Builder then adds the command window and
 * its blocks, then the maker's window and blocks. After that it applies raw register values, adds
 * the profile's register faults and powers everything up. Raw values and faults are resolved by
 * name or address against the blocks already added, so they must come after every block. Blocks
 * are handed to the space as unique_ptr, and the layout keeps raw pointers to the ones the camera
 * consults. Any overlap, unknown register or unusable Format_7 mode throws through FailProfile,
 * naming the profile key.
 */
#include "sim/camera_layout.h"

#include <algorithm>
#include <cstdio>

#include "platform/kernel/clock.h"

#include "sim/blocks/auto_function_block.h"
#include "sim/blocks/camera_memory_block.h"
#include "sim/blocks/color_matrix_block.h"
#include "sim/blocks/config_rom_block.h"
#include "sim/blocks/control_block.h"
#include "sim/blocks/description_block.h"
#include "sim/blocks/feature_block.h"
#include "sim/blocks/feature_presence_block.h"
#include "sim/blocks/format7_mode_block.h"
#include "sim/blocks/format_inquiry_block.h"
#include "sim/blocks/maker_registers_block.h"
#include "sim/blocks/maker_white_balance_block.h"
#include "sim/blocks/trigger_block.h"
#include "sim/config_rom.h"
#include "sim/iidc_registers.h"
#include "sim/video_modes.h"

namespace sim {
namespace {

using iidc::Bit;

// Feature offsets the light of a frame follows.
constexpr uint32_t kWhiteBalance = 0x0C;
constexpr uint32_t kShutter = 0x1C;
constexpr uint32_t kGain = 0x20;

// BASIC_FUNC_INQ bits this camera reports.
constexpr unsigned kAdvancedFeaturesBit = 31; // the maker's block
constexpr unsigned k1394bBit = 23;            // talks the 1394b layout of ISO_CHANNEL/ISO_SPEED at S800
constexpr unsigned kPowerControlBit = 15;     // CAMERA_POWER switches the camera

// Capability word bits of the maker's block.
enum MakerCapability : unsigned {
    kControl038 = 0,
    kControl03C = 1,
    kPackedAutoFunction = 3,
    kMakerSoftwareTrigger = 4,
    kMakerWhiteBalance = 5,
    kAutoFunctionBlock = 6,
    kCameraMemory = 7,
    kDescriptionText = 8,
    kColorMatrixInCamera = 12,
    kGreenSmoothing = 13,
    kExposureAutoMax = 14,
};

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", value);
    return text;
}

uint32_t MakerCapabilities(const MakerProfile& maker) {
    // An explicit capability word in the profile wins outright, even where it disagrees with the
    // sections present.
    if (maker.capabilities)
        return *maker.capabilities;
    const std::pair<bool, unsigned> parts[] = {
        {maker.control038.has_value(), kControl038},
        {maker.control03C.has_value(), kControl03C},
        {maker.packedAutoFunction.has_value(), kPackedAutoFunction},
        {maker.softwareTrigger, kMakerSoftwareTrigger},
        {maker.whiteBalance.has_value(), kMakerWhiteBalance},
        {maker.autoFunctions.has_value(), kAutoFunctionBlock},
        {maker.memoryBlock.has_value(), kCameraMemory},
        {maker.description.has_value(), kDescriptionText},
        {maker.colorMatrix.has_value(), kColorMatrixInCamera},
        {maker.greenSmoothing, kGreenSmoothing},
        {maker.exposureAutoMax.has_value(), kExposureAutoMax},
    };
    uint32_t word = 0;
    // Each section the profile has sets its own bit; an absent section leaves its bit clear.
    for (const auto& [present, bit] : parts)
        if (present)
            word |= Bit(bit);
    return word;
}

uint32_t BasicFunctions(const CameraProfile& profile) {
    // Speed flags of 0x08 or more set the 1394b bit, and the power-control bit is always set.
    return (profile.maker ? Bit(kAdvancedFeaturesBit) : 0) |
           (profile.speedFlags >= 0x08 ? Bit(k1394bBit) : 0) | Bit(kPowerControlBit);
}

// The video mode a camera powers up in: its first fixed format's first mode at its fastest rate,
// else its first Format_7 mode.
VideoCodes PowerUpVideo(const CameraProfile& profile) {
    for (const auto& [format, fixed] : profile.fixedFormats) {
        if (fixed.modes.empty())
            continue;
        // The first fixed format that has any modes decides; its first mode in iteration order is
        // taken.
        const auto& [mode, rates] = *fixed.modes.begin();
        uint32_t rate = 0;
        // The loop overwrites rate on each match, so the highest rate code set in rateInq wins;
        // with none set, the rate is 0.
        for (uint32_t code = 0; code < kRateCodeCount; ++code)
            if (rates.rateInq & iidc::ListBit(code))
                rate = code;
        return {format, mode, rate};
    }
    if (!profile.format7.modes.empty())
        return {kFormat7, profile.format7.modes.begin()->first, 0};
    // A camera with neither fixed nor Format_7 modes powers up with default VideoCodes.
    return {};
}

// Builds the space block by block; a block that would overlap another is the profile's fault.
class Builder {
public:
    explicit Builder(const CameraProfile& profile) : profile_(profile) {}

    template <typename Block> Block* Add(std::unique_ptr<Block> block, const std::string& key) {
        // The pointer is taken before the move, since block is empty afterwards.
        Block* added = block.get();
        // AddBlock names what the new block would overlap, or returns an empty string when it
        // fits.
        if (std::string overlap = layout_.space.AddBlock(std::move(block)); !overlap.empty())
            FailProfile(profile_.origin, key, "its registers would overlap " + overlap);
        return added;
    }

    void AddWindow(uint32_t base, uint32_t bytes, const std::string& key) {
        if (std::string overlap = layout_.space.AddWindow(base, bytes); !overlap.empty())
            FailProfile(profile_.origin, key, "its registers would overlap " + overlap);
    }

    void AddCommandRegisters();
    void AddMakerBlock(const MakerProfile& maker);
    void ApplyRawRegisters(const std::vector<RawRegister>& registers, uint32_t base);
    void AddProfileFaults();
    CameraLayout Finish();

private:
    uint32_t Resolve(const RegisterReference& where, std::optional<uint32_t> offsetBase) const;

    const CameraProfile& profile_;
    CameraLayout layout_;
};

void Builder::AddCommandRegisters() {
    const uint32_t base = profile_.commandRegsBase;
    // The window goes in first, and every block of the command area is blamed on the same key.
    AddWindow(base, iidc::kCommandWindowBytes, "command_regs_base");
    layout_.rom = Add(std::make_unique<ConfigRomBlock>(BuildConfigRom(profile_)), "command_regs_base");
    // Milliseconds times 10,000 gives 100-nanosecond ticks, so 250 ms becomes 2,500,000.
    ControlSettings control{base, LONGLONG(profile_.initializeMs) * 10'000, profile_.faults.holdInitialize,
                            BasicFunctions(profile_), PowerUpVideo(profile_)};
    layout_.control = Add(std::make_unique<ControlBlock>(control), "command_regs_base");
    Add(std::make_unique<FormatInquiryBlock>(base, profile_), "command_regs_base");
    Add(std::make_unique<FeaturePresenceBlock>(base, profile_), "command_regs_base");

    for (const FeatureProfile& feature : profile_.features) {
        auto* block =
            Add(std::make_unique<FeatureBlock>(base, layout::FeatureAbsoluteCsr(base, feature.offset),
                                               feature, IidcFeatureNames(feature.name)),
                "features." + feature.name);
        // Only the features at these three offsets are remembered for the frame's light; other
        // features are plain registers.
        if (feature.offset == kShutter)
            layout_.shutter = &block->Model();
        else if (feature.offset == kGain)
            layout_.gain = &block->Model();
        else if (feature.offset == kWhiteBalance)
            layout_.whiteBalance = &block->Model();
    }
    if (profile_.trigger)
        layout_.trigger = Add(std::make_unique<TriggerBlock>(base, *profile_.trigger), "trigger");
    for (const auto& [mode, format7] : profile_.format7.modes) {
        const std::string key = "format7.modes." + std::to_string(mode);
        auto* block =
            Add(std::make_unique<Format7ModeBlock>(base, mode, layout::Format7Csr(base, mode), format7), key);
        // A mode whose state leaves a packet size of 0 is refused, with the error pointed at its
        // error_flag_2 key.
        if (block->State().packetBytes == 0)
            FailProfile(profile_.origin, key + ".error_flag_2", "leaves no packet size the mode accepts");
        layout_.format7[mode] = block;
    }
}

void Builder::AddMakerBlock(const MakerProfile& maker) {
    const std::string& key = maker.key;
    AddWindow(layout::kMakerBlock, layout::kMakerWindowBytes, key);
    Add(std::make_unique<MakerRegistersBlock>(maker, MakerCapabilities(maker)), key);
    // Each optional block is added under the key of its own section, so an overlap names that
    // section.
    if (maker.whiteBalance)
        layout_.makerWhiteBalance =
            &Add(std::make_unique<MakerWhiteBalanceBlock>(*maker.whiteBalance), key + ".white_balance")
                 ->Model();
    if (maker.autoFunctions)
        Add(std::make_unique<AutoFunctionBlock>(*maker.autoFunctions), key + ".auto_functions");
    if (maker.description)
        Add(std::make_unique<DescriptionBlock>(*maker.description), key + ".description");
    if (maker.colorMatrix)
        Add(std::make_unique<ColorMatrixBlock>(*maker.colorMatrix), key + ".color_matrix");
    if (maker.exposureAutoMax)
        Add(std::make_unique<FeatureBlock>(
                layout::kMakerBlock, layout::kExposureAutoMaxAbsolute, *maker.exposureAutoMax,
                FeatureRegisterNames{"ExposureAutoMaxInq", "ExposureAutoMaxAbsCsr", "ExposureAutoMax",
                                     "ExposureAutoMaxAbs.Min", "ExposureAutoMaxAbs.Max",
                                     "ExposureAutoMaxAbs.Value"}),
            key + ".exposure_auto_max");
    // Last, so that a memory window placed on other registers is the one blamed.
    if (maker.memoryBlock)
        layout_.memory =
            Add(std::make_unique<CameraMemoryBlock>(*maker.memoryBlock), key + ".memory_block.address");
}

// A register named by its IIDC name, or by its offset from `offsetBase` (where offsets are taken)
// or its address (where they are not).
uint32_t Builder::Resolve(const RegisterReference& where, std::optional<uint32_t> offsetBase) const {
    // Names come first, so a key that is both a register name and a number resolves by name.
    if (auto named = layout_.space.FindRegister(where.key))
        return named->address;
    size_t used = 0;
    uint64_t number = 0;
    try {
        // Base 0 accepts decimal, 0x-prefixed hex and 0-prefixed octal; both invalid_argument and
        // out_of_range end up as used = 0.
        number = std::stoull(where.key, &used, 0);
    } catch (const std::exception&) {
        used = 0;
    }
    // The whole key must be numeric, so trailing text such as "0x10z" is refused.
    if (used == 0 || used != where.key.size())
        FailProfile(profile_.origin, where.path, "'" + where.key + "' is no register of this camera");
    // An offset is added to the base, so "0x400" with a command base of 0xF0F00000 gives
    // 0xF0F00400. Faults pass no base, so their numbers are absolute addresses.
    const uint64_t address = number + offsetBase.value_or(0);
    // The 64-bit sum may pass 32 bits; anything above the last quadlet, or not a multiple of 4, is
    // refused.
    if (address % 4 != 0 || address > 0xFFFFFFFC)
        FailProfile(profile_.origin, where.path, "'" + where.key + "' is no quadlet register address");
    return uint32_t(address);
}

// A raw value overrides what a read-only register derives, and is the power-up value of a
// writable register or of storage.
void Builder::ApplyRawRegisters(const std::vector<RawRegister>& registers, uint32_t base) {
    RegisterSpace& space = layout_.space;
    // The named registers are listed once, before any raw value is applied.
    const std::vector<NamedRegister> named = space.Registers();
    for (const RawRegister& raw : registers) {
        const uint32_t address = Resolve(raw.where, base);
        auto found = std::find_if(named.begin(), named.end(),
                                  [&](const NamedRegister& r) { return r.address == address; });
        // A read-only register gets its read overridden. A writable register, or a gap inside a
        // window that no block claims, gets a power-up value. Anything else is an error.
        if (found != named.end() && !found->writable)
            space.OverrideRead(address, raw.value);
        else if (found != named.end() || (!space.BlockAt(address) && space.InWindow(address)))
            space.SetPowerUpValue(address, raw.value);
        else
            FailProfile(profile_.origin, raw.where.path, "no register of this camera at " + Hex(address));
    }
}

void Builder::AddProfileFaults() {
    // Profile faults use absolute addresses and are marked true, so ClearInjectedFaults leaves
    // them in place.
    for (const RegisterFaultProfile& fault : profile_.faults.registers)
        layout_.space.AddFault({Resolve(fault.where, std::nullopt), fault.access, fault.status}, true);
}

CameraLayout Builder::Finish() {
    InertActions inert;
    // Power-up actions go to an inert sink because no camera exists yet; the layout is then moved
    // out of the builder.
    layout_.space.PowerUp({kclock::Now(), inert});
    return std::move(layout_);
}

} // namespace

CameraLayout BuildCameraLayout(const CameraProfile& profile) {
    // The end is computed in 64 bits, so a high base cannot wrap. For example, 0xFFFFE000 + 0x2800
    // = 0x100000800, which is past 4 GB and refused.
    const uint64_t commandEnd = uint64_t(profile.commandRegsBase) + layout::kCommandAreaBytes;
    // The command area is clear of the maker's if it ends at or below the maker block, or starts
    // at or after the end of the maker area.
    const bool clearOfMaker =
        commandEnd <= layout::kMakerBlock || profile.commandRegsBase >= layout::kMakerAreaEnd;
    if (commandEnd > 0x100000000ULL || (profile.maker && !clearOfMaker))
        FailProfile(profile.origin, "command_regs_base",
                    "the command registers and the blocks they designate span " +
                        Hex(profile.commandRegsBase) + " to " + Hex(uint32_t(commandEnd - 1)) +
                        " and must stay clear of the maker's block and below 4 GB");

    Builder builder(profile);
    // The command registers come before the maker's block. Raw registers of each section are
    // applied against their own base, and faults are added last.
    builder.AddCommandRegisters();
    if (profile.maker)
        builder.AddMakerBlock(*profile.maker);
    builder.ApplyRawRegisters(profile.registers, profile.commandRegsBase);
    if (profile.maker)
        builder.ApplyRawRegisters(profile.maker->registers, layout::kMakerBlock);
    builder.AddProfileFaults();
    return builder.Finish();
}

} // namespace sim
