/*
 * Simulates the maker's auto-function registers: an inquiry quadlet built from the profile, a
 * control quadlet masked to its writable bits, two pointer quadlets, and up to two parameter
 * blocks of minimum, maximum and current value. The constructor lists the parameter blocks the
 * profile has, first before second, then calls PowerUp to load the control word and the current
 * values from the profile. Read and Write dispatch on the address. Any address that is not one of
 * the four fixed quadlets is looked up among the parameter blocks, so Read expects only addresses
 * from Ranges().
 */
#include "sim/blocks/auto_function_block.h"

#include <algorithm>

#include "sim/camera_layout.h"
#include "sim/iidc_registers.h"

namespace sim {
namespace {

using iidc::Bit;
using iidc::PutField;

constexpr uint32_t kInquiry = layout::kMakerBlock + 0x540;
constexpr uint32_t kControl = layout::kMakerBlock + 0x840;
// The two pointers are adjacent quadlets, so Ranges covers both with one 8-byte range.
constexpr uint32_t kFirstPointer = layout::kMakerBlock + 0x544;
constexpr uint32_t kSecondPointer = layout::kMakerBlock + 0x548;

// Inquiry bits.
constexpr unsigned kBlockLayoutBit = 31, kFirstSwitchInqBit = 29, kFirstBlockInqBit = 28,
                   kSecondBlockInqBit = 22;
// Control bits.
constexpr unsigned kEnableBit = 30, kFirstSwitchBit = 29, kLevelHi = 23, kLevelLo = 21;

// Offsets inside a parameter block.
constexpr uint32_t kMin = 0x0, kMax = 0x4, kValue = 0x8;

} // namespace

AutoFunctionBlock::AutoFunctionBlock(AutoFunctionsProfile profile) : profile_(std::move(profile)) {
    if (profile_.first)
        parameters_.push_back({layout::kAutoFunctionFirstBlock, *profile_.first, 0});
    if (profile_.second)
        parameters_.push_back({layout::kAutoFunctionSecondBlock, *profile_.second, 0});
    PowerUp();
}

void AutoFunctionBlock::PowerUp() {
    // The profile's control word is cut to the writable bits, so bits the guest could never write
    // also never appear after power-up.
    control_ = profile_.control & WritableControlBits();
    for (Parameters& p : parameters_)
        p.value = p.profile.value;
}

uint32_t AutoFunctionBlock::WritableControlBits() const {
    // Only enable, the first switch (when the profile offers it) and the three level bits 23..21
    // are kept by writes; every other bit written reads back 0.
    return Bit(kEnableBit) | (profile_.firstSwitch ? Bit(kFirstSwitchBit) : 0) |
           PutField(~0u, kLevelHi, kLevelLo);
}

AutoFunctionBlock::Parameters* AutoFunctionBlock::FindParameters(uint32_t address) {
    // Each block spans 12 bytes (min at +0, max at +4, value at +8), so the address is matched
    // against [p.address, p.address + 12); for example, block address + 8 finds the block and
    // selects its value.
    for (Parameters& p : parameters_)
        if (address >= p.address && address < p.address + 12)
            return &p;
    return nullptr;
}

std::vector<AddressRange> AutoFunctionBlock::Ranges() const {
    std::vector<AddressRange> ranges{{kInquiry, 4}, {kControl, 4}, {kFirstPointer, 8}};
    for (const Parameters& p : parameters_)
        ranges.push_back({p.address, 12});
    return ranges;
}

std::vector<NamedRegister> AutoFunctionBlock::Registers() const {
    std::vector<NamedRegister> registers{{"AutoFunctionInq", kInquiry, false},
                                         {"AutoFunction", kControl, true},
                                         {"AutoFunctionParams1", kFirstPointer, false},
                                         {"AutoFunctionParams2", kSecondPointer, false}};
    for (const Parameters& p : parameters_) {
        // The name is chosen by the block's address, so the second block gets the
        // "AutoFunctionParams2" prefix even if it is the only entry present.
        const std::string name =
            p.address == layout::kAutoFunctionFirstBlock ? "AutoFunctionParams1" : "AutoFunctionParams2";
        registers.push_back({name + ".Min", p.address + kMin, false});
        registers.push_back({name + ".Max", p.address + kMax, false});
        registers.push_back({name + ".Value", p.address + kValue, true});
    }
    return registers;
}

NTSTATUS AutoFunctionBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    if (address == kInquiry) {
        // Computed on every read from the profile; the block-layout bit is always set.
        value = Bit(kBlockLayoutBit) | (profile_.firstSwitch ? Bit(kFirstSwitchInqBit) : 0) |
                (profile_.first ? Bit(kFirstBlockInqBit) : 0) |
                (profile_.second ? Bit(kSecondBlockInqBit) : 0);
    } else if (address == kControl) {
        value = control_;
    } else if (address == kFirstPointer) {
        // Reads 0 when the profile has no such block, otherwise the block's quadlet offset.
        value = profile_.first ? iidc::QuadletOffset(layout::kAutoFunctionFirstBlock) : 0;
    } else if (address == kSecondPointer) {
        value = profile_.second ? iidc::QuadletOffset(layout::kAutoFunctionSecondBlock) : 0;
    } else {
        const Parameters& p = *FindParameters(address);
        const uint32_t offset = address - p.address;
        // Offsets 0 and 4 give the profile's fixed range, and offset 8 gives the current value.
        value = offset == kMin ? p.profile.min : offset == kMax ? p.profile.max : p.value;
    }
    return STATUS_SUCCESS;
}

NTSTATUS AutoFunctionBlock::Write(uint32_t address, uint32_t value, const AccessContext&) {
    if (address == kControl) {
        control_ = value & WritableControlBits();
    } else if (Parameters* p = FindParameters(address); p && address - p->address == kValue) {
        // Out-of-range writes are pinned to the range: with min 16 and max 200, writing 250 stores
        // 200 and writing 3 stores 16.
        p->value = std::clamp(value, p->profile.min, p->profile.max);
    }
    return STATUS_SUCCESS;
}

} // namespace sim
