// The Win32 registry calls: each checks its arguments, finds where it starts from, and does its
// work in one run on the store, answering the store's status as a Win32 error code.
#include "platform/registry/win32_registry.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/registry/store_gate.h"
#include "platform/registry/win32_key_handles.h"
#include "platform/win32/utf16_text.h"

using namespace registry;

namespace {

// Only the listed statuses have their own Win32 code. Every other status, such as
// STATUS_REGISTRY_IO_FAILED or STATUS_NOT_IMPLEMENTED, becomes ERROR_REGISTRY_IO_FAILED.
LSTATUS Win32ErrorOf(NTSTATUS status) {
    switch (status) {
    case STATUS_SUCCESS:
        return ERROR_SUCCESS;
    case STATUS_OBJECT_NAME_NOT_FOUND:
        return ERROR_FILE_NOT_FOUND;
    case STATUS_ACCESS_DENIED:
        return ERROR_ACCESS_DENIED;
    case STATUS_INVALID_HANDLE:
        return ERROR_INVALID_HANDLE;
    case STATUS_INSUFFICIENT_RESOURCES:
        return ERROR_OUTOFMEMORY;
    case STATUS_INVALID_PARAMETER:
        return ERROR_INVALID_PARAMETER;
    case STATUS_OBJECT_NAME_INVALID:
        return ERROR_INVALID_NAME;
    case STATUS_OBJECT_PATH_SYNTAX_BAD:
        return ERROR_BAD_PATHNAME;
    case STATUS_KEY_DELETED:
        return ERROR_KEY_DELETED;
    default:
        return ERROR_REGISTRY_IO_FAILED;
    }
}

// A text argument that may be null (the empty text).
std::u16string_view TextOrEmpty(LPCWSTR text) {
    // A non-null text is read up to its u'\0' terminator.
    return text ? std::u16string_view(text) : std::u16string_view();
}

// The start a handle names, if it grants every right in `needed`.
LSTATUS StartOf(HKEY handle, REGSAM needed, KeyStart& start) {
    // Predefined keys resolve without the table and grant KEY_ALL_ACCESS, so they pass every
    // rights check.
    std::optional<KeyStart> found = LookUpKeyHandle(handle);
    if (!found)
        return ERROR_INVALID_HANDLE;
    // Every bit of `needed` must be granted. Example: a handle granted only KEY_QUERY_VALUE and
    // asked for KEY_SET_VALUE gives 0 != needed, so ERROR_ACCESS_DENIED. A `needed` of 0 accepts
    // any open handle.
    if ((found->granted & needed) != needed)
        return ERROR_ACCESS_DENIED;
    start = *found;
    return ERROR_SUCCESS;
}

// Runs `operation` on the key `start` names, once the store is known to hold it; it runs on the
// calling thread under the registry lock (RunOnStore).
template <class Operation> NTSTATUS RunOnKey(const KeyStart& start, Operation&& operation) {
    // The start is resolved inside each run, so a handle from an earlier store answers
    // STATUS_KEY_DELETED. For HKEY_CLASSES_ROOT, the classes path is created in the store on every
    // use.
    return RunOnStore([&](KeyStore& store, uint64_t generation) {
        KeyId key;
        if (NTSTATUS status = start.Resolve(store, generation, key); !NT_SUCCESS(status))
            return status;
        return operation(store, generation, key);
    });
}

// The key at `levels` below `key` (`key` itself for no levels): STATUS_KEY_DELETED when `key` is
// gone, STATUS_OBJECT_NAME_NOT_FOUND when a level is missing.
NTSTATUS FindBelow(KeyStore& store, KeyId key, const std::vector<StoredName>& levels, KeyId& found) {
    // Example: for levels A\B\C where only A exists, levelsFound is 1, which is less than 3, so
    // the answer is STATUS_OBJECT_NAME_NOT_FOUND.
    const KeyStore::Walk walk = store.Follow(key, levels);
    if (!walk.startExists)
        return STATUS_KEY_DELETED;
    if (walk.levelsFound < levels.size())
        return STATUS_OBJECT_NAME_NOT_FOUND;
    found = walk.reached;
    return STATUS_SUCCESS;
}

// Creates the levels below `key` that do not exist yet: the key the last one names, and whether
// any level was made.
NTSTATUS CreateBelow(KeyStore& store, KeyId key, const std::vector<StoredName>& levels, const KeyStart& start,
                     KeyStore::Child& reached) {
    const KeyStore::Walk walk = store.Follow(key, levels);
    if (!walk.startExists)
        return STATUS_KEY_DELETED;
    // reached starts as the deepest existing key, marked not created, so a path that already
    // exists opens without any create right.
    reached = KeyStore::Child{walk.reached, false};
    if (walk.levelsFound == levels.size())
        return STATUS_SUCCESS;
    // The create right is checked on the start handle's grant, not on the access being requested.
    // It is needed only when at least one level is missing.
    if ((start.granted & KEY_CREATE_SUB_KEY) == 0)
        return STATUS_ACCESS_DENIED;
    // Example: for A\B\C with only A existing, the loop creates B under A and then C under B.
    // reached then holds the last CreateChild's answer, including its created flag.
    for (size_t level = walk.levelsFound; level < levels.size(); ++level) {
        std::optional<KeyStore::Child> child = store.CreateChild(reached.key, levels[level]);
        if (!child)
            return STATUS_KEY_DELETED; // another process deleted the parent meanwhile
        reached = *child;
    }
    return STATUS_SUCCESS;
}

// Hands out a handle for a key found in the store `generation`.
LSTATUS HandOut(KeyId key, uint64_t generation, REGSAM access, PHKEY result) {
    // The handle's grant is the requested `access` as given. A table that cannot grow answers
    // ERROR_OUTOFMEMORY rather than letting std::bad_alloc leave the call.
    try {
        *result = OpenWin32KeyHandle(key, generation, access);
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    }
}

// RegOpenKeyExW and RegCreateKeyExW.
LSTATUS OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM access, PHKEY result, bool create,
                     LPDWORD disposition) {
    KeyStart start;
    // Any open handle may serve as a start; the rights that matter are checked later, by
    // CreateBelow when something must be created.
    if (LSTATUS error = StartOf(key, 0, start); error != ERROR_SUCCESS)
        return error;
    std::vector<StoredName> levels;
    // A null or empty subKey gives no levels, so the call opens a new handle to the start key
    // itself.
    if (NTSTATUS status = SplitKeyPath(TextOrEmpty(subKey), levels); !NT_SUCCESS(status))
        return Win32ErrorOf(status);

    KeyStore::Child opened{0, false};
    uint64_t openedIn = 0;
    const NTSTATUS status = RunOnKey(start, [&](KeyStore& store, uint64_t generation, KeyId from) {
        // Records the store the key was found in, so the new handle is refused once that store is
        // replaced.
        openedIn = generation;
        if (create)
            return CreateBelow(store, from, levels, start, opened);
        return FindBelow(store, from, levels, opened.key);
    });
    if (!NT_SUCCESS(status))
        return Win32ErrorOf(status);
    // The handle is made after the run, outside the registry lock. If it fails, any levels created
    // in the run remain in the store.
    if (LSTATUS error = HandOut(opened.key, openedIn, access, result); error != ERROR_SUCCESS)
        return error;
    if (disposition)
        *disposition = opened.created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Copies the value's data out by the Win32 size rules.
LSTATUS CopyValueOut(const std::vector<uint8_t>& value, LPBYTE data, LPDWORD size) {
    // Example: a 10-byte value with *size 8 sets *size to 10 and answers ERROR_MORE_DATA, copying
    // nothing. With null data, the same call just reports the size.
    const DWORD needed = DWORD(value.size()); // at most kMaximumValueBytes
    if (!size)
        return ERROR_SUCCESS;
    const DWORD room = *size;
    *size = needed;
    if (!data)
        return ERROR_SUCCESS;
    if (room < needed)
        return ERROR_MORE_DATA;
    if (needed > 0)
        std::memcpy(data, value.data(), needed);
    return ERROR_SUCCESS;
}

// Copies a subkey's name out: `*nameChars` is the room with the terminator on entry, the length
// without it on success.
LSTATUS CopyNameOut(const std::string& utf8Name, LPWSTR name, LPDWORD nameChars) {
    const std::u16string wide = Utf8ToUtf16(utf8Name);
    // The room must include the terminator. Example: "Run" is 3 UTF-16 units, so *nameChars 3
    // gives ERROR_MORE_DATA with *nameChars left unchanged, while 4 copies it and sets *nameChars
    // to 3.
    if (wide.size() >= *nameChars)
        return ERROR_MORE_DATA;
    wide.copy(name, wide.size());
    name[wide.size()] = u'\0';
    *nameChars = DWORD(wide.size());
    return ERROR_SUCCESS;
}

// The checked value name and where the key starts, for a call that needs `access` on the key.
LSTATUS ValueOf(HKEY key, LPCWSTR valueName, REGSAM access, StoredName& name, KeyStart& start) {
    // The name is checked before the handle, so a bad name is reported even on an invalid handle.
    // A null name becomes the empty name.
    if (NTSTATUS status = MakeValueName(TextOrEmpty(valueName), name); !NT_SUCCESS(status))
        return Win32ErrorOf(status);
    return StartOf(key, access, start);
}

} // namespace

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, REGSAM access,
                        const SECURITY_ATTRIBUTES*, PHKEY result, LPDWORD disposition) {
    // *result is cleared first, so every later failure leaves it null.
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Creating requires a subKey and only the non-volatile option; the reserved, class and
    // security arguments are ignored.
    if (!subKey || options != REG_OPTION_NON_VOLATILE)
        return ERROR_INVALID_PARAMETER;
    return OpenOrCreate(key, subKey, access, result, true, disposition);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result) {
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // Any nonzero option is refused. A null subKey opens a second handle to the key `key` names.
    if (options != 0)
        return ERROR_INVALID_PARAMETER;
    return OpenOrCreate(key, subKey, access, result, false, nullptr);
}

LSTATUS RegCloseKey(HKEY key) {
    // Predefined handles are not in the table, so closing them succeeds and changes nothing.
    // Handle numbers are never reused, so a second close of the same handle answers
    // ERROR_INVALID_HANDLE.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    return CloseWin32KeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
    // The size limit is checked before the handle is looked up.
    if ((!data && size > 0) || size > kMaximumValueBytes)
        return ERROR_INVALID_PARAMETER;
    StoredName name;
    KeyStart start;
    if (LSTATUS error = ValueOf(key, valueName, KEY_SET_VALUE, name, start); error != ERROR_SUCCESS)
        return error;
    const std::span<const uint8_t> bytes(data, size);
    // The generation goes unused here because Resolve has already refused handles of earlier
    // stores.
    return Win32ErrorOf(RunOnKey(start, [&](KeyStore& store, uint64_t, KeyId target) {
        return store.SetValue(target, name, type, bytes) ? STATUS_SUCCESS : STATUS_KEY_DELETED;
    }));
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size) {
    // The reserved pointer must be null, and data without a size to bound it is refused.
    if (reserved || (data && !size))
        return ERROR_INVALID_PARAMETER;
    StoredName name;
    KeyStart start;
    if (LSTATUS error = ValueOf(key, valueName, KEY_QUERY_VALUE, name, start); error != ERROR_SUCCESS)
        return error;

    ULONG storedType = REG_NONE;
    std::vector<uint8_t> value;
    const NTSTATUS status = RunOnKey(start, [&](KeyStore& store, uint64_t, KeyId target) {
        return store.ReadValue(target, name, storedType, value);
    });
    if (!NT_SUCCESS(status))
        return Win32ErrorOf(status);
    // The type is written before the size rules apply, so it is reported even when the answer is
    // ERROR_MORE_DATA.
    if (type)
        *type = storedType;
    return CopyValueOut(value, data, size);
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPWSTR className, LPDWORD classChars, FILETIME*) {
    if (!name || !nameChars || reserved || (className && !classChars))
        return ERROR_INVALID_PARAMETER;
    KeyStart start;
    if (LSTATUS error = StartOf(key, KEY_ENUMERATE_SUB_KEYS, start); error != ERROR_SUCCESS)
        return error;

    std::string subkeyName;
    bool past = false;
    const NTSTATUS status = RunOnKey(start, [&](KeyStore& store, uint64_t, KeyId target) {
        // Each call reads every subkey name and picks the one at `index`, so the order is whatever
        // SubkeyNames answers, and changes between calls can shift the indexes.
        std::optional<std::vector<std::string>> names = store.SubkeyNames(target);
        if (!names)
            return STATUS_KEY_DELETED;
        past = index >= names->size();
        if (!past)
            subkeyName = std::move((*names)[index]);
        return STATUS_SUCCESS;
    });
    if (!NT_SUCCESS(status))
        return Win32ErrorOf(status);
    // An index past the last subkey is only reported after the lock is released, as
    // ERROR_NO_MORE_ITEMS.
    if (past)
        return ERROR_NO_MORE_ITEMS;
    if (LSTATUS error = CopyNameOut(subkeyName, name, nameChars); error != ERROR_SUCCESS)
        return error;
    // No class is stored, so any class buffer with room gets the empty text and its length becomes
    // 0; the time argument is ignored.
    if (className && *classChars > 0)
        className[0] = u'\0';
    if (classChars)
        *classChars = 0;
    return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    KeyStart start;
    if (LSTATUS error = StartOf(key, 0, start); error != ERROR_SUCCESS)
        return error;
    std::vector<StoredName> levels;
    if (NTSTATUS status = SplitKeyPath(TextOrEmpty(subKey), levels); !NT_SUCCESS(status))
        return Win32ErrorOf(status);
    // An empty path from HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT would name the predefined key
    // itself, so it is refused before any store work.
    if (levels.empty() && start.Predefined())
        return ERROR_ACCESS_DENIED;

    return Win32ErrorOf(RunOnKey(start, [&](KeyStore& store, uint64_t, KeyId from) {
        KeyId target;
        if (NTSTATUS status = FindBelow(store, from, levels, target); !NT_SUCCESS(status))
            return status;
        // This catches reaching the root another way, such as through an opened handle to
        // HKEY_LOCAL_MACHINE with an empty path.
        if (target == store.Root())
            return STATUS_ACCESS_DENIED;
        switch (store.DeleteLeaf(target)) {
        // Only a key without subkeys is removed; one with subkeys answers ERROR_ACCESS_DENIED, and
        // RegDeleteTreeW handles that case.
        case KeyStore::Removal::HasSubkeys:
            return STATUS_ACCESS_DENIED;
        case KeyStore::Removal::NoKey:
            return STATUS_OBJECT_NAME_NOT_FOUND; // another process deleted it meanwhile
        case KeyStore::Removal::Removed:
            break;
        }
        return STATUS_SUCCESS;
    }));
}

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
    KeyStart start;
    if (LSTATUS error = StartOf(key, 0, start); error != ERROR_SUCCESS)
        return error;
    std::vector<StoredName> levels;
    if (NTSTATUS status = SplitKeyPath(TextOrEmpty(subKey), levels); !NT_SUCCESS(status))
        return Win32ErrorOf(status);

    return Win32ErrorOf(RunOnKey(start, [&](KeyStore& store, uint64_t, KeyId from) {
        KeyId target;
        if (NTSTATUS status = FindBelow(store, from, levels, target); !NT_SUCCESS(status))
            return status;
        // With no path, the start key itself goes to Clear rather than DeleteTree. A null or empty
        // subKey therefore never passes the start key to DeleteTree.
        if (levels.empty())
            return store.Clear(target) ? STATUS_SUCCESS : STATUS_KEY_DELETED;
        store.DeleteTree(target);
        return STATUS_SUCCESS;
    }));
}
