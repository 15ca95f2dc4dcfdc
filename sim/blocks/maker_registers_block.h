// The plain registers of the maker's block: firmware version, capability word, the two maker's
// control registers, the maker's software trigger and the packed auto-function register of the
// older layout. Only the registers the profile gives are owned; the rest of the window is storage.
#pragma once

#include "sim/register_space.h"

namespace sim {

class MakerRegistersBlock final : public RegisterBlock {
public:
    // `capabilities`: the capability word, derived from the maker's sections by the layout.
    MakerRegistersBlock(const MakerProfile& profile, uint32_t capabilities);

    std::string Describe() const override { return "the maker's registers"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override;

private:
    // A register the profile gives, with its current and power-up values.
    struct Owned {
        uint32_t offset;
        const char* name;
        bool writable;
        uint32_t powerUp;
        uint32_t value;
    };
    Owned* Find(uint32_t address);

    std::vector<Owned> registers_;
    bool firmwareFails_ = false;
};

} // namespace sim
