// The maker's white balance: an inquiry quadlet and a control quadlet carrying three eight-bit
// components (U/B, a third one, V/R). One-push and automatic operation run as for IIDC features.
#pragma once

#include "sim/feature_model.h"
#include "sim/register_space.h"

namespace sim {

class MakerWhiteBalanceBlock final : public RegisterBlock {
public:
    explicit MakerWhiteBalanceBlock(FeatureProfile profile);

    const FeatureModel& Model() const { return model_; }

    std::string Describe() const override { return "the maker's white balance registers"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override { model_.PowerUp(); }
    void Settle(LONGLONG now, LONGLONG framePeriod) override { model_.Settle(now, framePeriod); }

private:
    FeatureModel model_; // components U/B, third, V/R
};

} // namespace sim
