// Reads a node's configuration ROM over the bus, as the bus driver does when it enumerates a node:
// the bus info block, the root directory, the unit directory, the unit dependent directory and the
// vendor and model textual leaves. Everything is kept in bus byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bus1394/bus_target.h"

namespace bus1394 {

inline constexpr uint32_t kConfigRomBase = 0xF0000400;

// A block of the ROM: its bus address and its quadlets as raw bytes (header included).
struct RomBlock {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;
};

struct ConfigRomImage {
    uint32_t busInfo[5] = {}; // header quadlet, "1394", capabilities, EUI-64 high, EUI-64 low (host order)
    uint32_t rootHeader = 0;  // host order
    RomBlock unitDirectory;
    RomBlock unitDependentDirectory;
    RomBlock vendorLeaf;
    RomBlock modelLeaf;
};

// The 24-bit value of the first entry with `key` in a directory (header skipped).
std::optional<uint32_t> DirectoryEntry(const RomBlock& directory, uint8_t key);

// The text of a textual descriptor leaf (after its header, type and language quadlets).
std::string TextOfLeaf(const RomBlock& leaf);

// NTSTATUS of the first failing read; directories that are absent stay empty.
NTSTATUS ReadConfigRom(BusTarget& target, ConfigRomImage& image);

} // namespace bus1394
