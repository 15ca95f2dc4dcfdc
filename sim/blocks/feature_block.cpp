/*
 * Serves one IIDC feature's inquiry, absolute-offset and control quadlets, and, when the profile
 * has absolute control, the three single-precision quadlets of its absolute block. A model holds
 * the feature's state and values. All addresses derive from the register base plus the profile's
 * offset. absoluteCsr_ is 0 when the profile has no absolute control, which drops the absolute
 * range, its registers and its writes. Reads compose words from the profile and the model. A
 * control write first sets the mode flags, then takes the value fields only if manual operation
 * still owns them.
 */
#include "sim/blocks/feature_block.h"

#include <cctype>

#include "sim/ieee_single.h"
#include "sim/iidc_registers.h"

namespace sim {
namespace {

using namespace iidc::feature;
using iidc::Bit;
using iidc::Field;
using iidc::HasBit;
using iidc::PutField;

// Offsets of the three singles of an absolute value block.
constexpr uint32_t kAbsMin = 0x0, kAbsMax = 0x4, kAbsValue = 0x8;

uint32_t Flag(bool on, unsigned bit) {
    return on ? Bit(bit) : 0;
}

} // namespace

FeatureRegisterNames IidcFeatureNames(const std::string& featureName) {
    std::string upper;
    for (char c : featureName)
        upper += char(std::toupper(static_cast<unsigned char>(c)));
    return {upper + "_INQ",     upper + "_ABS_CSR", upper,
            upper + "_ABS.MIN", upper + "_ABS.MAX", upper + "_ABS.VALUE"};
}

FeatureBlock::FeatureBlock(uint32_t registerBase, uint32_t absoluteCsr, FeatureProfile profile,
                           FeatureRegisterNames names)
    : inquiry_(registerBase + iidc::FEATURE_INQ_BASE + profile.offset),
      pointer_(registerBase + iidc::ABS_CSR_INQ_BASE + profile.offset),
      control_(registerBase + iidc::FEATURE_CONTROL_BASE + profile.offset),
      absoluteCsr_(profile.absolute ? absoluteCsr : 0), names_(std::move(names)), model_(std::move(profile)) {
}

std::string FeatureBlock::Describe() const {
    return "the " + model_.Profile().name + " registers";
}

std::vector<AddressRange> FeatureBlock::Ranges() const {
    std::vector<AddressRange> ranges{{inquiry_, 4}, {pointer_, 4}, {control_, 4}};
    if (absoluteCsr_)
        ranges.push_back({absoluteCsr_, 12});
    return ranges;
}

std::vector<NamedRegister> FeatureBlock::Registers() const {
    std::vector<NamedRegister> registers{{names_.inquiry, inquiry_, false},
                                         {names_.absoluteOffset, pointer_, false},
                                         {names_.control, control_, true}};
    if (absoluteCsr_) {
        registers.push_back({names_.absoluteMin, absoluteCsr_ + kAbsMin, false});
        registers.push_back({names_.absoluteMax, absoluteCsr_ + kAbsMax, false});
        registers.push_back({names_.absoluteValue, absoluteCsr_ + kAbsValue, true});
    }
    return registers;
}

uint32_t FeatureBlock::InquiryWord() const {
    const FeatureProfile& p = model_.Profile();
    // The present bit is always set, and the value range in the min and max fields comes straight
    // from the profile.
    return Bit(kPresentBit) | Flag(p.absolute, kAbsoluteBit) | Flag(p.onePush, kOnePushInqBit) |
           Flag(p.readout, kReadoutBit) | Flag(p.onOff, kOnOffBit) | Flag(p.autoMode, kAutoInqBit) |
           Flag(p.manual, kManualBit) | PutField(p.min, kMinHi, kMinLo) | PutField(p.max, kMaxHi, kMaxLo);
}

// Two components (white balance) take the second-value field for the first of them (U/B).
uint32_t FeatureBlock::ControlWord() const {
    uint32_t word = Bit(kPresentBit) | Flag(model_.AbsoluteInUse(), kAbsoluteInUseBit) |
                    Flag(model_.OnePushRunning(), kOnePushBit) | Flag(model_.On(), kOnBit) |
                    Flag(model_.Automatic(), kAutoBit);
    // Without readout the value fields read 0, though the mode flags still show.
    if (!model_.Profile().readout)
        return word;
    if (model_.Components() == 2)
        return word | PutField(model_.Value(0), kSecondHi, kSecondLo) |
               PutField(model_.Value(1), kValueHi, kValueLo);
    return word | PutField(model_.Value(0), kValueHi, kValueLo);
}

// The value fields count only in manual operation: absolute control, the automatic mode and a
// one-push adjustment each own the value while they run.
void FeatureBlock::WriteControl(uint32_t word, LONGLONG now) {
    // The flags are taken before the values, so a single write that sets the auto bit and carries
    // a value leaves the value alone.
    model_.SetAbsoluteInUse(HasBit(word, kAbsoluteInUseBit));
    model_.SetOn(HasBit(word, kOnBit));
    model_.SetAutomatic(HasBit(word, kAutoBit), now);
    // The bit only starts an adjustment; writing it clear does not stop one that is running.
    if (HasBit(word, kOnePushBit))
        model_.StartOnePush(now);
    if (!model_.Profile().manual || model_.AbsoluteInUse() || model_.Automatic() || model_.OnePushRunning())
        return;
    if (model_.Components() == 2) {
        model_.SetValue(0, Field(word, kSecondHi, kSecondLo));
        model_.SetValue(1, Field(word, kValueHi, kValueLo));
    } else {
        model_.SetValue(0, Field(word, kValueHi, kValueLo));
    }
}

// Addresses not matched earlier are taken as the absolute value, so only addresses from Ranges may
// be read.
NTSTATUS FeatureBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    if (address == inquiry_)
        value = InquiryWord();
    else if (address == pointer_)
        value = absoluteCsr_ ? iidc::QuadletOffset(absoluteCsr_) : 0;
    else if (address == control_)
        value = ControlWord();
    else if (address == absoluteCsr_ + kAbsMin)
        value = SingleBits(model_.AbsoluteMin());
    else if (address == absoluteCsr_ + kAbsMax)
        value = SingleBits(model_.AbsoluteMax());
    else
        value = SingleBits(model_.Absolute());
    return STATUS_SUCCESS;
}

NTSTATUS FeatureBlock::Write(uint32_t address, uint32_t value, const AccessContext& access) {
    if (address == control_)
        WriteControl(value, access.now);
    else if (absoluteCsr_ && address == absoluteCsr_ + kAbsValue)
        model_.SetAbsolute(SingleFromBits(value));
    return STATUS_SUCCESS;
}

} // namespace sim
