// The configuration ROM: read-only quadlets in the ROM's 1 KB window; quadlets past its content
// read 0 and writes are refused.
#pragma once

#include <vector>

#include "sim/register_space.h"

namespace sim {

class ConfigRomBlock final : public RegisterBlock {
public:
    explicit ConfigRomBlock(std::vector<uint32_t> quadlets);

    // Quadlets beyond the window are dropped.
    void Replace(std::vector<uint32_t> quadlets);

    std::string Describe() const override { return "the configuration ROM"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override { return {}; }
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t, uint32_t, const AccessContext&) override { return STATUS_INVALID_ADDRESS; }

private:
    std::vector<uint32_t> quadlets_; // host order, the first at the ROM's address
};

} // namespace sim
