// Key handles of the Win32 face: what an HKEY names. A handle is a number looked up in a table of
// open keys; the predefined keys are fixed numbers that always resolve. Nothing a program passes as
// a handle is ever dereferenced, so an invented or closed handle is told apart and refused.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/registry/key_store.h"
#include "platform/registry/win32_registry.h"

namespace registry {

// Where a call starts from.
struct KeyStart {
    enum class Kind { Root, Classes, Opened } kind;
    // For an opened handle: the key, the store it was opened in (see RunOnStore) and what it grants.
    KeyId key = 0;
    uint64_t generation = 0;
    REGSAM granted = 0;

    bool Predefined() const { return kind != Kind::Opened; }
    // The key this start names in the store. Registry lock held (inside RunOnStore).
    // STATUS_KEY_DELETED for a handle of an earlier store.
    NTSTATUS Resolve(KeyStore& store, uint64_t currentGeneration, KeyId& resolved) const;
};

// The start a handle names, or nothing for a handle that is not open.
std::optional<KeyStart> LookUpKeyHandle(HKEY handle);
// A new handle for `key` of the store `generation`, granting `granted`. Throws std::bad_alloc.
HKEY OpenWin32KeyHandle(KeyId key, uint64_t generation, REGSAM granted);
// False for a handle that was not open.
bool CloseWin32KeyHandle(HKEY handle);

} // namespace registry
