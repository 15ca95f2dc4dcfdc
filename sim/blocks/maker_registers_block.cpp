/*
 * Keeps a list of owned registers built from the profile. The firmware version and capability word
 * are always present; the two control registers, the software trigger and the packed auto-function
 * register are present only when the profile gives them. Read and Write look up the entry by its
 * address in the maker's block. PowerUp restores every entry's power-up value, and the constructor
 * calls it so values start there.
 */
#include "sim/blocks/maker_registers_block.h"

#include "sim/camera_layout.h"

namespace sim {
namespace {

constexpr uint32_t kFirmwareVersion = 0x014;
constexpr uint32_t kControl038 = 0x038;
constexpr uint32_t kControl03C = 0x03C;
constexpr uint32_t kSoftwareTrigger = 0x054;
constexpr uint32_t kPackedAutoFunction = 0x13C;
constexpr uint32_t kCapabilities = 0x400;

// Writing this to the maker's software trigger fires one trigger.
constexpr uint32_t kFireTrigger = 0xFFFFFFFF;

} // namespace

MakerRegistersBlock::MakerRegistersBlock(const MakerProfile& profile, uint32_t capabilities)
    : firmwareFails_(profile.firmwareFails) {
    // Each entry's current value starts at 0 and is set from its power-up value by the PowerUp
    // call below.
    registers_.push_back({kFirmwareVersion, "FirmwareVersion", false, profile.firmwareVersion, 0});
    if (profile.control038)
        registers_.push_back({kControl038, "Control038", true, *profile.control038, 0});
    if (profile.control03C)
        registers_.push_back({kControl03C, "Control03C", true, *profile.control03C, 0});
    if (profile.softwareTrigger)
        registers_.push_back({kSoftwareTrigger, "SoftwareTrigger", true, 0, 0});
    if (profile.packedAutoFunction)
        registers_.push_back(
            {kPackedAutoFunction, "AutoFunctionPacked", true, *profile.packedAutoFunction, 0});
    registers_.push_back({kCapabilities, "CapabilityFlags", false, capabilities, 0});
    PowerUp();
}

void MakerRegistersBlock::PowerUp() {
    for (Owned& r : registers_)
        r.value = r.powerUp;
}

// A linear search over the owned entries. It returns null for unlisted addresses, so Read and
// Write depend on being given only addresses from Ranges().
MakerRegistersBlock::Owned* MakerRegistersBlock::Find(uint32_t address) {
    for (Owned& r : registers_)
        if (layout::kMakerBlock + r.offset == address)
            return &r;
    return nullptr;
}

std::vector<AddressRange> MakerRegistersBlock::Ranges() const {
    std::vector<AddressRange> ranges;
    for (const Owned& r : registers_)
        ranges.push_back({layout::kMakerBlock + r.offset, 4});
    return ranges;
}

std::vector<NamedRegister> MakerRegistersBlock::Registers() const {
    std::vector<NamedRegister> registers;
    for (const Owned& r : registers_)
        registers.push_back({r.name, layout::kMakerBlock + r.offset, r.writable});
    return registers;
}

NTSTATUS MakerRegistersBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    Owned* r = Find(address);
    // A failing firmware profile affects only this register; every other register still reads.
    if (r->offset == kFirmwareVersion && firmwareFails_)
        return STATUS_DEVICE_DATA_ERROR;
    // The software trigger always reads 0; its stored value is never changed.
    value = r->offset == kSoftwareTrigger ? 0 : r->value;
    return STATUS_SUCCESS;
}

NTSTATUS MakerRegistersBlock::Write(uint32_t address, uint32_t value, const AccessContext& access) {
    Owned* r = Find(address);
    // Only the exact all-ones word fires a trigger, through the camera in the access context. Any
    // other value is dropped and not stored.
    if (r->offset == kSoftwareTrigger) {
        if (value == kFireTrigger)
            access.camera.Trigger();
    } else if (r->writable) {
        r->value = value;
    }
    return STATUS_SUCCESS;
}

} // namespace sim
