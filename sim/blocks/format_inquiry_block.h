// The video format inquiry registers: V_FORMAT_INQ, V_MODE_INQ for every format and V_RATE_INQ for
// the fixed formats' modes, derived from the profile's formats unless it gives raw words.
#pragma once

#include "sim/register_space.h"

namespace sim {

class FormatInquiryBlock final : public RegisterBlock {
public:
    FormatInquiryBlock(uint32_t commandBase, const CameraProfile& profile);

    std::string Describe() const override { return "the video format inquiry registers"; }
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t, uint32_t, const AccessContext&) override { return STATUS_SUCCESS; }

private:
    uint32_t base_; // command register base
    uint32_t formatInq_ = 0;
    uint32_t modeInq_[8] = {}; // by format
    // By format (0..2) and mode: the rate inquiry word, and whether reading it fails.
    uint32_t rateInq_[3][8] = {};
    bool rateFails_[3][8] = {};
    bool rateDefined_[3][8] = {}; // modes the profile names, for the listing
};

} // namespace sim
