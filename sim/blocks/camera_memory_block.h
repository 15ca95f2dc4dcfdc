// The maker's camera memory: a window of bytes (a defect list and the like) reachable with reads
// and writes of any length inside it, and the two maker's registers that point at it. The memory is
// non-volatile: INITIALIZE leaves it alone.
#pragma once

#include <vector>

#include "sim/register_space.h"

namespace sim {

// Named misbehaviours of the camera memory, switchable by tests.
enum class MemoryFault {
    None,
    StoreWrongly, // every write stores its first byte with the lowest bit flipped
};

class CameraMemoryBlock final : public RegisterBlock {
public:
    explicit CameraMemoryBlock(const MemoryBlockProfile& profile);

    // Test side.
    std::vector<uint8_t> Peek(uint32_t address, size_t length) const; // empty outside the window
    void SetFault(MemoryFault fault) { fault_ = fault; }
    size_t Writes() const { return writes_; }

    std::string Describe() const override;
    std::vector<AddressRange> Ranges() const override;
    std::vector<NamedRegister> Registers() const override;
    NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) override;
    NTSTATUS Write(uint32_t, uint32_t, const AccessContext&) override { return STATUS_SUCCESS; }
    NTSTATUS ReadBytes(uint32_t address, uint8_t* data, size_t length) override;
    NTSTATUS WriteBytes(uint32_t address, const uint8_t* data, size_t length) override;

private:
    uint32_t address_;           // bus address of the first byte
    std::vector<uint8_t> bytes_; // in bus order
    MemoryFault fault_ = MemoryFault::None;
    size_t writes_ = 0; // writes that reached the memory
};

} // namespace sim
