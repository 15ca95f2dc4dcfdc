/*
 * Exposes a FeatureModel through the maker's white balance inquiry and control quadlets. The
 * inquiry word comes from the profile's capabilities and range. The control word comes from the
 * model's current modes and its three component values. Writes pass on/off, automatic and one-push
 * to the model, stamped with the access time, and store the components only when manual operation
 * applies.
 */
#include "sim/blocks/maker_white_balance_block.h"

#include "sim/camera_layout.h"
#include "sim/iidc_registers.h"

namespace sim {
namespace {

using iidc::Bit;
using iidc::Field;
using iidc::HasBit;
using iidc::PutField;

constexpr uint32_t kInquiry = layout::kMakerBlock + 0x50C;
constexpr uint32_t kControl = layout::kMakerBlock + 0x80C;

// Inquiry bits.
constexpr unsigned kPresentBit = 31, kOnePushInqBit = 28, kAutoInqBit = 25, kManualBit = 24;
// The inquiry's minimum sits in bits 23..12 and its maximum in bits 11..0, twelve bits each.
constexpr unsigned kMinHi = 23, kMinLo = 12, kMaxHi = 11, kMaxLo = 0;
// Control bits and the three components, by component index.
constexpr unsigned kOnePushBit = 26, kOnBit = 25, kAutoBit = 24;
// Component i occupies an eight-bit field: component 0 in bits 23..16, component 1 in 15..8 and
// component 2 in 7..0.
constexpr unsigned kComponentHi[3] = {23, 15, 7};
constexpr unsigned kComponentLo[3] = {16, 8, 0};

uint32_t Flag(bool on, unsigned bit) {
    return on ? Bit(bit) : 0;
}

} // namespace

MakerWhiteBalanceBlock::MakerWhiteBalanceBlock(FeatureProfile profile) : model_(std::move(profile)) {}

std::vector<AddressRange> MakerWhiteBalanceBlock::Ranges() const {
    return {{kInquiry, 4}, {kControl, 4}};
}

std::vector<NamedRegister> MakerWhiteBalanceBlock::Registers() const {
    return {{"WhiteBalanceInq", kInquiry, false}, {"WhiteBalance", kControl, true}};
}

NTSTATUS MakerWhiteBalanceBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    const FeatureProfile& p = model_.Profile();
    if (address == kInquiry) {
        // The presence bit is always set; the profile's flags and range fill the rest.
        value = Bit(kPresentBit) | Flag(p.onePush, kOnePushInqBit) | Flag(p.autoMode, kAutoInqBit) |
                Flag(p.manual, kManualBit) | PutField(p.min, kMinHi, kMinLo) |
                PutField(p.max, kMaxHi, kMaxLo);
        return STATUS_SUCCESS;
    }
    // Any address other than the inquiry reads the control word, since the block's ranges cover
    // only these two quadlets.
    value = Flag(model_.OnePushRunning(), kOnePushBit) | Flag(model_.On(), kOnBit) |
            Flag(model_.Automatic(), kAutoBit);
    for (size_t i = 0; i < 3; ++i)
        value |= PutField(model_.Value(i), kComponentHi[i], kComponentLo[i]);
    return STATUS_SUCCESS;
}

// As for IIDC features, the values count only in manual operation.
NTSTATUS MakerWhiteBalanceBlock::Write(uint32_t address, uint32_t value, const AccessContext& access) {
    if (address != kControl)
        return STATUS_SUCCESS;
    // On/off, automatic and one-push are applied first, so the check below sees the model after
    // all three have taken effect.
    model_.SetOn(HasBit(value, kOnBit));
    model_.SetAutomatic(HasBit(value, kAutoBit), access.now);
    if (HasBit(value, kOnePushBit))
        model_.StartOnePush(access.now);
    // Components are ignored when the profile has no manual mode, when automatic is on, or while
    // one-push is running. For example, a write with the auto bit set keeps the old components.
    if (!model_.Profile().manual || model_.Automatic() || model_.OnePushRunning())
        return STATUS_SUCCESS;
    for (size_t i = 0; i < 3; ++i)
        model_.SetValue(i, Field(value, kComponentHi[i], kComponentLo[i]));
    return STATUS_SUCCESS;
}

} // namespace sim
