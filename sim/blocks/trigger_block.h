// The trigger: TRIGGER_INQ, TRIGGER_MODE and (with a software trigger) SOFTWARE_TRIGGER. With the
// trigger on, frames start only on a trigger.
#pragma once

#include "sim/register_space.h"

namespace sim {

class TriggerBlock final : public RegisterBlock {
public:
    TriggerBlock(uint32_t commandBase, TriggerProfile profile);

    // Frames wait for a trigger.
    bool On() const;

    std::string Describe() const override { return "the trigger registers"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) override;
    void PowerUp() override { modeWord_ = profile_.modeWord; }

private:
    bool ModeAvailable(uint32_t mode) const;

    uint32_t base_; // command register base
    TriggerProfile profile_;
    uint32_t modeWord_ = 0; // TRIGGER_MODE
};

// The trigger modes a camera may offer, and their TRIGGER_INQ bits.
bool IsTriggerMode(uint32_t mode);

} // namespace sim
