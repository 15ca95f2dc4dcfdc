// The store: a SQLite database of keys and typed values. Every method is one transaction: a write
// is committed (and, in a file, synced) before it returns, and a read sees one consistent state
// of what any process has committed. Methods throw StoreError when SQLite fails. Not thread-safe:
// the registry serialises every use.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/registry/key_names.h"
#include "platform/registry/registry_store.h"
#include "platform/registry/sqlite_connection.h"

namespace registry {

using KeyId = int64_t;

class KeyStore {
public:
    // Opens or creates the file; an existing file is recognised read-only first (store_schema.h), so
    // a file that is refused is never written. Throws StoreError saying why it is refused.
    static std::unique_ptr<KeyStore> OpenFile(const std::string& path);
    static std::unique_ptr<KeyStore> OpenInMemory();

    KeyId Root() const { return root_; }

    // How far a path led from a key.
    struct Walk {
        bool startExists = false; // false when the starting key has been deleted
        size_t levelsFound = 0;   // leading levels of the path that exist
        KeyId reached = 0;        // the key the last found level names (the start when none)
    };
    Walk Follow(KeyId start, const std::vector<StoredName>& levels);

    // Creates `name` below `parent` unless it exists: the child and whether it is new. Nothing when
    // the parent has been deleted.
    struct Child {
        KeyId key;
        bool created;
    };
    std::optional<Child> CreateChild(KeyId parent, const StoredName& name);
    // Creates every missing level of `levels` below the root; the key the last one names.
    KeyId CreatePath(const std::vector<StoredName>& levels);

    enum class Lookup { Found, NoValue, NoKey };
    Lookup GetValue(KeyId key, const StoredName& name, ULONG& type, std::vector<uint8_t>& data);
    // The same as a registry call answers it: STATUS_SUCCESS, STATUS_OBJECT_NAME_NOT_FOUND for a
    // missing value, STATUS_KEY_DELETED for a key that is gone.
    NTSTATUS ReadValue(KeyId key, const StoredName& name, ULONG& type, std::vector<uint8_t>& data);
    // False when the key has been deleted.
    bool SetValue(KeyId key, const StoredName& name, ULONG type, std::span<const uint8_t> data);

    // The key's subtree, named `name`.
    KeyContents List(KeyId key, const std::string& name);
    // The names of the key's subkeys, as created, in name order. Nothing when the key has been
    // deleted.
    std::optional<std::vector<std::string>> SubkeyNames(KeyId key);
    // Deletes the key, its values and everything below it.
    void DeleteTree(KeyId key);
    // Deletes the key with its values only when it has no subkeys.
    enum class Removal { Removed, HasSubkeys, NoKey };
    Removal DeleteLeaf(KeyId key);
    // Deletes the key's values and everything below it, keeping the key. False when the key has
    // been deleted.
    bool Clear(KeyId key);

private:
    explicit KeyStore(std::unique_ptr<Connection> connection);
    bool Exists(KeyId key);
    std::optional<KeyId> FindChild(KeyId parent, const StoredName& name);
    Child FindOrInsertChild(KeyId parent, const StoredName& name); // inside a write transaction
    void ListInto(KeyId key, KeyContents& contents, int depth);
    // Deletes the values of the key and of everything below it, and the keys below it; the key
    // itself too unless `keepKey`. Inside a write transaction.
    void DeleteRowsOfTree(KeyId key, bool keepKey);

    std::unique_ptr<Connection> connection_;
    KeyId root_;
};

} // namespace registry
