/*
 * Models a window of camera memory together with two maker's registers that give its quadlet
 * offset and its length in quadlets. The constructor sizes the window to the profile's length and
 * zero-fills it. Quadlet reads serve only the two registers, and quadlet writes are ignored. Byte
 * reads and writes go straight into the window. Tests inspect the window with Peek, inject a fault
 * with SetFault, and count writes.
 */
#include "sim/blocks/camera_memory_block.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sim/camera_layout.h"
#include "sim/iidc_registers.h"

namespace sim {
namespace {

constexpr uint32_t kOffsetRegister = layout::kMakerBlock + 0x54C; // quadlet offset of the memory
constexpr uint32_t kLengthRegister = layout::kMakerBlock + 0x550; // its length in quadlets

} // namespace

CameraMemoryBlock::CameraMemoryBlock(const MemoryBlockProfile& profile)
    : address_(profile.address), bytes_(profile.length, 0) {
    // Content longer than the window is cut off; shorter content leaves the rest zero.
    std::copy_n(profile.content.begin(), std::min(profile.content.size(), bytes_.size()), bytes_.begin());
}

std::string CameraMemoryBlock::Describe() const {
    char text[64];
    std::snprintf(text, sizeof(text), "the camera memory at 0x%08X", address_);
    return text;
}

std::vector<AddressRange> CameraMemoryBlock::Ranges() const {
    return {{kOffsetRegister, 8}, {address_, bytes_.size(), true}};
}

std::vector<NamedRegister> CameraMemoryBlock::Registers() const {
    return {{"MemoryBlockOffset", kOffsetRegister, false}, {"MemoryBlockLength", kLengthRegister, false}};
}

NTSTATUS CameraMemoryBlock::Read(uint32_t address, uint32_t& value, const AccessContext&) {
    // Every address but the offset register reads the length: a 256-byte window reads 64.
    value = address == kOffsetRegister ? iidc::QuadletOffset(address_) : uint32_t(bytes_.size() / 4);
    return STATUS_SUCCESS;
}

NTSTATUS CameraMemoryBlock::ReadBytes(uint32_t address, uint8_t* data, size_t length) {
    // No bounds check here: the caller must keep address..address+length inside the window.
    std::memcpy(data, bytes_.data() + (address - address_), length);
    return STATUS_SUCCESS;
}

NTSTATUS CameraMemoryBlock::WriteBytes(uint32_t address, const uint8_t* data, size_t length) {
    uint8_t* target = bytes_.data() + (address - address_);
    std::memcpy(target, data, length);
    // The flip is applied after the copy, so only the stored byte differs from what was sent;
    // zero-length writes are spared.
    if (fault_ == MemoryFault::StoreWrongly && length > 0)
        target[0] ^= 0x01;
    ++writes_;
    return STATUS_SUCCESS;
}

std::vector<uint8_t> CameraMemoryBlock::Peek(uint32_t address, size_t length) const {
    // The arithmetic is 64-bit so that address + length cannot wrap past the top of the 32-bit
    // space and pass the check.
    if (address < address_ || uint64_t(address) + length > uint64_t(address_) + bytes_.size())
        return {};
    auto first = bytes_.begin() + (address - address_);
    return {first, first + std::ptrdiff_t(length)};
}

} // namespace sim
