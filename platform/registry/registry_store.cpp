#include "platform/registry/registry_store.h"

#include <mutex>
#include <new>
#include <stdexcept>

#include "platform/registry/store_gate.h"

namespace registry {
namespace {

struct RegistryState {
    std::mutex lock; // guards every field below, and is held through each use of the store

    std::unique_ptr<KeyStore> store; // null while the registry is unavailable
    std::string path;                // the open store's file; "" for an in-memory store
    uint64_t generation = 0;         // counts opens, so key objects of an earlier store are told apart
    std::string lastError;

    // Failures injected by a test: the status, and how many calls still answer it.
    NTSTATUS injectedStatus = STATUS_SUCCESS;
    size_t injectedCalls = 0;
};

// Never destroyed: a driver thread may still reach the registry while the process exits.
RegistryState& State() {
    static auto* state = new RegistryState;
    return *state;
}

// Installs a freshly opened store (or none). Registry lock held.
void Install(RegistryState& state, std::unique_ptr<KeyStore> store, const std::string& path) {
    state.store = std::move(store);
    state.path = state.store ? path : "";
    ++state.generation;
}

// Runs a program-side operation on the store with the same failure handling as the kernel calls.
NTSTATUS RunLocked(RegistryState& state, const StoreOperation& operation) {
    if (!state.store)
        return STATUS_REGISTRY_IO_FAILED;
    try {
        return operation(*state.store, state.generation);
    } catch (const StoreError& error) {
        state.lastError =
            (state.path.empty() ? std::string("in-memory store") : state.path) + ": " + error.what();
        if (error.Damaged())
            Install(state, nullptr, "");
        return STATUS_REGISTRY_IO_FAILED;
    } catch (const std::bad_alloc&) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
}

// The key at a program-given path, or why there is none. Registry lock held.
NTSTATUS FindKey(KeyStore& store, const std::string& path, KeyId& key) {
    std::vector<StoredName> levels;
    if (NTSTATUS status = SplitKeyPath(std::string_view(path), levels); !NT_SUCCESS(status))
        return status;
    const KeyStore::Walk walk = store.Follow(store.Root(), levels);
    if (walk.levelsFound != levels.size())
        return STATUS_OBJECT_NAME_NOT_FOUND;
    key = walk.reached;
    return STATUS_SUCCESS;
}

} // namespace

bool OpenStore(const std::string& path) {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    Install(state, nullptr, "");
    try {
        Install(state, KeyStore::OpenFile(path), path);
        state.lastError.clear();
        return true;
    } catch (const StoreError& error) {
        state.lastError = path + ": " + error.what();
        return false;
    }
}

void OpenInMemoryStore() {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    Install(state, nullptr, "");
    Install(state, KeyStore::OpenInMemory(), "");
    state.lastError.clear();
}

void CloseStore() {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    Install(state, nullptr, "");
}

bool Available() {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return state.store != nullptr;
}

std::string StorePath() {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return state.path;
}

std::string LastError() {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return state.lastError;
}

NTSTATUS ListSubtree(const std::string& path, KeyContents& contents) {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return RunLocked(state, [&](KeyStore& store, uint64_t) {
        KeyId key;
        if (NTSTATUS status = FindKey(store, path, key); !NT_SUCCESS(status))
            return status;
        contents = store.List(key, path);
        return STATUS_SUCCESS;
    });
}

NTSTATUS DeleteSubtree(const std::string& path) {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return RunLocked(state, [&](KeyStore& store, uint64_t) {
        KeyId key;
        if (NTSTATUS status = FindKey(store, path, key); !NT_SUCCESS(status))
            return status;
        if (key == store.Root())
            return STATUS_INVALID_PARAMETER;
        store.DeleteTree(key);
        return STATUS_SUCCESS;
    });
}

void FailNextCalls(NTSTATUS status, size_t count) {
    if (count > 0 && NT_SUCCESS(status))
        throw std::invalid_argument("an injected registry failure must be a failure status");
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    state.injectedStatus = status;
    state.injectedCalls = count;
}

std::optional<NTSTATUS> TakeInjectedFailure() {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    if (state.injectedCalls == 0)
        return std::nullopt;
    --state.injectedCalls;
    return state.injectedStatus;
}

NTSTATUS RunOnStore(const StoreOperation& operation) {
    RegistryState& state = State();
    std::lock_guard guard(state.lock);
    return RunLocked(state, operation);
}

} // namespace registry
