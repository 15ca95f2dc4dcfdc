// The camera's automatic functions in the maker's control set. Two layouts: the block layout
// (AUTO_FUNCTION_INQ bit 31 at discovery), a control register and up to two parameter blocks whose
// ranges were read at discovery; and the packed layout, one register holding both values. Every
// access holds RegisterMutex.
#include "driver_src/controls/feature_layout.h"
#include "driver_src/controls/maker_control_items.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"

namespace maker_control {
namespace {

using regs::Bit;
using regs::HasBit;

// Inquiry bits are tested against the inquiry word kept from discovery, control bits against the
// live AUTO_FUNCTION register; bit 29 serves as both the first switch's inquiry and its control
// bit.
constexpr ULONG kFirstSwitchInquiry = Bit(29);
constexpr ULONG kFirstBlockInquiry = Bit(28);
constexpr ULONG kSecondBlockInquiry = Bit(22);
constexpr ULONG kEnableBit = Bit(30);
constexpr ULONG kFirstSwitchBit = Bit(29);
constexpr ULONG kLevelShift = 21;
// The level is a 3-bit field at bits 21 to 23; SetBlockLayout only writes 0 or 1 into it.
constexpr ULONG kLevelMask = 0x7u << kLevelShift;
constexpr ULONG kBlockValueOffset = 8; // the block's current value, after its minimum and maximum

// Packed layout.
constexpr ULONG kPackedFirstSwitch = Bit(26);
constexpr ULONG kPackedEnable = Bit(25);
constexpr ULONG kPackedSecondSwitch = Bit(24);
// Both packed 12-bit fields count in units of 10, so a raw 2000 reads as 20000.
constexpr LONG kPackedStep = 10;
// SetPackedLayout sets this bit in every word it writes.
constexpr ULONG kPackedPresent = Bit(31);

// The layout is chosen on each call from the inquiry word kept at discovery, so every get and set
// on one device takes the same path.
bool BlockLayout(const DeviceExtension* device) {
    return HasBit(device->AutoFunctionInquiry, regs::inquiry::kPresent);
}

// A parameter block is used only when the camera offers it and its address was read at discovery.
bool BlockAvailable(const DeviceExtension* device, int block) {
    const ULONG bit = block == 0 ? kFirstBlockInquiry : kSecondBlockInquiry;
    // A zero block address means discovery read none, even when the inquiry bit is set.
    return HasBit(device->AutoFunctionInquiry, bit) && device->AutoFunctionBlock[block] != 0;
}

LONG SignedTwelveBits(ULONG bits) {
    // Bit 11 is the sign: 0x800 gives -2048, 0xFFF gives -1 and 0x7FF gives 2047.
    return (bits & 0x800) ? LONG(bits) - 0x1000 : LONG(bits);
}

NTSTATUS ReadBlockValues(DeviceExtension* device, int block, LONG* value, LONG* minimum, LONG* maximum,
                         LONG* defaultValue) {
    ULONG current = 0;
    // Only the current value is read live; minimum, maximum and default come from the parameters
    // cached at discovery. No output is written when the read fails.
    NTSTATUS status = ReadRegister(device, device->AutoFunctionBlock[block] + kBlockValueOffset, &current);
    if (NT_SUCCESS(status)) {
        *value = LONG(current);
        *minimum = LONG(device->AutoFunctionParameters[block][0]);
        *maximum = LONG(device->AutoFunctionParameters[block][1]);
        *defaultValue = LONG(device->AutoFunctionParameters[block][2]);
    }
    return status;
}

NTSTATUS GetBlockLayout(DeviceExtension* device, AutoFunctionRecord* out) {
    ULONG control = 0;
    NTSTATUS status = ReadRegister(device, regs::maker::AUTO_FUNCTION, &control);
    if (!NT_SUCCESS(status))
        return status;
    const ULONG inquiry = device->AutoFunctionInquiry;
    // Bit 0 marks the first switch missing, bit 1 the first block and bit 2 the second, e.g. only
    // the first block offered gives 1|4 = 5.
    out->UnavailableMask = (HasBit(inquiry, kFirstSwitchInquiry) ? 0 : 1) | (BlockAvailable(device, 0) ? 0 : 2) |
                           (BlockAvailable(device, 1) ? 0 : 4);
    // SecondSwitch is 1 when the live level field is zero, while Level comes from the control word
    // kept at discovery, not from the register just read.
    out->SecondSwitch = (control & kLevelMask) == 0 ? 1 : 0;
    out->Level = LONG((device->AutoFunctionControl & kLevelMask) >> kLevelShift);
    out->Enable = HasBit(control, kEnableBit) ? 1 : 0;
    // Without the first switch, FirstSwitch and FirstSwitchAtDiscovery are not written here.
    if (HasBit(inquiry, kFirstSwitchInquiry)) {
        out->FirstSwitch = HasBit(control, kFirstSwitchBit) ? 1 : 0;
        out->FirstSwitchAtDiscovery = HasBit(device->AutoFunctionControl, kFirstSwitchBit) ? 1 : 0;
    }
    if (BlockAvailable(device, 0))
        status = ReadBlockValues(device, 0, &out->FirstValue, &out->FirstMinimum, &out->FirstMaximum, &out->FirstDefault);
    // A failed first block read skips the second, and that failure is returned.
    if (NT_SUCCESS(status) && BlockAvailable(device, 1))
        status = ReadBlockValues(device, 1, &out->SecondValue, &out->SecondMinimum, &out->SecondMaximum,
                                 &out->SecondDefault);
    return status;
}

NTSTATUS SetBlockLayout(DeviceExtension* device, const AutoFunctionRecord& in) {
    // Built from the control word kept at discovery, so bits other than enable, level and the
    // first switch go back as they were then.
    ULONG word = device->AutoFunctionControl & ~(kEnableBit | kLevelMask);
    if (in.Enable & 1)
        word |= kEnableBit;
    // SecondSwitch 1 leaves the level at zero and anything else sets it to 1, matching the read
    // side, which reports 1 only for a zero level.
    if (in.SecondSwitch != 1)
        word |= Bit(kLevelShift);
    if (HasBit(device->AutoFunctionInquiry, kFirstSwitchInquiry))
        word = (word & ~kFirstSwitchBit) | ((in.FirstSwitch & 1) ? kFirstSwitchBit : 0);
    // The block writes follow even if this write fails, and each replaces status, so the last
    // write performed decides the result.
    NTSTATUS status = WriteRegister(device, regs::maker::AUTO_FUNCTION, word);
    if (BlockAvailable(device, 0))
        status = WriteRegister(device, device->AutoFunctionBlock[0] + kBlockValueOffset, ULONG(in.FirstValue));
    if (BlockAvailable(device, 1))
        status = WriteRegister(device, device->AutoFunctionBlock[1] + kBlockValueOffset, ULONG(in.SecondValue));
    return status;
}

NTSTATUS GetPackedLayout(DeviceExtension* device, AutoFunctionRecord* out) {
    ULONG word = 0;
    NTSTATUS status = ReadRegister(device, regs::maker::AUTO_FUNCTION_PACKED, &word);
    if (!NT_SUCCESS(status))
        return status;
    // Maker-family devices report Enable 1 whatever the register bit says.
    out->Enable = IsMakerFamily(device) || HasBit(word, kPackedEnable) ? 1 : 0;
    out->FirstValue = SignedTwelveBits((word >> 12) & 0xFFF) * kPackedStep;
    // The ranges in this layout are fixed constants, not read from the camera.
    out->FirstMinimum = -20000;
    out->FirstMaximum = 20000;
    out->FirstDefault = 0;
    out->SecondValue = LONG(word & 0xFFF) * kPackedStep;
    out->SecondMinimum = 0;
    out->SecondMaximum = 40000;
    out->SecondDefault = 5000;
    out->FirstSwitch = HasBit(word, kPackedFirstSwitch) ? 1 : 0;
    out->FirstSwitchAtDiscovery = 1;
    out->SecondSwitch = HasBit(word, kPackedSecondSwitch) ? 1 : 0;
    out->Level = 1;
    return status;
}

NTSTATUS SetPackedLayout(DeviceExtension* device, const AutoFunctionRecord& in) {
    ULONG word = kPackedPresent;
    if (in.FirstSwitch != 0)
        word |= kPackedFirstSwitch;
    if (in.Enable != 0)
        word |= kPackedEnable;
    if (in.SecondSwitch == 1)
        word |= kPackedSecondSwitch;
    // Dividing by the step and masking to 12 bits turns -255 into -25, stored as 0xFE7.
    word |= (ULONG(in.FirstValue / kPackedStep) & 0xFFF) << 12; // C++ division truncates toward zero
    word |= ULONG(in.SecondValue / kPackedStep) & 0xFFF;
    // The word is kept as AutoFunctionControl before the register write, whatever that write
    // returns.
    device->AutoFunctionControl = word;
    return WriteRegister(device, regs::maker::AUTO_FUNCTION_PACKED, word);
}

} // namespace

void GetAutoFunctions(PropertyRequest& request) {
    auto* out = AnswerRecord<AutoFunctionRecord>(request);
    if (!out)
        return;
    DeviceExtension* device = request.Device;
    // Holding the mutex over the whole read keeps the control register and block values from one
    // pass.
    AcquireMutex(&device->RegisterMutex);
    request.Status = BlockLayout(device) ? GetBlockLayout(device, out) : GetPackedLayout(device, out);
    ReleaseMutex(&device->RegisterMutex);
    // The full record size is reported even when the read failed; Status carries the failure.
    request.Returned = sizeof(AutoFunctionRecord);
}

void SetAutoFunctions(PropertyRequest& request) {
    const auto* in = ValueRecord<AutoFunctionRecord>(request);
    if (!in)
        return;
    DeviceExtension* device = request.Device;
    AcquireMutex(&device->RegisterMutex);
    const NTSTATUS status = BlockLayout(device) ? SetBlockLayout(device, *in) : SetPackedLayout(device, *in);
    ReleaseMutex(&device->RegisterMutex);
    FinishSet(request, status, sizeof(AutoFunctionRecord));
}

} // namespace maker_control
