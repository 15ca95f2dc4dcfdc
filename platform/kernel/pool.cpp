#include "platform/kernel/pool.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel/irql.h"

namespace {

// Every block carries this header in front of the caller's bytes so that a free can be checked
// against the allocation and the accounting stays exact.
struct alignas(16) BlockHeader {
    uint32_t magic;
    ULONG tag;
    size_t bytes;
};
constexpr uint32_t kLiveMagic = 0x4C6F6F50;  // "PooL"
constexpr uint32_t kFreedMagic = 0x65657246; // "Free"
constexpr UCHAR kFreshFill = 0xCD;           // uninitialised pool memory is never zero by accident

struct PoolState {
    std::mutex lock; // guards everything below
    std::map<ULONG, pool::TagUsage> usage;
    size_t allocations = 0;
    // Pending faults: allocations still to go, counting the failing one, per thread and per tag.
    std::map<std::thread::id, size_t> threadFaults;
    std::map<ULONG, size_t> tagFaults;
};

// Never destroyed: threads of the stand-ins may still allocate while the process exits.
PoolState& State() {
    static auto* state = new PoolState;
    return *state;
}

std::string TagText(ULONG tag) {
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[i] = char((tag >> (8 * i)) & 0xFF);
    return text;
}

// Counts one allocation against a pending fault; true when it is the one that fails. Pool lock held.
template <typename Key> bool CountDown(std::map<Key, size_t>& faults, const Key& key) {
    auto found = faults.find(key);
    if (found == faults.end() || --found->second != 0)
        return false;
    faults.erase(found);
    return true;
}

template <typename Key> void Arm(std::map<Key, size_t>& faults, const Key& key, size_t n) {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    if (n == 0)
        faults.erase(key);
    else
        faults[key] = n;
}

} // namespace

PVOID ExAllocatePoolWithTag(POOL_TYPE type, size_t bytes, ULONG tag) {
    if (type == PagedPool)
        AssertIrqlAtMost(APC_LEVEL, "paged pool allocated at dispatch level");
    PoolState& state = State();
    {
        std::lock_guard guard(state.lock);
        ++state.allocations;
        const bool threadFault = CountDown(state.threadFaults, std::this_thread::get_id());
        const bool tagFault = CountDown(state.tagFaults, tag);
        if (threadFault || tagFault)
            return nullptr;
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + bytes));
    if (!header)
        return nullptr;
    header->magic = kLiveMagic;
    header->tag = tag;
    header->bytes = bytes;
    std::memset(header + 1, kFreshFill, bytes);
    std::lock_guard guard(state.lock);
    pool::TagUsage& usage = state.usage[tag];
    ++usage.blocks;
    usage.bytes += bytes;
    return header + 1;
}

void ExFreePoolWithTag(PVOID block, ULONG tag) {
    if (!block)
        KeBugCheckEx("BAD_POOL_CALLER", "free of a null block");
    auto* header = static_cast<BlockHeader*>(block) - 1;
    if (header->magic != kLiveMagic)
        KeBugCheckEx("BAD_POOL_CALLER", "free of a block that is not live");
    if (tag != 0 && header->tag != tag)
        KeBugCheckEx("BAD_POOL_CALLER",
                     ("freed with tag " + TagText(tag) + ", allocated with " + TagText(header->tag)).c_str());
    PoolState& state = State();
    {
        std::lock_guard guard(state.lock);
        pool::TagUsage& usage = state.usage[header->tag];
        --usage.blocks;
        usage.bytes -= header->bytes;
        if (usage.blocks == 0)
            state.usage.erase(header->tag);
    }
    header->magic = kFreedMagic;
    std::free(header);
}

void ExFreePool(PVOID block) {
    ExFreePoolWithTag(block, 0);
}

namespace pool {

TagUsage Outstanding(ULONG tag) {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    auto found = state.usage.find(tag);
    return found == state.usage.end() ? TagUsage{} : found->second;
}

size_t OutstandingBlocks() {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    size_t blocks = 0;
    for (const auto& [tag, usage] : state.usage)
        blocks += usage.blocks;
    return blocks;
}

std::map<ULONG, TagUsage> OutstandingByTag() {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    return state.usage;
}

size_t AllocationCount() {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    return state.allocations;
}

void FailNthAllocation(size_t n) {
    Arm(State().threadFaults, std::this_thread::get_id(), n);
}

void FailNthAllocationWithTag(ULONG tag, size_t n) {
    Arm(State().tagFaults, tag, n);
}

void ClearAllocationFaults() {
    PoolState& state = State();
    std::lock_guard guard(state.lock);
    state.threadFaults.clear();
    state.tagFaults.clear();
}

} // namespace pool
