// The colour matrix the camera applies: nine signed quadlets (rows of a 3x3 matrix, 64 = 1.0),
// writable, and the maker's register that points at them.
#pragma once

#include <array>

#include "sim/register_space.h"

namespace sim {

class ColorMatrixBlock final : public RegisterBlock {
public:
    explicit ColorMatrixBlock(const std::array<int32_t, 9>& matrix);

    std::string Describe() const override { return "the colour matrix"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override { matrix_ = powerUp_; }

private:
    std::array<int32_t, 9> powerUp_;
    std::array<int32_t, 9> matrix_;
};

} // namespace sim
