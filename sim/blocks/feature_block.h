// One feature laid out like an IIDC feature: its inquiry quadlet, the pointer to its absolute
// value registers, its control quadlet, and the three IEEE singles of its absolute value (minimum,
// maximum, current). Serves the IIDC features (at the command registers) and the maker's exposure
// auto maximum (at the maker's block).
#pragma once

#include <string>

#include "sim/feature_model.h"
#include "sim/register_space.h"

namespace sim {

// The names a feature's registers are listed and found by.
struct FeatureRegisterNames {
    std::string inquiry;        // "SHUTTER_INQ"
    std::string absoluteOffset; // "SHUTTER_ABS_CSR"
    std::string control;        // "SHUTTER"
    std::string absoluteMin;    // "SHUTTER_ABS.MIN"
    std::string absoluteMax;
    std::string absoluteValue;
};

// IIDC names from the feature's name ("shutter" -> "SHUTTER_INQ", ...).
FeatureRegisterNames IidcFeatureNames(const std::string& featureName);

class FeatureBlock final : public RegisterBlock {
public:
    // `registerBase`: the base its inquiry (+0x500), pointer (+0x700) and control (+0x800) offsets
    // count from; `absoluteCsr`: where its absolute value registers lie (absolute control only).
    FeatureBlock(uint32_t registerBase, uint32_t absoluteCsr, FeatureProfile profile,
                 FeatureRegisterNames names);

    const FeatureModel& Model() const { return model_; }

    std::string Describe() const override;
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override { model_.PowerUp(); }
    void Settle(LONGLONG now, LONGLONG framePeriod) override { model_.Settle(now, framePeriod); }

private:
    uint32_t InquiryWord() const;
    uint32_t ControlWord() const;
    void WriteControl(uint32_t word, LONGLONG now);

    uint32_t inquiry_; // addresses
    uint32_t pointer_;
    uint32_t control_;
    uint32_t absoluteCsr_; // 0 without absolute control
    FeatureRegisterNames names_;
    FeatureModel model_;
};

} // namespace sim
