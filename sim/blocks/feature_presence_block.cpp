/*
 * Builds the two feature presence words once, at construction, from the profile's feature offsets
 * and its trigger flag, and then serves reads of them unchanged; writes are accepted and ignored.
 * Each feature sets exactly one bit, in the high word if its offset is below 0x80 and in the low
 * word otherwise.
 */
#include "sim/blocks/feature_presence_block.h"

#include "sim/iidc_registers.h"

namespace sim {
namespace {

using namespace iidc;

// Feature offsets below this one are listed in FEATURE_HI_INQ, the others in FEATURE_LO_INQ, each
// at bit 31 - (offset within its group) / 4.
constexpr uint32_t kFirstLowFeature = 0x80;

// The offset within its 0x80-byte group, counted in quadlets, picks the bit: offset 0x84 gives
// (0x84 % 0x80) / 4 = 1, which is bit 30 of FEATURE_LO_INQ.
uint32_t PresenceBit(uint32_t featureOffset) {
    return ListBit((featureOffset % kFirstLowFeature) / 4);
}

} // namespace

FeaturePresenceBlock::FeaturePresenceBlock(uint32_t commandBase, const CameraProfile& profile)
    : base_(commandBase) {
    for (const FeatureProfile& feature : profile.features)
        (feature.offset < kFirstLowFeature ? high_ : low_) |= PresenceBit(feature.offset);
    if (profile.trigger)
        high_ |= PresenceBit(kTriggerFeatureOffset);
}

std::vector<AddressRange> FeaturePresenceBlock::Ranges() const {
    return {{base_ + FEATURE_HI_INQ, 8}};
}

std::vector<NamedRegister> FeaturePresenceBlock::Registers() const {
    return {{"FEATURE_HI_INQ", base_ + FEATURE_HI_INQ, false},
            {"FEATURE_LO_INQ", base_ + FEATURE_LO_INQ, false}};
}

NTSTATUS FeaturePresenceBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    // The block's only range is the 8 bytes starting at FEATURE_HI_INQ, so any address other than
    // the high word reads the low word.
    value = address - base_ == FEATURE_HI_INQ ? high_ : low_;
    return STATUS_SUCCESS;
}

} // namespace sim
