// The words of a camera feature as the driver reads them: the inquiry and control registers of an
// IIDC feature, TRIGGER_INQ and TRIGGER_MODE, and the capability mask a get reports. Bit numbers
// count from the least significant bit.
#pragma once

#include "include/zeldcam/property_records.h"
#include "platform/kernel/nt_types.h"

namespace regs {

inline constexpr ULONG Bit(unsigned bit) {
    return ULONG(1) << bit;
}
inline constexpr bool HasBit(ULONG word, ULONG mask) {
    return (word & mask) != 0;
}

// Feature inquiry register (+0x500): what the feature can do and its range.
namespace inquiry {
inline constexpr ULONG kPresent = Bit(31);
inline constexpr ULONG kAbsolute = Bit(30); // absolute value registers exist
inline constexpr ULONG kOnePush = Bit(28);
inline constexpr ULONG kReadout = Bit(27);
inline constexpr ULONG kOnOff = Bit(26);
inline constexpr ULONG kAutomatic = Bit(25);
inline constexpr ULONG kManual = Bit(24);
inline constexpr ULONG Minimum(ULONG word) {
    return (word >> 12) & 0xFFF;
}
inline constexpr ULONG Maximum(ULONG word) {
    return word & 0xFFF;
}
} // namespace inquiry

// Feature control register (+0x800): the feature's mode and value.
namespace control {
inline constexpr ULONG kPresent = Bit(31);
inline constexpr ULONG kAbsoluteInUse = Bit(30);
inline constexpr ULONG kOnePush = Bit(26); // written 1 starts an adjustment; the camera clears it
inline constexpr ULONG kOn = Bit(25);
inline constexpr ULONG kAutomatic = Bit(24);
inline constexpr ULONG kSecondValueMask = 0x00FFF000; // white balance: U/B
inline constexpr ULONG kValueMask = 0x00000FFF;       // white balance: V/R
inline constexpr ULONG Value(ULONG word) {
    return word & kValueMask;
}
inline constexpr ULONG WithValue(ULONG word, ULONG value) {
    return (word & ~kValueMask) | (value & kValueMask);
}
inline constexpr ULONG WithBit(ULONG word, ULONG mask, bool set) {
    return set ? word | mask : word & ~mask;
}
} // namespace control

// TRIGGER_INQ (0x530), the bits the driver uses.
namespace trigger_inquiry {
inline constexpr ULONG kPresent = Bit(31);
inline constexpr ULONG kSoftwareTrigger = Bit(16);
} // namespace trigger_inquiry

// TRIGGER_MODE (0x830).
namespace trigger_mode {
inline constexpr ULONG kPresent = Bit(31);
inline constexpr ULONG kOn = Bit(25);
inline constexpr ULONG kPolarityHigh = Bit(24);
inline constexpr ULONG kModeMask = 0x000F0000;
inline constexpr ULONG kParameterMask = 0x00000FFF;
inline constexpr ULONG Mode(ULONG word) {
    return (word & kModeMask) >> 16;
}
inline constexpr ULONG WithMode(ULONG word, ULONG mode) {
    return (word & ~kModeMask) | ((mode << 16) & kModeMask);
}
} // namespace trigger_mode

} // namespace regs

// The capabilities an inquiry word offers, as every feature get reports them (kCapability*).
inline constexpr ULONG CapabilityMask(ULONG inquiryWord) {
    using namespace regs;
    return (HasBit(inquiryWord, inquiry::kAutomatic) ? kCapabilityAutomatic : 0) |
           (HasBit(inquiryWord, inquiry::kManual) ? kCapabilityManual : 0) |
           (HasBit(inquiryWord, inquiry::kOnOff) ? kCapabilityOnOff : 0) |
           (HasBit(inquiryWord, inquiry::kOnePush) ? kCapabilityOnePush : 0);
}
