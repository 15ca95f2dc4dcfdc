/*
 * Packs a text into big-endian quadlets and serves them read-only, with two maker's registers
 * giving their quadlet offset and count. Writes are accepted and ignored.
 */
#include "sim/blocks/description_block.h"

#include "sim/camera_layout.h"
#include "sim/iidc_registers.h"

namespace sim {
namespace {

constexpr uint32_t kOffsetRegister = layout::kMakerBlock + 0x554; // quadlet offset of the text
constexpr uint32_t kLengthRegister = layout::kMakerBlock + 0x558; // its length in quadlets

} // namespace

// size / 4 + 1 quadlets always leave room for a zero byte: 8 characters take 3 quadlets, the last
// all zero, and 5 characters take 2.
DescriptionBlock::DescriptionBlock(const std::string& text) : quadlets_(text.size() / 4 + 1, 0) {
    for (size_t i = 0; i < text.size(); ++i)
        quadlets_[i / 4] |= uint32_t(uint8_t(text[i])) << (24 - 8 * (i % 4));
}

std::vector<AddressRange> DescriptionBlock::Ranges() const {
    return {{kOffsetRegister, 8}, {layout::kDescription, 4 * quadlets_.size()}};
}

std::vector<NamedRegister> DescriptionBlock::Registers() const {
    return {{"DescriptionOffset", kOffsetRegister, false}, {"DescriptionLength", kLengthRegister, false}};
}

NTSTATUS DescriptionBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    if (address == kOffsetRegister)
        value = iidc::QuadletOffset(layout::kDescription);
    else if (address == kLengthRegister)
        value = uint32_t(quadlets_.size());
    else
        value = quadlets_[(address - layout::kDescription) / 4];
    return STATUS_SUCCESS;
}

} // namespace sim
