/*
 * Serves the configuration ROM's quadlets read-only across its whole window; Replace swaps the
 * content at any time.
 */
#include "sim/blocks/config_rom_block.h"

#include "sim/config_rom.h"

namespace sim {

ConfigRomBlock::ConfigRomBlock(std::vector<uint32_t> quadlets) {
    Replace(std::move(quadlets));
}

void ConfigRomBlock::Replace(std::vector<uint32_t> quadlets) {
    quadlets_ = std::move(quadlets);
    // Extra quadlets are cut so the content never outgrows the window.
    if (quadlets_.size() > kConfigRomBytes / 4)
        quadlets_.resize(kConfigRomBytes / 4);
}

std::vector<AddressRange> ConfigRomBlock::Ranges() const {
    return {{kConfigRomAddress, kConfigRomBytes}};
}

NTSTATUS ConfigRomBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    const size_t index = (address - kConfigRomAddress) / 4;
    // Addresses past the content, but inside the window, read 0.
    value = index < quadlets_.size() ? quadlets_[index] : 0;
    return STATUS_SUCCESS;
}

} // namespace sim
