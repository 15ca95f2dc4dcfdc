/*
 * Writes the camera's video-mode, ISO and Format_7 geometry registers, latches them, and turns a
 * Format_7 mode's frame-interval register into a 100 ns interval. Each public operation opens a
 * Format7Guard, so composite sequences such as ProgramFormat7Geometry hold the mutex across every
 * call they make. Format_7 registers are addressed as offsets from the mode's CsrAddress, while
 * the common registers go through CommandRegister. WriteImagePosition also stores the position it
 * chose in CurrentLeft and CurrentTop.
 */
#include "driver_src/stream/format7_registers.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "driver_src/device/float_conversion.h"
#include "driver_src/device/register_access.h"
#include "driver_src/device/register_map.h"

namespace {

constexpr ULONG kValueSettingLatch = 0xC0000000; // Presence_Inq and Setting_1
constexpr ULONG kSetting1 = 1u << 30;
constexpr ULONG kErrorFlag1 = 1u << 23;
constexpr LONGLONG kCycleInterval = 1250; // one isochronous cycle, 125 us
// Intervals are counted in 100 ns units, so one second is 10,000,000 of them.
constexpr float kUnitsPerSecond = 10000000.0f;

ULONG Format7Register(const ModeEntry& mode, ULONG offset) {
    return mode.CsrAddress + offset;
}

// Where one edge of the image starts: centred, or the requested offset as far as the sensor lets
// it. An image wider than the sensor starts at 0.
ULONG ImageOffset(ULONG sensor, ULONGLONG span, bool centre, ULONG requested) {
    // span is 64-bit because the caller multiplies by the binning factor. With a sensor of 1280
    // and a span of 640, centring gives 320, and a requested offset of 700 is clamped to 640.
    if (span >= sensor)
        return 0;
    const ULONG room = sensor - ULONG(span);
    return centre ? room / 2 : std::min(room, requested);
}

} // namespace

ULONG IsoChannelSpeedWord(LONG channel, ULONG speed) {
    const ULONG bits = ULONG(channel);
    switch (speed) {
    case SPEED_FLAGS_100:
        // Channel 5 at S400 gives 0x52000000, and channel 5 at S800 gives 0x8503.
        return (bits & 0xF) << 28;
    case SPEED_FLAGS_200:
        return (bits & 0xF) << 28 | 1u << 24;
    case SPEED_FLAGS_400:
        return (bits & 0xF) << 28 | 2u << 24;
    case SPEED_FLAGS_800:
        return 0x8000 | (bits & 0x3F) << 8 | 3; // 1394b operation mode, 6-bit channel, speed code 3
    default:
        return 0;
    }
}

NTSTATUS WriteIsoChannelSpeed(DeviceExtension* device, LONG channel, ULONG speed) {
    Format7Guard guard(device);
    return WriteRegister(device, CommandRegister(device, regs::ISO_CHANNEL_SPEED), IsoChannelSpeedWord(channel, speed));
}

NTSTATUS WriteVideoModeRegisters(DeviceExtension* device, ULONG format, ULONG mode, ULONG rateCode) {
    Format7Guard guard(device);
    // Each value sits in the top three bits, so format 7 is written as 0xE0000000 and mode 2 as
    // 0x40000000.
    NTSTATUS status = WriteRegister(device, CommandRegister(device, regs::CUR_V_FORMAT), format << 29);
    if (NT_SUCCESS(status))
        status = WriteRegister(device, CommandRegister(device, regs::CUR_V_MODE), mode << 29);
    // ProgramFormat7Geometry passes rate code 0, which this check never writes.
    if (NT_SUCCESS(status) && format != 7)
        status = WriteRegister(device, CommandRegister(device, regs::CUR_V_FRM_RATE), rateCode << 29);
    return status;
}

ULONG BinningFactorOfMode(const DeviceExtension* device, const ModeEntry& mode) {
    if (!device->BinningCapable || !(device->ModelFlags & kFamilyBinning))
        return 1;
    return mode.Mode == 1 ? 2 : mode.Mode == 2 ? 4 : 1;
}

NTSTATUS WriteImagePosition(DeviceExtension* device, const ModeEntry& mode, ULONG width, ULONG height) {
    Format7Guard guard(device);
    // factor is 64-bit, so width * factor is computed without 32-bit wrap before ImageOffset
    // compares it with the sensor size.
    const ULONGLONG factor = BinningFactorOfMode(device, mode);
    const bool centre = device->CentreImage != FALSE;
    const ULONG left = ImageOffset(device->Format7MaxWidth, width * factor, centre, device->RequestedLeft);
    const ULONG top = ImageOffset(device->Format7MaxHeight, height * factor, centre, device->RequestedTop);
    device->CurrentLeft = left;
    device->CurrentTop = top;
    // Left goes in the upper 16 bits and top in the lower 16 bits.
    return WriteRegister(device, Format7Register(mode, regs::format7::IMAGE_POSITION), left << 16 | (top & 0xFFFF));
}

NTSTATUS ProgramFormat7Geometry(DeviceExtension* device, const ModeEntry& mode, ULONG width, ULONG height) {
    Format7Guard guard(device);
    // Each step runs only if every earlier one succeeded, so a failing write leaves the later
    // registers as they were.
    NTSTATUS status = WriteIsoChannelSpeed(device, device->Isoch.Channel, device->IsoSpeed);
    if (NT_SUCCESS(status))
        status = WriteVideoModeRegisters(device, 7, mode.Mode, 0);
    if (NT_SUCCESS(status))
        status = WriteRegister(device, Format7Register(mode, regs::format7::COLOR_CODING_ID), mode.ColorCodingId << 24);
    if (NT_SUCCESS(status))
        status = WriteRegister(device, Format7Register(mode, regs::format7::IMAGE_SIZE),
                               width << 16 | (height & 0xFFFF));
    if (NT_SUCCESS(status))
        status = WriteImagePosition(device, mode, width, height);
    return status;
}

NTSTATUS LatchFormat7Settings(DeviceExtension* device, const ModeEntry& mode, bool* errorFlag1) {
    Format7Guard guard(device);
    const ULONG address = Format7Register(mode, regs::format7::VALUE_SETTING);
    // Writing both top bits starts the latch; the loop below polls the same register until the
    // camera clears Setting_1.
    NTSTATUS status = WriteRegister(device, address, kValueSettingLatch);
    if (!NT_SUCCESS(status))
        return status;
    // The camera clears Setting_1 once it has taken the settings; a camera that never does must
    // not hold the request forever.
    for (ULONG reads = 0; reads < kValueSettingReads; ++reads) {
        ULONG value = 0;
        status = ReadRegister(device, address, &value);
        if (!NT_SUCCESS(status))
            return status;
        if (!(value & kSetting1)) {
            *errorFlag1 = (value & kErrorFlag1) != 0;
            return STATUS_SUCCESS;
        }
    }
    return STATUS_IO_TIMEOUT;
}

bool IntervalFromFrameIntervalRegister(ULONG bits, bool holdsRate, LONGLONG* interval) {
    if (bits == 0)
        return false;
    // The register holds an IEEE single-precision float, reinterpreted bit for bit. Read as a
    // rate, 30.0 gives 10,000,000 / 30, truncated to 333333; read as seconds, 0.04 gives 400000.
    const float value = std::bit_cast<float>(bits);
    const float result = holdsRate ? kUnitsPerSecond / value : value * kUnitsPerSecond;
    // Only a finite, positive interval that fits is an answer; a negative rate, an infinity or a
    // NaN is not.
    if (!std::isfinite(result) || result < 1.0f || result >= 2147483648.0f)
        return false;
    *interval = SaturateToInteger(result, 1, 0x7FFFFFFF);
    return true;
}

LONGLONG Format7FrameInterval(DeviceExtension* device, const ModeEntry& mode, ULONG totalBytes,
                              ULONG bytesPerPacket) {
    Format7Guard guard(device);
    ULONG bits = 0;
    LONGLONG interval = 0;
    if (NT_SUCCESS(ReadRegister(device, Format7Register(mode, regs::format7::FRAME_INTERVAL_INQ), &bits)) &&
        IntervalFromFrameIntervalRegister(bits, device->ModelFlags & kFlagEarlyFrameRateRegister, &interval))
        return interval;
    // Ceiling division: 614400 bytes at 4096 bytes per packet is 150 packets, and 150 * 1250 gives
    // 187500 units. bytesPerPacket must be nonzero; the timing code only passes multiples of a
    // nonzero unit.
    const ULONGLONG packets = (ULONGLONG(totalBytes) + bytesPerPacket - 1) / bytesPerPacket;
    return LONGLONG(packets) * kCycleInterval;
}
