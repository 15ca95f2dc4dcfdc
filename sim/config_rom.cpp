#include "sim/config_rom.h"

#include <string>

namespace sim {
namespace {

constexpr uint32_t kBusName1394 = 0x31333934;     // "1394"
constexpr uint32_t kBusCapabilities = 0x20FF9000; // isochronous capable, max_rec 2048 bytes
constexpr uint32_t kIidcSpecifierId = 0x00A02D;
constexpr uint32_t kIidcVersion131 = 0x000102;
constexpr uint32_t kNodeCapabilities = 0x0083C0;

// Quadlets of everything but the two text leaves' characters: bus info block (5), root directory
// (5), unit directory (6), unit dependent directory (4) and the leaves' headers (3 each).
constexpr size_t kFixedRomQuadlets = 5 + 5 + 6 + 4 + 2 * 3;
static_assert(kFixedRomQuadlets + 2 * ((kMaxRomNameBytes + 3) / 4) <= kConfigRomBytes / 4,
              "the longest vendor and model names fit the ROM's window");

uint32_t Entry(uint8_t key, uint32_t value) {
    return uint32_t(key) << 24 | (value & 0xFFFFFF);
}

// A textual descriptor leaf: descriptor type/specifier 0, language 0, then the text, zero padded.
std::vector<uint32_t> TextLeaf(const std::string& text) {
    std::vector<uint32_t> leaf{0, 0, 0};
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t quadlet = 0;
        for (size_t j = 0; j < 4; ++j)
            quadlet = quadlet << 8 | (i + j < text.size() ? uint8_t(text[i + j]) : 0);
        leaf.push_back(quadlet);
    }
    return leaf;
}

// A directory or leaf whose entries are laid out; the header is filled in at the end.
struct Block {
    std::vector<uint32_t> quadlets; // [0] is the header
    size_t position = 0;            // index in the whole ROM
};

void Seal(std::vector<uint32_t>& rom, const Block& block) {
    size_t length = block.quadlets.size() - 1;
    rom[block.position] = uint32_t(length) << 16 | RomCrc(&rom[block.position + 1], length);
}

} // namespace

uint16_t RomCrc(const uint32_t* quadlets, size_t count) {
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            uint32_t sum = ((crc >> 12) ^ (quadlets[i] >> shift)) & 0xF;
            crc = ((crc << 4) ^ (sum << 12) ^ (sum << 5) ^ sum) & 0xFFFF;
        }
    }
    return uint16_t(crc);
}

std::vector<uint32_t> BuildConfigRom(const CameraProfile& profile) {
    // Layout: bus info block, root, unit, unit dependent, vendor leaf, model leaf. Offset entries
    // count quadlets from the entry itself, so positions are fixed first and offsets filled after.
    Block root{{0, Entry(0x03, profile.vendorId), 0, Entry(0x0C, kNodeCapabilities), 0}};
    Block unit{{0, Entry(0x12, kIidcSpecifierId), Entry(0x13, kIidcVersion131), 0,
                Entry(0x17, profile.chipIdHi), 0}};
    Block dependent{{0, Entry(0x40, (profile.commandRegsBase - 0xF0000000) / 4), 0, 0}};
    Block vendor{TextLeaf(profile.vendorName)};
    Block model{TextLeaf(profile.modelName)};

    size_t next = 5;
    for (Block* block : {&root, &unit, &dependent, &vendor, &model}) {
        block->position = next;
        next += block->quadlets.size();
    }
    auto offset = [](const Block& from, size_t entry, const Block& to) {
        return uint32_t(to.position - (from.position + entry));
    };
    root.quadlets[2] = Entry(0x81, offset(root, 2, vendor));
    root.quadlets[4] = Entry(0xD1, offset(root, 4, unit));
    unit.quadlets[3] = Entry(0xD4, offset(unit, 3, dependent));
    unit.quadlets[5] = Entry(0x81, offset(unit, 5, model));
    dependent.quadlets[2] = Entry(0x81, offset(dependent, 2, vendor));
    dependent.quadlets[3] = Entry(0x82, offset(dependent, 3, model));

    std::vector<uint32_t> rom(next, 0);
    rom[1] = kBusName1394;
    rom[2] = kBusCapabilities;
    rom[3] = profile.vendorId << 8 | profile.chipIdHi;
    rom[4] = profile.chipIdLo;
    for (const Block* block : {&root, &unit, &dependent, &vendor, &model})
        std::copy(block->quadlets.begin() + 1, block->quadlets.end(), rom.begin() + block->position + 1);
    for (const Block* block : {&root, &unit, &dependent, &vendor, &model})
        Seal(rom, *block);
    rom[0] = 4u << 24 | 4u << 16 | RomCrc(&rom[1], 4);
    return rom;
}

} // namespace sim
