// FEATURE_HI_INQ and FEATURE_LO_INQ: which features the camera has, derived from its profile.
#pragma once

#include "sim/register_space.h"

namespace sim {

class FeaturePresenceBlock final : public RegisterBlock {
public:
    FeaturePresenceBlock(uint32_t commandBase, const CameraProfile& profile);

    std::string Describe() const override { return "the feature presence registers"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t, uint32_t, const AccessContext&) override { return STATUS_SUCCESS; }

private:
    uint32_t base_;     // command register base
    uint32_t high_ = 0; // FEATURE_HI_INQ
    uint32_t low_ = 0;  // FEATURE_LO_INQ
};

} // namespace sim
