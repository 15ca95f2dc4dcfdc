/*
 * Reads a node's configuration ROM through BusTarget::ReadAsync. It reads the five bus info
 * quadlets first, then the root directory just past the bus info block, then the blocks that root
 * and unit directory entries point to. Each block is sized from its header quadlet and kept as raw
 * bus-order bytes. An entry's top byte is its key, and its low 24 bits are a quadlet offset from
 * the entry's own address. The first failing read ends the walk; an entry that is absent leaves
 * its block empty.
 */
#include "platform/bus1394/config_rom_reader.h"

#include <algorithm>
#include <optional>

#include "platform/common/bus_order.h"

namespace bus1394 {
namespace {

// A directory longer than this is treated as corrupt; no IIDC ROM comes near it.
constexpr uint32_t kMaxBlockQuadlets = 256;

constexpr uint8_t kKeyVendorId = 0x03;
constexpr uint8_t kKeyModelId = 0x17;
constexpr uint8_t kKeyTextualLeaf = 0x81;
constexpr uint8_t kKeyUnitDirectory = 0xD1;
constexpr uint8_t kKeyUnitDependentDirectory = 0xD4;

NTSTATUS ReadQuadlet(BusTarget& target, uint32_t address, uint32_t& value) {
    uint8_t bytes[4];
    NTSTATUS status = target.ReadAsync(address, bytes, 4);
    if (NT_SUCCESS(status))
        value = LoadBusQuadlet(bytes);
    return status;
}

// Reads a directory or leaf whose header quadlet gives its length in its upper 16 bits.
NTSTATUS ReadBlock(BusTarget& target, uint32_t address, RomBlock& block) {
    uint32_t header;
    NTSTATUS status = ReadQuadlet(target, address, header);
    if (!NT_SUCCESS(status))
        return status;
    // The header's upper 16 bits count the quadlets after it, capped against corrupt lengths, plus
    // one for the header itself; e.g. 0x0004xxxx reads 5 quadlets, 20 bytes, header included.
    uint32_t quadlets = 1 + std::min<uint32_t>(header >> 16, kMaxBlockQuadlets);
    block.address = address;
    block.bytes.resize(size_t(quadlets) * 4);
    return target.ReadAsync(address, block.bytes.data(), block.bytes.size());
}

uint32_t EntryAt(const RomBlock& block, size_t index) {
    return LoadBusQuadlet(block.bytes.data() + 4 * index);
}

size_t EntryCount(const RomBlock& block) {
    // Index 0 is the header, so entries number one fewer than quadlets; a block never read has
    // none instead of wrapping around.
    return block.bytes.empty() ? 0 : block.bytes.size() / 4 - 1;
}

// The address an offset entry at `index` points to.
uint32_t Target(const RomBlock& block, size_t index) {
    // Offsets count quadlets from the entry itself: a block at 0xF0000414 whose entry 2 holds
    // offset 3 points to 0xF0000414 + 8 + 12 = 0xF0000428.
    return block.address + uint32_t(4 * index) + 4 * (EntryAt(block, index) & 0xFFFFFF);
}

// Finds the entry with `key`; with `after`, only an entry directly following one with that key.
std::optional<size_t> FindEntry(const RomBlock& block, uint8_t key, std::optional<uint8_t> after = {}) {
    for (size_t i = 1; i <= EntryCount(block); ++i) {
        if (EntryAt(block, i) >> 24 != key)
            continue;
        // With `after`, a textual leaf counts only when the entry just before it has that key;
        // entry 1 never qualifies, since index 0 is the header.
        if (!after || (i > 1 && EntryAt(block, i - 1) >> 24 == *after))
            return i;
    }
    return std::nullopt;
}

NTSTATUS ReadPointedBlock(BusTarget& target, const RomBlock& from, std::optional<size_t> entry,
                          RomBlock& block) {
    // An absent entry is not an error: the block stays empty and the walk goes on.
    return entry ? ReadBlock(target, Target(from, *entry), block) : STATUS_SUCCESS;
}

} // namespace

std::optional<uint32_t> DirectoryEntry(const RomBlock& directory, uint8_t key) {
    auto index = FindEntry(directory, key);
    if (!index)
        return std::nullopt;
    return EntryAt(directory, *index) & 0xFFFFFF;
}

std::string TextOfLeaf(const RomBlock& leaf) {
    std::string text;
    // Text begins at byte 12 and ends at the first zero byte or at the end of the leaf.
    for (size_t i = 12; i < leaf.bytes.size() && leaf.bytes[i] != 0; ++i)
        text += char(leaf.bytes[i]);
    return text;
}

NTSTATUS ReadConfigRom(BusTarget& target, ConfigRomImage& image) {
    image = ConfigRomImage{};
    for (uint32_t i = 0; i < 5; ++i) {
        NTSTATUS status = ReadQuadlet(target, kConfigRomBase + 4 * i, image.busInfo[i]);
        if (!NT_SUCCESS(status))
            return status;
    }
    // The bus info header's top byte gives the block's length in quadlets; the root directory
    // follows it directly, at base + 4 × (1 + length).
    uint32_t busInfoLength = std::min<uint32_t>(image.busInfo[0] >> 24, kMaxBlockQuadlets);
    RomBlock root;
    NTSTATUS status = ReadBlock(target, kConfigRomBase + 4 * (1 + busInfoLength), root);
    if (!NT_SUCCESS(status))
        return status;
    image.rootHeader = EntryAt(root, 0);

    status = ReadPointedBlock(target, root, FindEntry(root, kKeyUnitDirectory), image.unitDirectory);
    if (NT_SUCCESS(status))
        status = ReadPointedBlock(target, image.unitDirectory,
                                  FindEntry(image.unitDirectory, kKeyUnitDependentDirectory),
                                  image.unitDependentDirectory);
    if (NT_SUCCESS(status))
        status =
            ReadPointedBlock(target, root, FindEntry(root, kKeyTextualLeaf, kKeyVendorId), image.vendorLeaf);
    if (NT_SUCCESS(status)) {
        // The model id and its leaf sit in the root directory or, on many cameras, in the unit directory.
        auto inRoot = FindEntry(root, kKeyTextualLeaf, kKeyModelId);
        status = inRoot ? ReadPointedBlock(target, root, inRoot, image.modelLeaf)
                        : ReadPointedBlock(target, image.unitDirectory,
                                           FindEntry(image.unitDirectory, kKeyTextualLeaf, kKeyModelId),
                                           image.modelLeaf);
    }
    return status;
}

} // namespace bus1394
