// Opening keys: the device's hardware key, and keys by name relative to an open key.
#include "platform/registry/device_keys.h"
#include "platform/registry/key_object.h"
#include "platform/registry/store_gate.h"

using namespace registry;

namespace {

// The levels `attributes` name below its RootDirectory.
NTSTATUS LevelsOf(POBJECT_ATTRIBUTES attributes, std::vector<StoredName>& levels) {
    // A null pointer or a Length other than the structure size is rejected before any other field
    // is read.
    if (!attributes || attributes->Length != sizeof(OBJECT_ATTRIBUTES))
        return STATUS_INVALID_PARAMETER;
    // Keys are reached from an open key only; the stand-in has no namespace above the store's root.
    if (!attributes->RootDirectory)
        return STATUS_OBJECT_PATH_SYNTAX_BAD;
    std::u16string_view name;
    if (NTSTATUS status = TextOf(attributes->ObjectName, name); !NT_SUCCESS(status))
        return status;
    // A null or empty object name yields zero levels.
    return SplitKeyPath(name, levels);
}

// ZwOpenKey and ZwCreateKey: `create` makes a missing last level.
NTSTATUS OpenByName(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, bool create,
                    ULONG createOptions, PULONG disposition) {
    AssertIrqlAtMost(PASSIVE_LEVEL,
                     create ? "ZwCreateKey above passive level" : "ZwOpenKey above passive level");
    // The injected status is checked before any argument, so a test gets it back whatever it
    // passes.
    if (std::optional<NTSTATUS> injected = TakeInjectedFailure())
        return *injected;
    // ZwOpenKey always passes REG_OPTION_NON_VOLATILE, so this option check can fail only for
    // ZwCreateKey.
    if (!key || createOptions != REG_OPTION_NON_VOLATILE)
        return STATUS_INVALID_PARAMETER;
    std::vector<StoredName> levels;
    if (NTSTATUS status = LevelsOf(attributes, levels); !NT_SUCCESS(status))
        return status;
    KeyReference root;
    if (NTSTATUS status = root.Take(attributes->RootDirectory, 0); !NT_SUCCESS(status))
        return status;

    return RunOnStore([&](KeyStore& store, uint64_t generation) {
        // The root handle must still belong to the store generation this call runs on; otherwise
        // its error is returned before the walk.
        if (NTSTATUS status = root.CheckStore(generation); !NT_SUCCESS(status))
            return status;
        const KeyStore::Walk walk = store.Follow(root.Key(), levels);
        if (!walk.startExists)
            return STATUS_KEY_DELETED;
        KeyStore::Child opened{walk.reached, false};
        // Only the last level may be created. For A\B\C with only A present, levelsFound is 1 and
        // 1 + 1 < 3 fails the call; with A\B present, 2 + 1 = 3 creates C under B.
        if (walk.levelsFound < levels.size()) {
            if (!create || walk.levelsFound + 1 < levels.size())
                return STATUS_OBJECT_NAME_NOT_FOUND;
            // The create right is checked on the handle named in RootDirectory, even when the new
            // key goes under a deeper level.
            if ((root.GrantedAccess() & KEY_CREATE_SUB_KEY) == 0)
                return STATUS_ACCESS_DENIED;
            std::optional<KeyStore::Child> child = store.CreateChild(walk.reached, levels.back());
            if (!child)
                return STATUS_KEY_DELETED; // the parent went while we looked
            opened = *child;
        }
        if (NTSTATUS status = OpenKeyHandle(opened.key, generation, access, key); !NT_SUCCESS(status))
            return status;
        // Disposition is optional and is written only once a handle was opened, so a failure
        // leaves it untouched.
        if (disposition)
            *disposition = opened.created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return STATUS_SUCCESS;
    });
}

} // namespace

NTSTATUS IoOpenDeviceRegistryKey(PDEVICE_OBJECT device, ULONG keyType, ACCESS_MASK access, PHANDLE key) {
    AssertIrqlAtMost(PASSIVE_LEVEL, "IoOpenDeviceRegistryKey above passive level");
    if (std::optional<NTSTATUS> injected = TakeInjectedFailure())
        return *injected;
    if (keyType != PLUGPLAY_REGKEY_DEVICE || !device || !key)
        return STATUS_INVALID_PARAMETER;
    std::optional<std::vector<StoredName>> levels = DeviceKeyLevels(device);
    // A device never passed to AssignDeviceKey has no levels and gets STATUS_INVALID_PARAMETER.
    if (!levels)
        return STATUS_INVALID_PARAMETER;
    return RunOnStore([&](KeyStore& store, uint64_t generation) {
        // No caller handle is involved, so there is no store-generation check as in OpenByName;
        // CreatePath makes every missing level of the stored path.
        return OpenKeyHandle(store.CreatePath(*levels), generation, access, key);
    });
}

NTSTATUS ZwOpenKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes) {
    return OpenByName(key, access, attributes, false, REG_OPTION_NON_VOLATILE, nullptr);
}

// The title index and class arguments are unnamed and ignored.
NTSTATUS ZwCreateKey(PHANDLE key, ACCESS_MASK access, POBJECT_ATTRIBUTES attributes, ULONG, PUNICODE_STRING,
                     ULONG createOptions, PULONG disposition) {
    return OpenByName(key, access, attributes, true, createOptions, disposition);
}
