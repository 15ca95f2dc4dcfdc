/*
 * Maps bus accesses on the camera's address space to register blocks, plain storage and
 * byte-addressed memory. AddWindow and AddBlock build the map and reject overlaps before anything
 * is stored. Find locates the range of an address through the base-sorted ranges_ map. Read and
 * Write send an access that starts in a byte range whole to that range's block. Any other access
 * has every quadlet checked, then the injected faults, before any quadlet is touched; each quadlet
 * then goes to a read override, its owning block or storage. PowerUp rebuilds storage and replays
 * the power-up values.
 */
#include "sim/register_space.h"

#include <algorithm>
#include <cstdio>

#include "platform/common/bus_order.h"

namespace sim {
namespace {

// Ranges are half-open: [0x100, 0x104) and [0x104, 0x108) do not overlap, because 0x104 < 0x104
// fails.
bool Overlaps(uint64_t base, uint64_t end, uint64_t otherBase, uint64_t otherEnd) {
    return base < otherEnd && otherBase < end;
}

std::string WindowName(const AddressRange& window) {
    char text[64];
    std::snprintf(text, sizeof(text), "the register window at 0x%08X", window.base);
    return text;
}

// A fault applies when its access flags share any bit with the access made.
bool Covers(RegisterAccess fault, RegisterAccess access) {
    return (uint8_t(fault) & uint8_t(access)) != 0;
}

} // namespace

// Default for blocks that own no byte range: every byte access is refused.
NTSTATUS RegisterBlock::ReadBytes(uint32_t, uint8_t*, size_t) {
    return STATUS_INVALID_ADDRESS;
}

NTSTATUS RegisterBlock::WriteBytes(uint32_t, const uint8_t*, size_t) {
    return STATUS_INVALID_ADDRESS;
}

// Windows may not overlap each other or memory (byte ranges), but register ranges may lie inside
// them. The first conflict found is named, and nothing is added.
std::string RegisterSpace::AddWindow(uint32_t base, uint32_t bytes) {
    const AddressRange added{base, bytes, false};
    for (const AddressRange& window : windows_)
        if (Overlaps(added.base, added.End(), window.base, window.End()))
            return WindowName(window);
    for (const auto& [start, entry] : ranges_)
        if (entry.byteAccess && Overlaps(added.base, added.End(), start, entry.end))
            return entry.block->Describe();
    windows_.push_back(added);
    return {};
}

// Each range is checked against every range already added, of any kind, and byte ranges also
// against windows. Ranges are entered only after all of them pass, so a rejected block leaves the
// space unchanged.
std::string RegisterSpace::AddBlock(std::unique_ptr<RegisterBlock> block) {
    const std::vector<AddressRange> ranges = block->Ranges();
    for (const AddressRange& range : ranges) {
        for (const auto& [base, entry] : ranges_)
            if (Overlaps(range.base, range.End(), base, entry.end))
                return entry.block->Describe();
        // Memory takes bytes, so it may not share addresses with registers or storage.
        for (const AddressRange& window : windows_)
            if (range.byteAccess && Overlaps(range.base, range.End(), window.base, window.End()))
                return WindowName(window);
    }
    // ranges_ keeps a raw pointer while ownership moves into blocks_; moving the unique_ptr does
    // not move the block, so the pointer stays valid.
    for (const AddressRange& range : ranges)
        ranges_[range.base] = {range.End(), block.get(), range.byteAccess};
    blocks_.push_back(std::move(block));
    return {};
}

// upper_bound gives the first range based above address, and the one before it is the only range
// that can hold it, since ranges never overlap. With ranges at 0x100 (end 0x200) and 0x400,
// address 0x300 lands on the 0x100 entry and fails the end check.
const RegisterSpace::Entry* RegisterSpace::Find(uint32_t address) const {
    auto next = ranges_.upper_bound(address);
    if (next == ranges_.begin())
        return nullptr;
    const Entry& entry = std::prev(next)->second;
    return address < entry.end ? &entry : nullptr;
}

RegisterBlock* RegisterSpace::BlockAt(uint32_t address) const {
    const Entry* entry = Find(address);
    // Byte ranges count as no block here, so the quadlet paths never call Read or Write on memory.
    return entry && !entry->byteAccess ? entry->block : nullptr;
}

bool RegisterSpace::InWindow(uint32_t address) const {
    return std::any_of(windows_.begin(), windows_.end(), [&](const AddressRange& window) {
        return address >= window.base && address < window.End();
    });
}

// Faults are scanned in the order they were added, and the first one inside [address, address +
// length) wins. The sum is taken in 64 bits, so it cannot wrap.
std::optional<NTSTATUS> RegisterSpace::FaultOf(uint32_t address, uint64_t length,
                                               RegisterAccess access) const {
    for (const Fault& f : faults_)
        if (Covers(f.fault.access, access) && f.fault.address >= address &&
            f.fault.address < address + length)
            return f.fault.status;
    return std::nullopt;
}

// Every quadlet of a register access must be a register or storage; an access that reaches past
// them changes nothing.
NTSTATUS RegisterSpace::CheckQuadlets(uint32_t address, size_t length) const {
    // The end is computed in 64 bits: 0xFFFFFFFC with length 8 gives 0x100000004, which is past
    // the 4 GiB space and is refused.
    if (address % 4 != 0 || length % 4 != 0 || uint64_t(address) + length > 0x100000000ULL)
        return STATUS_INVALID_ADDRESS;
    // A zero length still checks the quadlet at address, so an empty access to nothing fails,
    // while one to a register succeeds and moves no data.
    for (uint64_t at = address; at < uint64_t(address) + std::max<size_t>(length, 4); at += 4) {
        const Entry* entry = Find(uint32_t(at));
        // An address inside a range must be in a register range, not memory; an address in no
        // range must lie in a window.
        if (entry ? entry->byteAccess : !InWindow(uint32_t(at)))
            return STATUS_INVALID_ADDRESS;
    }
    return STATUS_SUCCESS;
}

NTSTATUS RegisterSpace::ReadQuadlet(uint32_t address, uint32_t& value, const AccessContext& access) {
    // Overrides take precedence over the block and storage, and writes never clear them.
    if (auto overridden = readOverrides_.find(address); overridden != readOverrides_.end()) {
        value = overridden->second;
        return STATUS_SUCCESS;
    }
    if (RegisterBlock* block = BlockAt(address))
        return block->Read(address, value, access);
    auto stored = storage_.find(address);
    // Both callers have already passed CheckQuadlets, so address is a window quadlet here; storage
    // that has never been written reads 0.
    value = stored == storage_.end() ? 0 : stored->second;
    return STATUS_SUCCESS;
}

NTSTATUS RegisterSpace::WriteQuadlet(uint32_t address, uint32_t value, const AccessContext& access) {
    if (RegisterBlock* block = BlockAt(address))
        return block->Write(address, value, access);
    // Stored quadlets last until PowerUp clears storage_.
    storage_[address] = value;
    return STATUS_SUCCESS;
}

NTSTATUS RegisterSpace::Read(uint32_t address, uint8_t* data, size_t length, const AccessContext& access) {
    const Entry* entry = Find(address);
    if (entry && entry->byteAccess) {
        // The whole access must fit in the range that holds its first byte, so memory accesses
        // never spill into a neighbouring range.
        if (uint64_t(address) + length > entry->end)
            return STATUS_INVALID_ADDRESS;
        if (auto status = FaultOf(address, length, RegisterAccess::Read))
            return *status;
        return entry->block->ReadBytes(address, data, length);
    }
    if (NTSTATUS status = CheckQuadlets(address, length); !NT_SUCCESS(status))
        return status;
    if (auto status = FaultOf(address, length, RegisterAccess::Read))
        return *status;
    // A failing block status ends the loop; quadlets before it stay read into data, and in Write
    // they stay written.
    for (size_t i = 0; i < length; i += 4) {
        uint32_t value = 0;
        NTSTATUS status = ReadQuadlet(uint32_t(address + i), value, access);
        if (!NT_SUCCESS(status))
            return status;
        // StoreBusQuadlet lays the value out at data + i in bus byte order.
        StoreBusQuadlet(data + i, value);
    }
    return STATUS_SUCCESS;
}

NTSTATUS RegisterSpace::Write(uint32_t address, const uint8_t* data, size_t length,
                              const AccessContext& access) {
    const Entry* entry = Find(address);
    if (entry && entry->byteAccess) {
        if (uint64_t(address) + length > entry->end)
            return STATUS_INVALID_ADDRESS;
        if (auto status = FaultOf(address, length, RegisterAccess::Write))
            return *status;
        return entry->block->WriteBytes(address, data, length);
    }
    if (NTSTATUS status = CheckQuadlets(address, length); !NT_SUCCESS(status))
        return status;
    if (auto status = FaultOf(address, length, RegisterAccess::Write))
        return *status;
    for (size_t i = 0; i < length; i += 4) {
        NTSTATUS status = WriteQuadlet(uint32_t(address + i), LoadBusQuadlet(data + i), access);
        if (!NT_SUCCESS(status))
            return status;
    }
    return STATUS_SUCCESS;
}

NTSTATUS RegisterSpace::Peek(uint32_t address, uint32_t& value, const AccessContext& access) {
    if (NTSTATUS status = CheckQuadlets(address, 4); !NT_SUCCESS(status))
        return status;
    // Read overrides still apply, so a poked read-only register peeks as its override.
    return ReadQuadlet(address, value, access);
}

std::vector<NamedRegister> RegisterSpace::Registers() const {
    std::vector<NamedRegister> registers;
    for (const auto& block : blocks_)
        for (NamedRegister& named : block->Registers())
            registers.push_back(std::move(named));
    // Storage addresses with a power-up value are listed by hex name and marked writable.
    // Addresses a block owns are skipped because the block already lists them.
    for (const auto& [address, value] : powerUpValues_) {
        if (BlockAt(address))
            continue;
        char name[16];
        std::snprintf(name, sizeof(name), "0x%08X", address);
        registers.push_back({name, address, true});
    }
    // std::sort is not stable, so entries sharing an address come out in no set order.
    std::sort(registers.begin(), registers.end(),
              [](const NamedRegister& a, const NamedRegister& b) { return a.address < b.address; });
    return registers;
}

// Only block registers are searched, first block first; the hex-named storage entries from
// Registers() are never found by name.
std::optional<NamedRegister> RegisterSpace::FindRegister(const std::string& name) const {
    for (const auto& block : blocks_)
        for (NamedRegister& named : block->Registers())
            if (named.name == name)
                return named;
    return std::nullopt;
}

void RegisterSpace::OverrideRead(uint32_t address, uint32_t value) {
    readOverrides_[address] = value;
}

void RegisterSpace::SetPowerUpValue(uint32_t address, uint32_t value) {
    powerUpValues_[address] = value;
}

void RegisterSpace::Poke(uint32_t address, uint32_t value, const AccessContext& access) {
    if (RegisterBlock* block = BlockAt(address)) {
        // A read-only register that the block names at this address takes a read override. Any
        // other block or window address is written as a bus write would, with its status dropped.
        // Addresses elsewhere, memory included, are ignored, since windows never overlap byte
        // ranges.
        for (const NamedRegister& named : block->Registers())
            if (named.address == address && !named.writable) {
                readOverrides_[address] = value;
                return;
            }
    }
    if (BlockAt(address) || InWindow(address))
        WriteQuadlet(address, value, access);
}

void RegisterSpace::AddFault(const RegisterFault& fault, bool fromProfile) {
    faults_.push_back({fault, fromProfile});
}

void RegisterSpace::ClearInjectedFaults() {
    // Faults added from the profile survive; only those added with fromProfile false are removed.
    std::erase_if(faults_, [](const Fault& f) { return !f.fromProfile; });
}

// Storage is emptied and each block reset before the power-up values are written, so a block's own
// PowerUp cannot undo them. Read overrides are kept.
void RegisterSpace::PowerUp(const AccessContext& access) {
    storage_.clear();
    for (const auto& block : blocks_)
        block->PowerUp();
    for (const auto& [address, value] : powerUpValues_)
        WriteQuadlet(address, value, access);
}

void RegisterSpace::Settle(LONGLONG now, LONGLONG framePeriod) {
    // Blocks settle in the order they were added.
    for (const auto& block : blocks_)
        block->Settle(now, framePeriod);
}

} // namespace sim
