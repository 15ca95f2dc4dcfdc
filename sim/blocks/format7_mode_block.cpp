/*
 * Models one Format_7 mode. Writes are checked against the mode profile and either change state_
 * or raise a refusal flag. Reads build their words from state_, the profile and Dynamics().
 * Dynamics() lays the profile's overrides that match the current width, height and coding over its
 * base model, so total bytes, frame interval, refused packet sizes and value-setting behaviour
 * shift as the state changes. The constructor calls PowerUp, which takes profile_.codings.front(),
 * so the profile must list at least one coding.
 */
#include "sim/blocks/format7_mode_block.h"

#include <algorithm>
#include <cmath>

#include "sim/ieee_single.h"
#include "sim/iidc_registers.h"

namespace sim {
namespace {

using namespace iidc;
using namespace iidc::format7;

constexpr double kCycleSeconds = 125e-6;
// The 125 us bus cycle in 100 ns units: 125e-6 / 100e-9 = 1250.
constexpr LONGLONG kCycleUnits = 1250; // 100 ns units per bus cycle
constexpr unsigned kCodingShift = 24;  // COLOR_CODING_ID and COLOR_FILTER_ID hold their id in 31..24

struct Format7Register {
    uint32_t offset;
    const char* name;
    bool writable;
};
// Used only by Registers() for naming and the writable flag; Read and Write decode offsets in
// their own switches.
constexpr Format7Register kRegisters[] = {
    {MAX_IMAGE_SIZE_INQ, "MAX_IMAGE_SIZE_INQ", false}, {UNIT_SIZE_INQ, "UNIT_SIZE_INQ", false},
    {IMAGE_POSITION, "IMAGE_POSITION", true},          {IMAGE_SIZE, "IMAGE_SIZE", true},
    {COLOR_CODING_ID, "COLOR_CODING_ID", true},        {COLOR_CODING_INQ, "COLOR_CODING_INQ", false},
    {TOTAL_BYTES_HI_INQ, "TOTAL_BYTES_HI_INQ", false}, {TOTAL_BYTES_LO_INQ, "TOTAL_BYTES_LO_INQ", false},
    {PACKET_PARA_INQ, "PACKET_PARA_INQ", false},       {BYTE_PER_PACKET, "BYTE_PER_PACKET", true},
    {UNIT_POSITION_INQ, "UNIT_POSITION_INQ", false},   {FRAME_INTERVAL_INQ, "FRAME_INTERVAL_INQ", false},
    {COLOR_FILTER_ID, "COLOR_FILTER_ID", false},       {VALUE_SETTING, "VALUE_SETTING", true},
};

// An override matches when every dimension it names equals the programmed state, so an override
// that names none matches every state.
bool Matches(const Format7Override& o, const Format7State& state) {
    return (!o.width || *o.width == state.width) && (!o.height || *o.height == state.height) &&
           (!o.coding || *o.coding == state.coding);
}

// `value` rounded down to a multiple of `unit`; a unit of 0 pins it at 0.
uint32_t RoundDown(uint32_t value, uint32_t unit) {
    // For example, RoundDown(1003, 8) gives 1000.
    return unit ? value / unit * unit : 0;
}

} // namespace

Format7ModeBlock::Format7ModeBlock(uint32_t commandBase, uint32_t mode, uint32_t csrAddress,
                                   Format7ModeProfile profile)
    : commandBase_(commandBase), mode_(mode), csr_(csrAddress), profile_(std::move(profile)) {
    PowerUp();
}

void Format7ModeBlock::PowerUp() {
    // Full sensor at position 0,0 with the first coding. packetBytes is filled on the next line
    // because RecommendedPacketBytes reads Dynamics(), which matches overrides against state_, so
    // the size and coding must already be in place.
    state_ = {0, 0, profile_.maxWidth, profile_.maxHeight, profile_.codings.front(), 0};
    state_.packetBytes = RecommendedPacketBytes();
    // Clears every flag, so VALUE_SETTING reads with no error or pending bit after power-up.
    sizeRefused_ = codingRefused_ = latchedError1_ = packetRefused_ = settingPending_ = false;
}

Format7Dynamics Format7ModeBlock::Dynamics() const {
    Format7Dynamics dynamics = profile_.dynamics;
    // Matching overrides apply in profile order, so a later match replaces a field set by an
    // earlier one.
    for (const Format7Override& o : profile_.overrides) {
        if (!Matches(o, state_))
            continue;
        if (o.frameInterval)
            dynamics.frameInterval = *o.frameInterval;
        if (o.errorFlag1)
            dynamics.errorFlag1 = *o.errorFlag1;
        if (o.errorFlag2)
            dynamics.errorFlag2 = *o.errorFlag2;
        if (o.totalBytes)
            dynamics.totalBytes = *o.totalBytes;
        if (o.valueSetting)
            dynamics.valueSetting = *o.valueSetting;
    }
    return dynamics;
}

uint64_t Format7ModeBlock::TotalBytes() const {
    // An override's total byte count wins; otherwise it is computed from the coding and the
    // programmed size.
    return Dynamics().totalBytes.value_or(ImageBytes(state_.coding, state_.width, state_.height));
}

uint64_t Format7ModeBlock::PacketsPerFrame() const {
    // The packet size is clamped to 1 because packetBytes can be 0 when no size is acceptable.
    // Example: 307200 bytes in 4096-byte packets gives 75 packets; 0 total bytes still gives 1.
    const uint64_t packet = std::max<uint32_t>(state_.packetBytes, 1);
    return std::max<uint64_t>((TotalBytes() + packet - 1) / packet, 1);
}

LONGLONG Format7ModeBlock::FrameInterval() const {
    const FrameIntervalModel model = Dynamics().frameInterval;
    // One packet goes out per bus cycle, so the packet count is the frame's cycle count.
    const double cycles = double(PacketsPerFrame());
    switch (model.kind) {
    case FrameIntervalModel::Zero:
        // The Zero model still paces frames at one packet per cycle, although its inquiry reads 0.
        // Example: 75 packets times 1250 gives 93750 units, 9.375 ms.
        return LONGLONG(cycles) * kCycleUnits;
    case FrameIntervalModel::Constant:
        // A constant is given either as a rate or in seconds. Example: 30 fps gives 1e7 / 30,
        // rounded to 333333 units. The result is never below 1.
        return std::max<LONGLONG>(1, std::llround(model.valueInFps ? 1e7 / model.value : model.value * 1e7));
    default: // Seconds and Fps describe the same interval, reported in different units
        // Example: 75 packets with factor 2 gives 75 * 1250 * 2 = 187500 units.
        return std::max<LONGLONG>(1, std::llround(cycles * kCycleUnits * model.factor));
    }
}

uint32_t Format7ModeBlock::FrameIntervalInquiry() const {
    const FrameIntervalModel model = Dynamics().frameInterval;
    // The same cycle count as FrameInterval, in seconds. Example: 75 packets at factor 1 gives
    // 0.009375 s, which Fps reports as about 106.67.
    const double seconds = double(PacketsPerFrame()) * kCycleSeconds * model.factor;
    switch (model.kind) {
    case FrameIntervalModel::Zero:
        return SingleBits(0.0);
    case FrameIntervalModel::Seconds:
        return SingleBits(seconds);
    case FrameIntervalModel::Fps:
        return SingleBits(1.0 / seconds);
    default:
        // Constant reports its raw value, whichever unit it is given in.
        return SingleBits(model.value);
    }
}

bool Format7ModeBlock::PacketAcceptable(uint32_t bytes, const Format7Dynamics& dynamics) const {
    // A packet size must be a nonzero multiple of the unit no larger than packetMax, and it must
    // also lie outside every inclusive range the dynamics refuse.
    if (bytes % profile_.packetUnit != 0 || bytes < profile_.packetUnit || bytes > profile_.packetMax)
        return false;
    return std::none_of(dynamics.errorFlag2.begin(), dynamics.errorFlag2.end(),
                        [&](const PacketSizeRange& r) { return bytes >= r.lo && bytes <= r.hi; });
}

// The largest packet the camera accepts for the programmed state: frames take the fewest cycles.
uint32_t Format7ModeBlock::RecommendedPacketBytes() const {
    const Format7Dynamics dynamics = Dynamics();
    // Counts down in unit steps from the largest unit multiple not above packetMax, for example
    // 1000, 992, 984 and so on for unit 8 and max 1003. It returns the first acceptable size, or 0
    // when every candidate is refused.
    for (uint32_t bytes = RoundDown(profile_.packetMax, profile_.packetUnit); bytes >= profile_.packetUnit;
         bytes -= profile_.packetUnit)
        if (PacketAcceptable(bytes, dynamics))
            return bytes;
    return 0;
}

uint32_t Format7ModeBlock::ValueSettingWord() const {
    if (Dynamics().valueSetting == ValueSetting::Absent)
        return 0;
    // Once the register is present, the presence bit is always set. ErrorFlag_1 merges a refused
    // size, a refused coding and the latched profile flag.
    return Bit(kValueSettingPresentBit) |
           (sizeRefused_ || codingRefused_ || latchedError1_ ? Bit(kErrorFlag1Bit) : 0) |
           (packetRefused_ ? Bit(kErrorFlag2Bit) : 0) | (settingPending_ ? Bit(kSetting1Bit) : 0);
}

std::string Format7ModeBlock::Describe() const {
    return "the Format_7 mode " + std::to_string(mode_) + " registers";
}

std::vector<AddressRange> Format7ModeBlock::Ranges() const {
    return {{commandBase_ + V_CSR_INQ_7(mode_), 4}, {csr_, kBlockBytes}};
}

std::vector<NamedRegister> Format7ModeBlock::Registers() const {
    const std::string prefix = "F7_" + std::to_string(mode_) + ".";
    std::vector<NamedRegister> registers{
        {"V_CSR_INQ_7_" + std::to_string(mode_), commandBase_ + V_CSR_INQ_7(mode_), false}};
    for (const Format7Register& r : kRegisters)
        registers.push_back({prefix + r.name, csr_ + r.offset, r.writable});
    return registers;
}

NTSTATUS Format7ModeBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    if (address == commandBase_ + V_CSR_INQ_7(mode_)) {
        // The pointer quadlet reports where the register block lies, as QuadletOffset computes it
        // from csr_.
        value = QuadletOffset(csr_);
        return STATUS_SUCCESS;
    }
    value = 0;
    // The subtraction is unsigned, and any offset not listed below falls to the default and reads
    // 0.
    switch (address - csr_) {
    case MAX_IMAGE_SIZE_INQ:
        value = Pair(profile_.maxWidth, profile_.maxHeight);
        break;
    case UNIT_SIZE_INQ:
        value = Pair(profile_.unitWidth, profile_.unitHeight);
        break;
    case IMAGE_POSITION:
        value = Pair(state_.left, state_.top);
        break;
    case IMAGE_SIZE:
        value = Pair(state_.width, state_.height);
        break;
    case COLOR_CODING_ID:
        value = uint32_t(state_.coding) << kCodingShift;
        break;
    case COLOR_CODING_INQ:
        for (ColorCoding coding : profile_.codings)
            value |= ListBit(uint32_t(coding));
        break;
    case TOTAL_BYTES_HI_INQ:
        value = uint32_t(TotalBytes() >> 32);
        break;
    case TOTAL_BYTES_LO_INQ:
        value = uint32_t(TotalBytes());
        break;
    case PACKET_PARA_INQ:
        value = Pair(profile_.packetUnit, profile_.packetMax);
        break;
    case BYTE_PER_PACKET:
        // The upper half is the programmed packet size and the lower half the recommended one for
        // the current state.
        value = Pair(state_.packetBytes, RecommendedPacketBytes());
        break;
    case UNIT_POSITION_INQ:
        value = Pair(profile_.positionUnitX, profile_.positionUnitY);
        break;
    case FRAME_INTERVAL_INQ:
        value = FrameIntervalInquiry();
        break;
    case COLOR_FILTER_ID:
        // A profile can make this register, or VALUE_SETTING below, fail to read instead of
        // returning a word.
        if (profile_.filterFails)
            return STATUS_DEVICE_DATA_ERROR;
        value = uint32_t(profile_.filter) << kCodingShift;
        break;
    case VALUE_SETTING:
        if (Dynamics().valueSetting == ValueSetting::Fail)
            return STATUS_DEVICE_DATA_ERROR;
        value = ValueSettingWord();
        break;
    default: // undefined offsets of the block read 0
        break;
    }
    return STATUS_SUCCESS;
}

NTSTATUS Format7ModeBlock::Write(uint32_t address, uint32_t value, const AccessContext&) {
    switch (address - csr_) {
    case IMAGE_POSITION:
        WritePosition(value);
        break;
    case IMAGE_SIZE:
        WriteSize(value);
        break;
    case COLOR_CODING_ID:
        WriteCoding(value);
        break;
    case BYTE_PER_PACKET:
        WritePacket(value);
        break;
    case VALUE_SETTING:
        // Setting_1 applies the programmed state at once and reads back cleared (a stuck camera
        // keeps it set for good).
        if (HasBit(value, kSetting1Bit) && Dynamics().valueSetting != ValueSetting::Absent) {
            latchedError1_ = Dynamics().errorFlag1;
            settingPending_ = Dynamics().valueSetting == ValueSetting::Stuck;
        }
        break;
    default: // inquiry registers and the pointer are read-only
        break;
    }
    return STATUS_SUCCESS;
}

// The window stays on the sensor: the position is clamped to what the image size leaves and
// rounded down to the position unit.
void Format7ModeBlock::WritePosition(uint32_t word) {
    // The position is clamped to the space the size leaves, then rounded down. Example: maxWidth
    // 640, width 320, unit 16, a written left of 400 gives min(400, 320) = 320. WriteSize keeps
    // width at or below maxWidth, so the subtraction cannot wrap.
    state_.left = RoundDown(std::min(Upper(word), profile_.maxWidth - state_.width), profile_.positionUnitX);
    state_.top = RoundDown(std::min(Lower(word), profile_.maxHeight - state_.height), profile_.positionUnitY);
    latchedError1_ = false;
}

void Format7ModeBlock::WriteSize(uint32_t word) {
    const uint32_t width = Upper(word), height = Lower(word);
    // A refused size leaves the state unchanged and keeps ErrorFlag_1 up until an acceptable size
    // is written. Example: unit 8 with width 644 is refused.
    sizeRefused_ = width == 0 || height == 0 || width % profile_.unitWidth != 0 ||
                   height % profile_.unitHeight != 0 || width > profile_.maxWidth ||
                   height > profile_.maxHeight;
    if (sizeRefused_)
        return;
    state_.width = width;
    state_.height = height;
    // Re-clamps the existing position to the new size. Example: left 320 becomes 0 when the width
    // grows to the full 640. WritePosition also clears the latched error.
    WritePosition(Pair(state_.left, state_.top));
}

void Format7ModeBlock::WriteCoding(uint32_t word) {
    // Only bits 31..24 carry the coding id; the rest of the word is ignored.
    const uint32_t id = word >> kCodingShift;
    codingRefused_ = std::none_of(profile_.codings.begin(), profile_.codings.end(),
                                  [&](ColorCoding c) { return uint32_t(c) == id; });
    if (codingRefused_)
        return;
    state_.coding = ColorCoding(id);
    latchedError1_ = false;
}

void Format7ModeBlock::WritePacket(uint32_t word) {
    // A refused size keeps the previous packetBytes. Later size or coding changes do not recheck
    // it.
    packetRefused_ = !PacketAcceptable(Upper(word), Dynamics());
    if (!packetRefused_)
        state_.packetBytes = Upper(word);
}

} // namespace sim
