#include "sim/camera.h"

#include <cstring>

#include "platform/common/bus_order.h"
#include "sim/config_rom.h"

namespace sim {
namespace {

bool Within(uint32_t address, size_t length, uint32_t start, size_t bytes) {
    return address >= start && uint64_t(address) + length <= uint64_t(start) + bytes;
}

// The maker's block points at the memory block with a quadlet offset and a quadlet count.
constexpr uint32_t kMemoryBlockOffsetRegister = 0x54C;
constexpr uint32_t kMemoryBlockLengthRegister = 0x550;

} // namespace

Camera::Camera(CameraProfile profile)
    : profile_(std::move(profile)), rom_(BuildConfigRom(profile_)),
      commandRegisters_(kRegisterWindowBytes / 4) {
    for (const auto& [offset, value] : profile_.commandRegisters)
        commandRegisters_[offset / 4] = value;
    if (profile_.hasMakerBlock) {
        makerRegisters_.assign(kRegisterWindowBytes / 4, 0);
        if (profile_.memoryBlock) {
            memory_.assign(profile_.memoryBlock->length, 0);
            makerRegisters_[kMemoryBlockOffsetRegister / 4] =
                (profile_.memoryBlock->address & 0x0FFFFFFF) >> 2;
            makerRegisters_[kMemoryBlockLengthRegister / 4] = profile_.memoryBlock->length / 4;
        }
        for (const auto& [offset, value] : profile_.makerRegisters)
            makerRegisters_[offset / 4] = value;
    }
}

// Register windows take whole quadlets only; the memory block takes any bytes inside it.
Camera::Region Camera::Find(uint32_t address, size_t length) const {
    if (profile_.memoryBlock && Within(address, length, profile_.memoryBlock->address, memory_.size()))
        return Region::Memory;
    if (address % 4 != 0 || length % 4 != 0)
        return Region::None;
    if (Within(address, length, kConfigRomAddress, rom_.size() * 4))
        return Region::Rom;
    if (Within(address, length, profile_.commandRegsBase, kRegisterWindowBytes))
        return Region::Command;
    if (!makerRegisters_.empty() && Within(address, length, kMakerBlockAddress, kRegisterWindowBytes))
        return Region::Maker;
    return Region::None;
}

uint32_t Camera::RegisterValue(uint32_t address) const {
    if (Within(address, 4, kConfigRomAddress, rom_.size() * 4))
        return rom_[(address - kConfigRomAddress) / 4];
    if (Within(address, 4, profile_.commandRegsBase, kRegisterWindowBytes))
        return commandRegisters_[(address - profile_.commandRegsBase) / 4];
    if (!makerRegisters_.empty() && Within(address, 4, kMakerBlockAddress, kRegisterWindowBytes))
        return makerRegisters_[(address - kMakerBlockAddress) / 4];
    return 0;
}

uint32_t& Camera::Register(uint32_t address) {
    if (Within(address, 4, profile_.commandRegsBase, kRegisterWindowBytes))
        return commandRegisters_[(address - profile_.commandRegsBase) / 4];
    return makerRegisters_[(address - kMakerBlockAddress) / 4];
}

NTSTATUS Camera::ReadAsync(uint32_t address, uint8_t* data, size_t length) {
    std::lock_guard guard(lock_);
    switch (Find(address, length)) {
    case Region::None:
        return STATUS_INVALID_ADDRESS;
    case Region::Memory:
        std::memcpy(data, memory_.data() + (address - profile_.memoryBlock->address), length);
        return STATUS_SUCCESS;
    default:
        for (size_t i = 0; i < length; i += 4)
            StoreBusQuadlet(data + i, RegisterValue(uint32_t(address + i)));
        return STATUS_SUCCESS;
    }
}

NTSTATUS Camera::WriteAsync(uint32_t address, const uint8_t* data, size_t length) {
    std::lock_guard guard(lock_);
    switch (Find(address, length)) {
    case Region::None:
    case Region::Rom:
        return STATUS_INVALID_ADDRESS;
    case Region::Memory: {
        uint8_t* target = memory_.data() + (address - profile_.memoryBlock->address);
        std::memcpy(target, data, length);
        if (fault_ == MemoryFault::StoreWrongly && length > 0)
            target[0] ^= 0x01;
        ++memoryWrites_;
        return STATUS_SUCCESS;
    }
    default:
        for (size_t i = 0; i < length; i += 4)
            Register(uint32_t(address + i)) = LoadBusQuadlet(data + i);
        return STATUS_SUCCESS;
    }
}

uint32_t Camera::PeekRegister(uint32_t address) const {
    std::lock_guard guard(lock_);
    return RegisterValue(address);
}

void Camera::PokeRegister(uint32_t address, uint32_t value) {
    std::lock_guard guard(lock_);
    Region region = Find(address, 4);
    if (region == Region::Command || region == Region::Maker)
        Register(address) = value;
}

std::vector<uint8_t> Camera::PeekMemory(uint32_t address, size_t length) const {
    std::lock_guard guard(lock_);
    if (!profile_.memoryBlock || !Within(address, length, profile_.memoryBlock->address, memory_.size()))
        return {};
    auto first = memory_.begin() + (address - profile_.memoryBlock->address);
    return {first, first + std::ptrdiff_t(length)};
}

void Camera::SetMemoryFault(MemoryFault fault) {
    std::lock_guard guard(lock_);
    fault_ = fault;
}

void Camera::ReplaceConfigRom(std::vector<uint32_t> quadlets) {
    std::lock_guard guard(lock_);
    rom_ = std::move(quadlets);
}

} // namespace sim
