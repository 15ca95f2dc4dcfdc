// A simulated IIDC camera node: its configuration ROM and its register space (IIDC command
// registers, the maker's register block, the camera memory block), answering asynchronous
// transactions from the bus in bus byte order.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/bus1394/bus_target.h"
#include "sim/camera_profile.h"

namespace sim {

inline constexpr uint32_t kMakerBlockAddress = 0xF1F00000;
inline constexpr uint32_t kRegisterWindowBytes = 0x1000;

// Named misbehaviours of the camera memory block, switchable by tests.
enum class MemoryFault {
    None,
    StoreWrongly, // every write stores its first byte with the lowest bit flipped
};

class Camera final : public bus1394::BusTarget {
public:
    explicit Camera(CameraProfile profile);

    const CameraProfile& Profile() const { return profile_; }

    // Bus side.
    NTSTATUS ReadAsync(uint32_t address, uint8_t* data, size_t length) override;
    NTSTATUS WriteAsync(uint32_t address, const uint8_t* data, size_t length) override;
    ULONG SpeedFlags() const override { return profile_.speedFlags; }

    // Test side: inspection and fault injection, around the bus.
    uint32_t PeekRegister(uint32_t address) const;
    void PokeRegister(uint32_t address, uint32_t value);
    std::vector<uint8_t> PeekMemory(uint32_t address, size_t length) const;
    void SetMemoryFault(MemoryFault fault);
    void ReplaceConfigRom(std::vector<uint32_t> quadlets);
    size_t MemoryWrites() const { return memoryWrites_; }

private:
    enum class Region { None, Rom, Command, Maker, Memory };
    Region Find(uint32_t address, size_t length) const;
    uint32_t& Register(uint32_t address);
    uint32_t RegisterValue(uint32_t address) const; // lock_ held

    CameraProfile profile_;

    mutable std::mutex lock_; // guards rom_, registers_, memory_, fault_
    std::vector<uint32_t> rom_;
    std::vector<uint32_t> commandRegisters_; // kRegisterWindowBytes / 4 quadlets from the base
    std::vector<uint32_t> makerRegisters_;   // empty without a maker block
    std::vector<uint8_t> memory_;            // bytes in bus order
    MemoryFault fault_ = MemoryFault::None;
    std::atomic<size_t> memoryWrites_{0};
};

} // namespace sim
