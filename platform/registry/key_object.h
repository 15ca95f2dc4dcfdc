// Key objects: what a key handle refers to. Each open makes an object of its own (pool, tag
// kKeyObjectTag) naming the key's row in the store, and closing the handle frees it.
#pragma once

#include <cstdint>

#include "platform/registry/key_store.h"
#include "platform/registry/registry.h"

namespace registry {

struct KeyObject {
    KeyId key;           // the key's row in the store
    uint64_t generation; // the store it was opened in (see RunOnStore)
};

// A handle granting `access` to a new object for `key`. STATUS_INSUFFICIENT_RESOURCES when pool is
// short.
NTSTATUS OpenKeyHandle(KeyId key, uint64_t generation, ACCESS_MASK access, PHANDLE handle);

// A reference on the key object behind a handle, released when it goes out of scope.
class KeyReference {
public:
    KeyReference() = default;
    ~KeyReference();
    KeyReference(const KeyReference&) = delete;
    KeyReference& operator=(const KeyReference&) = delete;

    // STATUS_INVALID_HANDLE or STATUS_OBJECT_TYPE_MISMATCH for a handle that is no open key,
    // STATUS_ACCESS_DENIED when the handle was not opened with every right in `needed`.
    NTSTATUS Take(HANDLE handle, ACCESS_MASK needed);
    ACCESS_MASK GrantedAccess() const { return granted_; }
    // STATUS_KEY_DELETED when the key belongs to a store that has since been replaced.
    NTSTATUS CheckStore(uint64_t generation) const;
    KeyId Key() const { return object_->key; }

private:
    KeyObject* object_ = nullptr;
    ACCESS_MASK granted_ = 0;
};

} // namespace registry
