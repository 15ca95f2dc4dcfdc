/*
 * Builds the device's ModeList by reading the camera's inquiry registers: fixed formats through
 * V_FORMAT_INQ, V_MODE_INQ and V_RATE_INQ, and Format_7 modes through each mode's own CSR block.
 * Bits are counted from the most significant end, as the inquiry words lay them out. A failed
 * register read ends discovery with that status, and a failed append gives
 * STATUS_INSUFFICIENT_RESOURCES. A Format_7 mode with an unreadable CSR address or inconsistent
 * geometry is skipped without error. A usable Format_7 mode adds one entry for each colour coding
 * that maps to a FourCC, and each such entry raises the device-wide Format_7 limits and flags.
 */
#include "driver_src/stream/mode_discovery.h"

#include "driver_src/device/pool_tags.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"
#include "driver_src/stream/video_format_tables.h"

namespace {

constexpr ULONG kFormat7ModeCount = 8;
constexpr ULONG kColourCodingCount = 11;
constexpr ULONG kReservedFixedMode = 7; // Format_0 Mode_7 has no definition
// The top byte of a rate inquiry word; Bit(word, 0) through Bit(word, 7) address it.
constexpr ULONG kRateCodeBits = 0xFF000000;
constexpr ULONG kPresenceInquiry = 1u << 31; // VALUE_SETTING
// The largest count that fits in 31 bits, 2147483647.
constexpr ULONGLONG kLargestFrameBits = 0x7FFFFFFF;

// Counts from bit 31 downwards: Bit(0x80000000, 0) is true and Bit(w, 31) reads the lowest bit.
bool Bit(ULONG word, ULONG fromTop) {
    return (word >> (31 - fromTop)) & 1;
}
// Size inquiry words hold width in the high half and height in the low half: 0x028001E0 gives 640
// by 480.
ULONG High16(ULONG word) {
    return word >> 16;
}
ULONG Low16(ULONG word) {
    return word & 0xFFFF;
}

NTSTATUS AppendMode(DeviceExtension* device, const ModeEntry& entry) {
    return AppendToList(device->ModeList, entry, kTagModeList) ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

ModeEntry FixedModeEntry(ULONG format, ULONG mode, ULONG rateBits) {
    ModeEntry entry{};
    entry.Format = format;
    entry.Mode = mode;
    entry.RateBits = rateBits;
    // Intervals is packed with the offered rates only, in code order: rate bits 0xA0000000 set
    // codes 0 and 2, which land in Intervals[0] and Intervals[1].
    ULONG slot = 0;
    for (ULONG code = 0; code < kFrameRateCodeCount; ++code) {
        if (Bit(rateBits, code))
            entry.Intervals[slot++] = FrameIntervalTable[code];
    }
    return entry;
}

NTSTATUS DiscoverFixedFormat(DeviceExtension* device, ULONG format) {
    ULONG modes = 0;
    NTSTATUS status = ReadRegister(device, CommandRegister(device, regs::V_MODE_INQ(format)), &modes);
    if (!NT_SUCCESS(status))
        return status;
    for (ULONG mode = 0; mode < kModesPerFormat; ++mode) {
        // Without this check a set bit for Format_0 Mode_7 would produce an entry with no
        // definition.
        if (!Bit(modes, mode) || (format == 0 && mode == kReservedFixedMode))
            continue;
        ULONG rates = 0;
        status = ReadRegister(device, CommandRegister(device, regs::V_RATE_INQ(format, mode)), &rates);
        if (!NT_SUCCESS(status))
            return status;
        // Only bits 31..24 are rate codes; a word with none of them offers no rate.
        if ((rates & kRateCodeBits) == 0)
            continue;
        // Only the rate-code byte is stored, so the low bits of the register never reach RateBits.
        status = AppendMode(device, FixedModeEntry(format, mode, rates & kRateCodeBits));
        if (!NT_SUCCESS(status))
            return status;
    }
    return STATUS_SUCCESS;
}

// The geometry of one Format_7 mode, as far as it is consistent. `usable` false: skip the mode.
struct Format7Geometry {
    // False until every geometry check has passed; a caller that sees false skips the mode but not
    // the discovery.
    bool usable;
    ModeEntry entry; // geometry fields filled
    LONG filter;     // -1: unknown
};

NTSTATUS ReadFormat7Register(DeviceExtension* device, const ModeEntry& entry, ULONG offset, ULONG* value) {
    return ReadRegister(device, entry.CsrAddress + offset, value);
}

bool SizesConsistent(const ModeEntry& e) {
    if (e.MaxWidth == 0 || e.MaxHeight == 0)
        return false;
    // Every bit count derived from the size must stay in 32-bit range, even at 32 bits a pixel.
    if (ULONGLONG(e.MaxWidth) * e.MaxHeight * 32 > kLargestFrameBits)
        return false;
    // Each unit must divide its maximum exactly: 640 by 480 with 8 by 2 units passes, and 8 by 7
    // units fails on the height.
    return e.UnitWidth != 0 && e.UnitHeight != 0 && e.UnitWidth <= e.MaxWidth && e.UnitHeight <= e.MaxHeight &&
           e.MaxWidth % e.UnitWidth == 0 && e.MaxHeight % e.UnitHeight == 0;
}

bool PositionUnitsConsistent(const ModeEntry& e) {
    // A position step must be at least the size step, and the width a whole number of horizontal
    // position steps.
    return e.PositionUnitX >= e.UnitWidth && e.PositionUnitY >= e.UnitHeight && e.MaxWidth % e.PositionUnitX == 0;
}

NTSTATUS ReadFormat7Geometry(DeviceExtension* device, ULONG mode, Format7Geometry* geometry) {
    geometry->usable = false;
    ModeEntry& e = geometry->entry;
    e = {};
    e.Format = 7;
    e.Mode = mode;
    ULONG value = 0;
    NTSTATUS status = ReadRegister(device, CommandRegister(device, regs::V_CSR_INQ_7(mode)), &value);
    // An address that cannot be decoded returns the read's success status with usable still false,
    // so the mode is skipped.
    if (!NT_SUCCESS(status) || !regs::AddressFromPointerRegister(value, &e.CsrAddress))
        return status;
    status = ReadFormat7Register(device, e, regs::format7::MAX_IMAGE_SIZE_INQ, &value);
    if (!NT_SUCCESS(status))
        return status;
    e.MaxWidth = High16(value);
    e.MaxHeight = Low16(value);
    if (e.MaxWidth == 0 || e.MaxHeight == 0)
        return STATUS_SUCCESS;
    status = ReadFormat7Register(device, e, regs::format7::UNIT_SIZE_INQ, &value);
    if (!NT_SUCCESS(status))
        return status;
    e.UnitWidth = High16(value);
    e.UnitHeight = Low16(value);
    if (!SizesConsistent(e))
        return STATUS_SUCCESS;
    status = ReadFormat7Register(device, e, regs::format7::UNIT_POSITION_INQ, &value);
    if (!NT_SUCCESS(status))
        return status;
    e.PositionUnitX = High16(value);
    e.PositionUnitY = Low16(value);
    // Both position units zero means the mode reports none, and the size units are used in their
    // place.
    if (e.PositionUnitX == 0 && e.PositionUnitY == 0) {
        e.PositionUnitX = e.UnitWidth;
        e.PositionUnitY = e.UnitHeight;
    }
    // Exactly one of the two position units being zero still skips the mode.
    if (e.PositionUnitX == 0 || e.PositionUnitY == 0 || !PositionUnitsConsistent(e))
        return STATUS_SUCCESS;

    // The colour filter and the latch are optional: a camera without them still streams.
    geometry->filter = -1;
    if (NT_SUCCESS(ReadFormat7Register(device, e, regs::format7::COLOR_FILTER_ID, &value)))
        geometry->filter = LONG(value >> 24);
    e.ValueSettingPresent =
        NT_SUCCESS(ReadFormat7Register(device, e, regs::format7::VALUE_SETTING, &value)) && (value & kPresenceInquiry);
    geometry->usable = true;
    return STATUS_SUCCESS;
}

void NoteFormat7Mode(DeviceExtension* device, const ModeEntry& e) {
    if (e.MaxWidth > device->Format7MaxWidth)
        device->Format7MaxWidth = e.MaxWidth;
    if (e.MaxHeight > device->Format7MaxHeight)
        device->Format7MaxHeight = e.MaxHeight;
    // The position counts as adjustable when one position step is smaller than the mode's full
    // width.
    if (e.PositionUnitX > 0 && e.PositionUnitX < e.MaxWidth)
        device->Format7PositionAdjustable = TRUE;
    device->HasFormat7 = TRUE;
}

NTSTATUS DiscoverFormat7Mode(DeviceExtension* device, ULONG mode) {
    Format7Geometry geometry{};
    NTSTATUS status = ReadFormat7Geometry(device, mode, &geometry);
    if (!NT_SUCCESS(status) || !geometry.usable)
        return status;
    ModeEntry entry = geometry.entry;
    ULONG codings = 0;
    status = ReadFormat7Register(device, entry, regs::format7::COLOR_CODING_INQ, &codings);
    if (!NT_SUCCESS(status))
        return status;
    // Codings 0 to 10 are the top eleven bits of COLOR_CODING_INQ.
    for (ULONG coding = 0; coding < kColourCodingCount; ++coding) {
        if (!Bit(codings, coding))
            continue;
        entry.ColorCodingId = coding;
        entry.Fourcc = Format7CodingFourcc(coding, geometry.filter);
        // Codings without a FourCC get no entry, and they do not raise the device limits either.
        if (entry.Fourcc == 0)
            continue;
        status = AppendMode(device, entry);
        if (!NT_SUCCESS(status))
            return status;
        NoteFormat7Mode(device, entry);
    }
    return STATUS_SUCCESS;
}

} // namespace

ULONG Format7CodingFourcc(ULONG coding, LONG filter) {
    // Indexed directly by the filter ID 0 to 3.
    static constexpr ULONG kByFilter[] = {fourcc::RGGB, fourcc::GBRG, fourcc::GRBG, fourcc::BA81};
    switch (coding) {
    case 0:
        return fourcc::Y800;
    case 1:
        return fourcc::Y411;
    case 2:
        return fourcc::UYVY;
    case 3:
        return fourcc::Y444;
    case 5:
    case 10:
        return fourcc::Y16;
    case 9:
        // A filter that is unknown (-1) or 4 and above falls back to Y800.
        return filter >= 0 && filter < 4 ? kByFilter[filter] : fourcc::Y800;
    default:
        return 0; // RGB8, RGB16 and the signed codings have no output here
    }
}

NTSTATUS DiscoverFixedModes(DeviceExtension* device) {
    ULONG formats = 0;
    NTSTATUS status = ReadRegister(device, CommandRegister(device, regs::V_FORMAT_INQ), &formats);
    if (!NT_SUCCESS(status))
        return status;
    for (ULONG format = 0; format < kFixedFormatCount; ++format) {
        if (!Bit(formats, format))
            continue;
        status = DiscoverFixedFormat(device, format);
        if (!NT_SUCCESS(status))
            return status;
    }
    return STATUS_SUCCESS;
}

NTSTATUS DiscoverFormat7Modes(DeviceExtension* device) {
    ULONG modes = 0;
    NTSTATUS status = ReadRegister(device, CommandRegister(device, regs::V_MODE_INQ(7)), &modes);
    if (!NT_SUCCESS(status) || modes == 0)
        return status;
    // Binning needs the model family flag and both modes 1 and 2 present.
    if ((device->ModelFlags & kFamilyBinning) && Bit(modes, 1) && Bit(modes, 2))
        device->BinningCapable = TRUE;
    for (ULONG mode = 0; mode < kFormat7ModeCount; ++mode) {
        if (!Bit(modes, mode))
            continue;
        status = DiscoverFormat7Mode(device, mode);
        if (!NT_SUCCESS(status))
            return status;
    }
    return STATUS_SUCCESS;
}
