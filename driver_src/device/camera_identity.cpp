/*
 * Reads the camera's identity from configuration ROM data, kept as the bus delivered it.
 * Textual-leaf names are bounded by the buffer the leaf arrived in. The command register base
 * comes from a directory entry keyed 0x40, and the family flags, vendor id and serial number come
 * from the unique id quadlets. Every name passes through SetName, which clips and terminates it.
 */
#include "driver_src/device/camera_identity.h"

#include <cstring>

#include "platform/common/bus_order.h"

namespace {

constexpr ULONG kLeafTextOffset = 12; // header, specifier and type, language
constexpr ULONG kMaxNameCharacters = sizeof(CountedString::Buffer) - 1;
constexpr UCHAR kKeyCommandRegisterBase = 0x40;

struct FamilyOfChip {
    UCHAR chipIdHi;
    ULONG flags;
};
constexpr FamilyOfChip kFamilies[] = {
    {0x10, kFamily2}, {0x11, kFamily1}, {0x12, kFamily4}, {0x13, kFamily8}, {0x20, kFamilyBinning},
};

// Count includes the terminator: a 5-character text gives Count 6. A longer text is cut to
// kMaxNameCharacters, so the zero always fits the buffer.
void SetName(CountedString* name, const char* text, ULONG length) {
    length = length < kMaxNameCharacters ? length : kMaxNameCharacters;
    std::memcpy(name->Buffer, text, length);
    name->Buffer[length] = '\0';
    name->Count = length + 1;
}

} // namespace

void SetNameFromLeaf(CountedString* name, const UCHAR* leaf, ULONG bytes, const char* fallback) {
    // leaf[0] and leaf[1] are the big-endian length half of the header quadlet. A null leaf, or
    // one shorter than a quadlet, counts as length 0.
    const ULONG quadlets = leaf && bytes >= 4 ? (ULONG(leaf[0]) << 8 | leaf[1]) : 0; // the header's length
    if (quadlets == 0) {
        SetName(name, fallback, ULONG(std::strlen(fallback)));
        return;
    }
    // Never past the allocation: a text that fills its last quadlet has no zero behind it.
    const ULONG room = bytes > kLeafTextOffset ? bytes - kLeafTextOffset : 0;
    const auto* text = reinterpret_cast<const char*>(leaf + kLeafTextOffset);
    ULONG length = 0;
    while (length < room && text[length] != '\0')
        ++length;
    SetName(name, text, length);
}

ULONG CommandRegisterBaseFrom(const UCHAR* directory, ULONG bytes) {
    if (!directory || bytes < 8)
        return 0;
    // Index 0 is the directory header and is skipped. Each later quadlet has its key in the top 8
    // bits and a 24-bit value below. The value is scaled by 4 and added to 0xF0000000, so an entry
    // of 0x40000100 gives 0xF0000400.
    for (ULONG index = 1; index < bytes / 4; ++index) {
        const ULONG entry = LoadBusQuadlet(directory + 4 * index);
        if (entry >> 24 == kKeyCommandRegisterBase)
            return (entry & 0xFFFFFF) * 4 + 0xF0000000;
    }
    return 0;
}

ULONG FamilyFlagsOf(UCHAR chipIdHi) {
    for (const FamilyOfChip& family : kFamilies)
        if (family.chipIdHi == chipIdHi)
            return family.flags;
    return 0;
}

void SetIdentityFromRom(DeviceExtension* device) {
    // The unique id is kept as the bus sent it: vendor id and chip_id_hi, then chip_id_lo.
    const ULONG high =
        LoadBusQuadlet(reinterpret_cast<const uint8_t*>(&device->ConfigRom->CR_Node_UniqueID[0]));
    const ULONG low =
        LoadBusQuadlet(reinterpret_cast<const uint8_t*>(&device->ConfigRom->CR_Node_UniqueID[1]));
    const UCHAR chipIdHi = UCHAR(high & 0xFF);
    device->NodeVendorId = high >> 8;
    device->ModelFlags |= FamilyFlagsOf(chipIdHi);
    // For a maker-family camera, chipIdHi 0x10 with low 0x00000005 gives serial 0x1000000005; any
    // other camera keeps only 0x5.
    device->SerialNumber = IsMakerFamily(device) ? ULONGLONG(chipIdHi) << 32 | low : ULONGLONG(low);
}
