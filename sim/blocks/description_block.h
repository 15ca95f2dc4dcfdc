// The maker's description text: a read-only block of text quadlets (zero padded, always ending in
// at least one zero byte) and the two maker's registers that point at it.
#pragma once

#include "sim/register_space.h"

namespace sim {

class DescriptionBlock final : public RegisterBlock {
public:
    explicit DescriptionBlock(const std::string& text);

    std::string Describe() const override { return "the maker's description text"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t, uint32_t, const AccessContext&) override { return STATUS_SUCCESS; }

private:
    std::vector<uint32_t> quadlets_; // the text, four characters a quadlet, first in the high byte
};

} // namespace sim
