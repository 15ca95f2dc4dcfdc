// The camera's configuration ROM: bus info block with the EUI-64, root directory, unit directory,
// unit dependent directory (with the command register base) and the vendor and model leaves.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camera_profile.h"

namespace sim {

inline constexpr uint32_t kConfigRomAddress = 0xF0000400;
inline constexpr uint32_t kConfigRomBytes = 0x400; // the ROM's window; the whole ROM fits inside

// The ROM as host-order quadlets, the first at kConfigRomAddress.
std::vector<uint32_t> BuildConfigRom(const CameraProfile& profile);

// CRC-16 over quadlets as the ROM's block headers carry it.
uint16_t RomCrc(const uint32_t* quadlets, size_t count);

} // namespace sim
