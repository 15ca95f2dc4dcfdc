/*
 * Computes every inquiry word once in the constructor and serves reads from those arrays; writes
 * are ignored. Each format's mode word is the union of its modes unless the profile gives a raw
 * word. The format word collects every format whose mode word is nonzero, unless the profile gives
 * a raw one, so a raw mode word of 0 hides its format.
 */
#include "sim/blocks/format_inquiry_block.h"

#include "sim/iidc_registers.h"
#include "sim/video_modes.h"

namespace sim {
namespace {

using namespace iidc;

} // namespace

FormatInquiryBlock::FormatInquiryBlock(uint32_t commandBase, const CameraProfile& profile)
    : base_(commandBase) {
    for (const auto& [format, fixed] : profile.fixedFormats) {
        uint32_t modes = 0;
        // Each mode of a fixed format sets its bit and records its rate word, whether reading it
        // fails, and that it is defined, for the listing.
        for (const auto& [mode, rates] : fixed.modes) {
            modes |= ListBit(mode);
            rateInq_[format][mode] = rates.rateInq;
            rateFails_[format][mode] = rates.rateInqFails;
            rateDefined_[format][mode] = true;
        }
        modeInq_[format] = fixed.modeInq.value_or(modes);
    }
    uint32_t format7Modes = 0;
    // Format_7 contributes only a mode word; it has no rate words.
    for (const auto& [mode, unused] : profile.format7.modes)
        format7Modes |= ListBit(mode);
    modeInq_[kFormat7] = profile.format7.modeInq.value_or(format7Modes);

    uint32_t formats = 0;
    // Example: modes only in formats 0 and 7 give ListBit(0) | ListBit(7).
    for (uint32_t format = 0; format < 8; ++format)
        if (modeInq_[format])
            formats |= ListBit(format);
    formatInq_ = profile.formatInq.value_or(formats);
}

std::vector<AddressRange> FormatInquiryBlock::Ranges() const {
    return {{base_ + V_FORMAT_INQ, 4},
            {base_ + V_MODE_INQ_BASE, 4 * 8},
            {base_ + V_RATE_INQ_BASE, 4 * 8 * kFixedFormatCount}};
}

std::vector<NamedRegister> FormatInquiryBlock::Registers() const {
    std::vector<NamedRegister> registers{{"V_FORMAT_INQ", base_ + V_FORMAT_INQ, false}};
    for (uint32_t format = 0; format < 8; ++format)
        registers.push_back({"V_MODE_INQ_" + std::to_string(format), base_ + V_MODE_INQ(format), false});
    for (uint32_t format = 0; format < kFixedFormatCount; ++format)
        for (uint32_t mode = 0; mode < kModesPerFormat; ++mode)
            if (rateDefined_[format][mode])
                registers.push_back({"V_RATE_INQ_" + std::to_string(format) + "_" + std::to_string(mode),
                                     base_ + V_RATE_INQ(format, mode), false});
    return registers;
}

NTSTATUS FormatInquiryBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    const uint32_t offset = address - base_;
    if (offset == V_FORMAT_INQ) {
        value = formatInq_;
    } else if (offset < V_RATE_INQ_BASE) {
        // Offsets below the rate words are the eight mode words, one quadlet per format.
        value = modeInq_[(offset - V_MODE_INQ_BASE) / 4];
    } else {
        // Rate words run eight per format. Example: quadlet index 10 is format 1, mode 2.
        const uint32_t index = (offset - V_RATE_INQ_BASE) / 4;
        const uint32_t format = index / 8, mode = index % 8;
        if (rateFails_[format][mode])
            return STATUS_DEVICE_DATA_ERROR;
        value = rateInq_[format][mode];
    }
    return STATUS_SUCCESS;
}

} // namespace sim
