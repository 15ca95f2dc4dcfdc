#include "platform/win32/window_manager/window_table.h"

#include <algorithm>

namespace window_manager {
namespace {

// A slot of the table; its generation changes every time it is freed, so a handle to an earlier
// occupant no longer matches.
struct Slot {
    uint32_t generation = 1;
    std::unique_ptr<Window> window;
};

struct Table {
    std::mutex lock; // guards slots, freeSlots and every Window in them
    std::vector<Slot> slots;
    std::vector<uint32_t> freeSlots;
};

Table& TheTable() {
    static Table table;
    return table;
}

// A handle packs the slot index (plus one, so that no handle is null) and the generation.
HWND MakeHandle(uint32_t index, uint32_t generation) {
    const uint64_t value = (static_cast<uint64_t>(generation) << 32) | (static_cast<uint64_t>(index) + 1);
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

struct HandleParts {
    uint64_t index;
    uint32_t generation;
};

HandleParts SplitHandle(HWND handle) {
    const auto value = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
    return {(value & 0xFFFFFFFF) - 1, static_cast<uint32_t>(value >> 32)};
}

} // namespace

std::unique_lock<std::mutex> LockTable() {
    return std::unique_lock(TheTable().lock);
}

Window* FindLocked(HWND handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    const HandleParts parts = SplitHandle(handle);
    auto& slots = TheTable().slots;
    if (parts.index >= slots.size()) {
        return nullptr;
    }
    Slot& slot = slots[parts.index];
    return slot.generation == parts.generation ? slot.window.get() : nullptr;
}

HWND InsertWindow(std::unique_ptr<Window> window) {
    Table& table = TheTable();
    std::lock_guard lock(table.lock);
    uint32_t index;
    if (!table.freeSlots.empty()) {
        index = table.freeSlots.back();
        table.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(table.slots.size());
        table.slots.emplace_back();
    }
    Slot& slot = table.slots[index];
    const HWND handle = MakeHandle(index, slot.generation);
    if (Window* parent = FindLocked(window->parent)) {
        parent->children.push_back(handle);
    }
    slot.window = std::move(window);
    return handle;
}

void EraseWindow(HWND handle) {
    Table& table = TheTable();
    std::lock_guard lock(table.lock);
    Window* window = FindLocked(handle);
    if (window == nullptr) {
        return;
    }
    if (Window* parent = FindLocked(window->parent)) {
        std::erase(parent->children, handle);
    }
    const HandleParts parts = SplitHandle(handle);
    Slot& slot = table.slots[parts.index];
    slot.window.reset();
    // Generation 0 is never handed out, so a handle made of zeros in the high half stays invalid.
    slot.generation = slot.generation == UINT32_MAX ? 1 : slot.generation + 1;
    table.freeSlots.push_back(static_cast<uint32_t>(parts.index));
}

} // namespace window_manager
