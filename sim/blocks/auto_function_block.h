// The maker's auto functions in the block layout: an inquiry quadlet, a control quadlet (enable,
// first switch, level), and pointers to up to two parameter blocks of three quadlets each
// (minimum, maximum, current value; the current value is writable and clamped to the range).
#pragma once

#include "sim/register_space.h"

namespace sim {

class AutoFunctionBlock final : public RegisterBlock {
public:
    explicit AutoFunctionBlock(AutoFunctionsProfile profile);

    std::string Describe() const override { return "the maker's auto-function registers"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override;

private:
    // A parameter block: where it lies, what the profile gives, and the current value.
    struct Parameters {
        uint32_t address;
        AutoFunctionValueProfile profile;
        uint32_t value;
    };
    Parameters* FindParameters(uint32_t address);
    uint32_t WritableControlBits() const;

    AutoFunctionsProfile profile_;
    uint32_t control_ = 0;
    std::vector<Parameters> parameters_; // first, then second, when present
};

} // namespace sim
