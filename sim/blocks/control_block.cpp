/*
 * Models the IIDC control registers at fixed offsets from the settings' command base. PowerUp
 * loads the video codes from the settings, sets channel 0 at S400 in the legacy layout, turns
 * power on and isochronous transmission off, and ends any INITIALIZE busy time. Writes to
 * INITIALIZE reset the whole camera through the access context and then start the busy time.
 * Writes to CAMERA_POWER and ISO_EN tell the camera that transmission changed. The accessors
 * decode the stored words for the transmitter.
 */
#include "sim/blocks/control_block.h"

#include <algorithm>

#include "sim/iidc_registers.h"

namespace sim {
namespace {

using namespace iidc;

// ISO_CHANNEL/ISO_SPEED fields of both layouts.
constexpr unsigned kLegacyChannelHi = 31, kLegacyChannelLo = 28, kLegacySpeedHi = 25, kLegacySpeedLo = 24;
// Field positions used when the 1394b bit is set.
constexpr unsigned kChannelHi = 13, kChannelLo = 8, kSpeedHi = 2, kSpeedLo = 0;
constexpr uint32_t kSpeedCodeS400 = 2;
constexpr uint32_t kSpeedCodeS800 = 3;

// Only the code bits 31..29 of a CUR_V_* write are kept.
constexpr uint32_t kVideoCodeMask = 0xE0000000;

struct ControlRegister {
    uint32_t offset;
    const char* name;
    bool writable;
};
// One table drives both Ranges and Registers; Read's default branch answers as ISO_EN, so only
// offsets from this table may be read.
constexpr ControlRegister kRegisters[] = {
    {INITIALIZE, "INITIALIZE", true},         {BASIC_FUNC_INQ, "BASIC_FUNC_INQ", false},
    {CUR_V_FRM_RATE, "CUR_V_FRM_RATE", true}, {CUR_V_MODE, "CUR_V_MODE", true},
    {CUR_V_FORMAT, "CUR_V_FORMAT", true},     {ISO_CHANNEL_SPEED, "ISO_CHANNEL_SPEED", true},
    {CAMERA_POWER, "CAMERA_POWER", true},     {ISO_EN, "ISO_EN", true},
};

uint32_t SwitchWord(bool on) {
    return on ? Bit(kSwitchBit) : 0;
}

} // namespace

ControlBlock::ControlBlock(const ControlSettings& settings) : settings_(settings) {
    PowerUp();
}

void ControlBlock::PowerUp() {
    initializeEnd_.reset();
    curFormat_ = VideoCodeWord(settings_.powerUpVideo.format);
    curMode_ = VideoCodeWord(settings_.powerUpVideo.mode);
    curRate_ = VideoCodeWord(settings_.powerUpVideo.rate);
    // Speed code 2 in bits 25..24 gives the word 0x02000000, with channel bits 31..28 left at 0.
    isoChannelSpeed_ = PutField(kSpeedCodeS400, kLegacySpeedHi, kLegacySpeedLo); // channel 0, S400
    powerOn_ = true;
    isoEnabled_ = false;
}

VideoCodes ControlBlock::Video() const {
    return {VideoCode(curFormat_), VideoCode(curMode_), VideoCode(curRate_)};
}

uint32_t ControlBlock::IsoChannel() const {
    // The 1394b bit of the stored word decides which field layout is decoded.
    return HasBit(isoChannelSpeed_, kIso1394bBit)
               ? Field(isoChannelSpeed_, kChannelHi, kChannelLo)
               : Field(isoChannelSpeed_, kLegacyChannelHi, kLegacyChannelLo);
}

ULONG ControlBlock::IsoSpeedFlags() const {
    const uint32_t code = HasBit(isoChannelSpeed_, kIso1394bBit)
                              ? Field(isoChannelSpeed_, kSpeedHi, kSpeedLo)
                              : Field(isoChannelSpeed_, kLegacySpeedHi, kLegacySpeedLo);
    // The flag is 1 shifted by the code: code 2 gives 4, and codes 3 to 7 all give 8.
    return ULONG(1) << std::min(code, kSpeedCodeS800); // faster codes than S800 run at S800
}

std::vector<AddressRange> ControlBlock::Ranges() const {
    std::vector<AddressRange> ranges;
    for (const ControlRegister& r : kRegisters)
        ranges.push_back({settings_.commandBase + r.offset, 4});
    return ranges;
}

std::vector<NamedRegister> ControlBlock::Registers() const {
    std::vector<NamedRegister> registers;
    for (const ControlRegister& r : kRegisters)
        registers.push_back({r.name, settings_.commandBase + r.offset, r.writable});
    return registers;
}

NTSTATUS ControlBlock::Read(uint32_t address, uint32_t& value, const AccessContext& access) {
    switch (address - settings_.commandBase) {
    case INITIALIZE:
        // Reads 0 until a reset has happened; after one, reads set while holdInitialize is on or
        // while now is still before the end time.
        value = SwitchWord(initializeEnd_ && (settings_.holdInitialize || access.now < *initializeEnd_));
        break;
    case BASIC_FUNC_INQ:
        value = settings_.basicFunctions;
        break;
    case CUR_V_FRM_RATE:
        value = curRate_;
        break;
    case CUR_V_MODE:
        value = curMode_;
        break;
    case CUR_V_FORMAT:
        value = curFormat_;
        break;
    case ISO_CHANNEL_SPEED:
        value = isoChannelSpeed_;
        break;
    case CAMERA_POWER:
        value = SwitchWord(powerOn_);
        break;
    default: // ISO_EN
        value = SwitchWord(isoEnabled_);
        break;
    }
    return STATUS_SUCCESS;
}

NTSTATUS ControlBlock::Write(uint32_t address, uint32_t value, const AccessContext& access) {
    // Decoded once for every register, though only INITIALIZE, CAMERA_POWER and ISO_EN use it.
    const bool on = HasBit(value, kSwitchBit);
    switch (address - settings_.commandBase) {
    case INITIALIZE:
        // A write with the switch bit clear leaves INITIALIZE as it is.
        if (on) {
            // The reset restores this block too, so the busy time starts after it.
            access.camera.Initialize();
            // With a duration of 5,000,000 (half a second in 100 ns units), INITIALIZE reads set
            // until now passes the write time plus that.
            initializeEnd_ = access.now + settings_.initializeDuration;
        }
        break;
    case CUR_V_FRM_RATE:
        curRate_ = value & kVideoCodeMask;
        break;
    case CUR_V_MODE:
        curMode_ = value & kVideoCodeMask;
        break;
    case CUR_V_FORMAT:
        curFormat_ = value & kVideoCodeMask;
        break;
    case ISO_CHANNEL_SPEED:
        // Stored whole, in whichever layout was written; IsoChannel and IsoSpeedFlags decode it on
        // demand.
        isoChannelSpeed_ = value;
        break;
    case CAMERA_POWER:
        powerOn_ = on;
        // The camera is told after the new state is stored, so it sees the updated flag.
        access.camera.TransmissionChanged();
        break;
    case ISO_EN:
        isoEnabled_ = on;
        access.camera.TransmissionChanged();
        break;
    default: // BASIC_FUNC_INQ is read-only
        break;
    }
    return STATUS_SUCCESS;
}

} // namespace sim
