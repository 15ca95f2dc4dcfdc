/*
 * Serves the trigger registers from a profile. TRIGGER_INQ is rebuilt on each read from the
 * profile's flags and offered modes. TRIGGER_MODE reads and writes one stored word, which PowerUp
 * resets to the profile's word. A write to SOFTWARE_TRIGGER fires the camera's trigger at once,
 * and that register reads back as zero. A TRIGGER_MODE write keeps the old mode or polarity where
 * the profile cannot take the new one, and calls the camera's TransmissionChanged only when the on
 * bit flips.
 */
#include "sim/blocks/trigger_block.h"

#include <algorithm>

#include "sim/iidc_registers.h"

namespace sim {
namespace {

using namespace iidc;
using namespace iidc::trigger;

constexpr uint32_t kMode14 = 14;

uint32_t ModeInquiryBit(uint32_t mode) {
    // Mode 14 has its own inquiry bit. Modes 0 to 3 take bits counting down from the mode 0 bit,
    // so mode 2 gives Bit(kMode0InqBit - 2).
    return mode == kMode14 ? Bit(kMode14InqBit) : Bit(kMode0InqBit - mode);
}

} // namespace

bool IsTriggerMode(uint32_t mode) {
    // Modes 4 to 13 and anything above 14 are refused.
    return mode <= 3 || mode == kMode14;
}

TriggerBlock::TriggerBlock(uint32_t commandBase, TriggerProfile profile)
    : base_(commandBase), profile_(std::move(profile)), modeWord_(profile_.modeWord) {}

bool TriggerBlock::On() const {
    return HasBit(modeWord_, kOnBit);
}

bool TriggerBlock::ModeAvailable(uint32_t mode) const {
    return std::find(profile_.modes.begin(), profile_.modes.end(), mode) != profile_.modes.end();
}

std::vector<AddressRange> TriggerBlock::Ranges() const {
    std::vector<AddressRange> ranges{{base_ + TRIGGER_INQ, 4}, {base_ + TRIGGER_MODE, 4}};
    if (profile_.softwareTrigger)
        ranges.push_back({base_ + SOFTWARE_TRIGGER, 4});
    return ranges;
}

std::vector<NamedRegister> TriggerBlock::Registers() const {
    std::vector<NamedRegister> registers{{"TRIGGER_INQ", base_ + TRIGGER_INQ, false},
                                         {"TRIGGER_MODE", base_ + TRIGGER_MODE, true}};
    if (profile_.softwareTrigger)
        registers.push_back({"SOFTWARE_TRIGGER", base_ + SOFTWARE_TRIGGER, true});
    return registers;
}

NTSTATUS TriggerBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    switch (address - base_) {
    case TRIGGER_INQ:
        // The present bit is always set. The polarity and software bits mirror the profile, and
        // each offered mode ORs in its own bit.
        value = Bit(kPresentBit) | (profile_.polaritySelectable ? Bit(kPolarityInqBit) : 0) |
                (profile_.softwareTrigger ? Bit(kSoftwareInqBit) : 0);
        for (uint32_t mode : profile_.modes)
            value |= ModeInquiryBit(mode);
        break;
    case TRIGGER_MODE:
        value = modeWord_ | Bit(kPresentBit);
        break;
    default: // SOFTWARE_TRIGGER: a trigger is taken the moment it is written
        value = 0;
        break;
    }
    return STATUS_SUCCESS;
}

// Fields the camera cannot honour keep their value: a mode it does not offer, a polarity it cannot
// select.
NTSTATUS TriggerBlock::Write(uint32_t address, uint32_t value, const AccessContext& access) {
    // Only the switch bit matters here: the trigger fires when it is set, and nothing is stored
    // either way.
    if (address - base_ == SOFTWARE_TRIGGER) {
        if (HasBit(value, kSwitchBit))
            access.camera.Trigger();
        return STATUS_SUCCESS;
    }
    // Every other address is handled as TRIGGER_MODE.
    const uint32_t mode = Field(value, kModeHi, kModeLo);
    // Without a selectable polarity, the stored polarity bit stays whatever was written.
    const bool polarity =
        profile_.polaritySelectable ? HasBit(value, kPolarityBit) : HasBit(modeWord_, kPolarityBit);
    const bool wasOn = On();
    // The word is rebuilt from scratch, so bits outside the present, on, polarity, mode and
    // parameter fields are dropped. For example, writing mode 5 to a camera offering only modes 0
    // and 1 keeps the previous mode field but still takes the new on bit and parameter.
    modeWord_ = Bit(kPresentBit) | (HasBit(value, kOnBit) ? Bit(kOnBit) : 0) |
                (polarity ? Bit(kPolarityBit) : 0) |
                PutField(ModeAvailable(mode) ? mode : Field(modeWord_, kModeHi, kModeLo), kModeHi, kModeLo) |
                PutField(Field(value, kParameterHi, kParameterLo), kParameterHi, kParameterLo);
    // A change of mode or parameter alone raises no notice; only turning the trigger on or off
    // does.
    if (On() != wasOn)
        access.camera.TransmissionChanged();
    return STATUS_SUCCESS;
}

} // namespace sim
