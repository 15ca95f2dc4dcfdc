// The camera's address space as a table of register blocks. Each block answers for one concern
// (control, a feature, a Format_7 mode, the maker's white balance, the camera memory ...) and owns
// one or more address ranges; a lookup finds the block of an address. Inside the camera's register
// windows, addresses no block owns are plain storage: writes are kept and reads give 0 until
// written, as on a real camera. Everything else answers STATUS_INVALID_ADDRESS. Not thread-safe:
// the camera calls it under its own lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/nt_types.h"
#include "sim/camera_profile.h"

namespace sim {

// What a block may ask of its camera while it handles an access. Called under the camera's lock,
// from inside the block's handler.
class CameraActions {
public:
    virtual ~CameraActions() = default;
    // Restores every block's power-up state (INITIALIZE).
    virtual void Initialize() = 0;
    // One trigger: a frame starts if the camera waits for one.
    virtual void Trigger() = 0;
    // ISO_EN, power or the trigger mode changed: the transmitter starts, stops or waits anew.
    virtual void TransmissionChanged() = 0;
};

// Actions that do nothing: power-up values are written with these, since a power-up starts nothing.
class InertActions final : public CameraActions {
public:
    void Initialize() override {}
    void Trigger() override {}
    void TransmissionChanged() override {}
};

// The instant of an access and the camera it reaches.
struct AccessContext {
    LONGLONG now; // camera time, 100 ns units
    CameraActions& camera;
};

// An address range a block answers for. Register ranges take whole aligned quadlets; byte ranges
// (memory) take any bytes inside them.
struct AddressRange {
    uint32_t base = 0;
    uint64_t bytes = 0;
    bool byteAccess = false;
    uint64_t End() const { return uint64_t(base) + bytes; }
};

// A register a block defines, by its IIDC name, for profiles, fault injection and listings.
struct NamedRegister {
    std::string name;
    uint32_t address = 0;
    bool writable = false; // a write changes the camera; writes to the others are ignored
};

class RegisterBlock {
public:
    virtual ~RegisterBlock() = default;

    // "the Format_7 mode 0 registers" and the like, for messages.
    virtual std::string Describe() const = 0;
    virtual std::vector<AddressRange> Ranges() const = 0;
    virtual std::vector<NamedRegister> Registers() const = 0;

    // One quadlet of a register range.
    virtual NTSTATUS Read(uint32_t address, uint32_t& value, const AccessContext& access) = 0;
    virtual NTSTATUS Write(uint32_t address, uint32_t value, const AccessContext& access) = 0;
    // Bytes inside a byte range.
    virtual NTSTATUS ReadBytes(uint32_t address, uint8_t* data, size_t length);
    virtual NTSTATUS WriteBytes(uint32_t address, const uint8_t* data, size_t length);

    // Back to the state the camera powers up in (INITIALIZE restores it too).
    virtual void PowerUp() {}
    // Runs what happens on camera time up to `now` (self-clearing bits, automatic modes);
    // `framePeriod` is the current mode's frame interval.
    virtual void Settle(LONGLONG now, LONGLONG framePeriod) {
        (void)now;
        (void)framePeriod;
    }
};

// A register access that fails with a status instead of reaching the camera.
struct RegisterFault {
    uint32_t address = 0;
    RegisterAccess access = RegisterAccess::Read;
    NTSTATUS status = 0;
};

// One register of the listing: its power-up (or current) value, or the status its read fails with.
struct RegisterReading {
    std::string name;
    uint32_t address = 0;
    NTSTATUS status = 0;
    uint32_t value = 0;
};

class RegisterSpace {
public:
    // A window of plain storage; register blocks may lie inside it. Returns what it would overlap
    // ("the camera memory at 0x...", nothing added then), or an empty string.
    std::string AddWindow(uint32_t base, uint32_t bytes);
    // Adds a block. Returns what one of its ranges would overlap (nothing added then), or an empty
    // string.
    std::string AddBlock(std::unique_ptr<RegisterBlock> block);

    // Accesses in bus byte order, as the bus makes them.
    NTSTATUS Read(uint32_t address, uint8_t* data, size_t length, const AccessContext& access);
    NTSTATUS Write(uint32_t address, const uint8_t* data, size_t length, const AccessContext& access);
    // One register quadlet as a read would give it, injected faults aside.
    NTSTATUS Peek(uint32_t address, uint32_t& value, const AccessContext& access);

    // The block owning the quadlet at `address`, or null (storage or nothing).
    RegisterBlock* BlockAt(uint32_t address) const;
    bool InWindow(uint32_t address) const;
    // Every named register, and storage given a power-up value, in address order.
    std::vector<NamedRegister> Registers() const;
    std::optional<NamedRegister> FindRegister(const std::string& name) const;

    // Overrides: a read-only register reads `value` from now on; a writable register or storage
    // takes `value` at every power-up (written through its block, after the block's own power-up).
    void OverrideRead(uint32_t address, uint32_t value);
    void SetPowerUpValue(uint32_t address, uint32_t value);
    // Sets a quadlet as the camera itself would: a read override for read-only registers, a write
    // for the others.
    void Poke(uint32_t address, uint32_t value, const AccessContext& access);

    void AddFault(const RegisterFault& fault, bool fromProfile);
    void ClearInjectedFaults();

    // Restores every block and the storage; `access` carries the instant, with actions that the
    // power-up writes must not start.
    void PowerUp(const AccessContext& access);
    void Settle(LONGLONG now, LONGLONG framePeriod);

private:
    struct Entry {
        uint64_t end;
        RegisterBlock* block;
        bool byteAccess;
    };
    struct Fault {
        RegisterFault fault;
        bool fromProfile;
    };

    const Entry* Find(uint32_t address) const; // the range holding `address`, or null
    std::optional<NTSTATUS> FaultOf(uint32_t address, uint64_t length, RegisterAccess access) const;
    NTSTATUS CheckQuadlets(uint32_t address, size_t length) const;
    NTSTATUS ReadQuadlet(uint32_t address, uint32_t& value, const AccessContext& access);
    NTSTATUS WriteQuadlet(uint32_t address, uint32_t value, const AccessContext& access);

    std::vector<std::unique_ptr<RegisterBlock>> blocks_;
    std::map<uint32_t, Entry> ranges_; // by base address
    std::vector<AddressRange> windows_;
    std::map<uint32_t, uint32_t> storage_;       // written storage quadlets
    std::map<uint32_t, uint32_t> powerUpValues_; // writable registers and storage
    std::map<uint32_t, uint32_t> readOverrides_; // read-only registers
    std::vector<Fault> faults_;
};

} // namespace sim
