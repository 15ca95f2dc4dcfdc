#include "platform/registry/win32_key_handles.h"

#include <mutex>
#include <unordered_map>

namespace registry {
namespace {

// Handle numbers start above 32 bits, so that none can be mistaken for a predefined key, and are
// never reused, so that a closed handle stays refused.
constexpr uintptr_t kFirstHandle = uintptr_t{1} << 32;
constexpr uintptr_t kHandleStep = 4;

struct HandleTable {
    std::mutex openLock; // guards `open` and `next`; never held while the registry lock is taken

    std::unordered_map<uintptr_t, KeyStart> open; // by handle number
    uintptr_t next = kFirstHandle;
};

// Never destroyed: a program thread may still close a key while the process exits.
HandleTable& Table() {
    static auto* table = new HandleTable;
    return *table;
}

// The store levels of HKEY_CLASSES_ROOT below the root.
const std::vector<StoredName>& ClassesLevels() {
    static const std::vector<StoredName> levels = [] {
        std::vector<StoredName> split;
        SplitKeyPath(std::string_view("Software\\Classes"), split);
        return split;
    }();
    return levels;
}

} // namespace

NTSTATUS KeyStart::Resolve(KeyStore& store, uint64_t currentGeneration, KeyId& resolved) const {
    switch (kind) {
    case Kind::Root:
        resolved = store.Root();
        return STATUS_SUCCESS;
    case Kind::Classes:
        resolved = store.CreatePath(ClassesLevels());
        return STATUS_SUCCESS;
    case Kind::Opened:
        break;
    }
    if (generation != currentGeneration)
        return STATUS_KEY_DELETED;
    resolved = key;
    return STATUS_SUCCESS;
}

std::optional<KeyStart> LookUpKeyHandle(HKEY handle) {
    if (handle == HKEY_LOCAL_MACHINE)
        return KeyStart{KeyStart::Kind::Root, 0, 0, KEY_ALL_ACCESS};
    if (handle == HKEY_CLASSES_ROOT)
        return KeyStart{KeyStart::Kind::Classes, 0, 0, KEY_ALL_ACCESS};
    HandleTable& table = Table();
    std::lock_guard guard(table.openLock);
    const auto found = table.open.find(reinterpret_cast<uintptr_t>(handle));
    if (found == table.open.end())
        return std::nullopt;
    return found->second;
}

HKEY OpenWin32KeyHandle(KeyId key, uint64_t generation, REGSAM granted) {
    HandleTable& table = Table();
    std::lock_guard guard(table.openLock);
    const uintptr_t number = table.next;
    table.open.emplace(number, KeyStart{KeyStart::Kind::Opened, key, generation, granted});
    table.next += kHandleStep;
    return reinterpret_cast<HKEY>(number);
}

bool CloseWin32KeyHandle(HKEY handle) {
    HandleTable& table = Table();
    std::lock_guard guard(table.openLock);
    return table.open.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
}

} // namespace registry
