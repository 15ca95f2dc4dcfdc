#include "platform/registry/key_store.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/registry/store_schema.h"

namespace registry {
namespace {

// Nesting a listing follows before it gives up: deeper than any key the calls create, and the
// bound that keeps a crafted file from exhausting the stack.
constexpr int kMaximumDepth = 512;

// A file's writes reach the disk at every commit, and readers in other processes do not wait for
// the writer (write-ahead log). Where the file system cannot share the log's index (some network
// file systems) the file keeps its rollback journal: as durable and as safe from a crash, only
// with readers waiting for writers.
// Changing the journal mode needs the file to itself for a moment and fails as busy at once,
// without SQLite's own wait, while another process reads or creates the store: it is retried for
// as long as any other statement would wait.
void MakeDurable(Connection& connection) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + std::chrono::milliseconds(Connection::kBusyTimeoutMs);
    for (;;) {
        try {
            Statement(connection, "PRAGMA journal_mode = WAL").Run();
            break;
        } catch (const StoreError& error) {
            if (!error.Busy() || Clock::now() >= giveUp)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    connection.Execute("PRAGMA synchronous = FULL");
}

// Inspects the file as one snapshot: its identity, version and tables read in separate statements
// could otherwise straddle the commit of another process creating the store (tables seen, the
// application id not yet), and a store being created be taken for a foreign file.
StoreContents InspectConsistently(Connection& connection, bool checkIntegrity) {
    Transaction snapshot(connection, Transaction::Kind::Deferred);
    const StoreContents contents = InspectStore(connection, checkIntegrity);
    snapshot.Commit();
    return contents;
}

// Recognises the file, and creates the store in it when it is empty. A file is made durable only
// once it is recognised (the journal mode is written in its header), and before the store's tables
// are created, so that even the first transaction survives a crash.
void PrepareStore(Connection& connection, bool durable) {
    const StoreContents contents = InspectConsistently(connection, false);
    if (durable)
        MakeDurable(connection);
    if (contents == StoreContents::Empty) {
        // Created and stamped in one write transaction, which also sees a store another process
        // created meanwhile (the writers wait for each other).
        Transaction write(connection, Transaction::Kind::Immediate);
        if (InspectStore(connection, false) == StoreContents::Empty)
            CreateStore(connection);
        write.Commit();
    }
}

// Recognises an existing file without writing to it. A reader cannot recover a file whose writer
// died mid-transaction in a file system without a shared log index (a hot rollback journal); that
// recovery is left to the writing connection, which then recognises the file before anything else.
bool InspectWithoutWriting(const std::string& path) {
    try {
        Connection reader(path, Connection::Mode::ReadOnly);
        InspectConsistently(reader, true);
        return true;
    } catch (const StoreError& error) {
        if (!error.NeedsWriter())
            throw;
        return false;
    }
}

} // namespace

KeyStore::KeyStore(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)), root_(RootKeyOf(*connection_)) {}

std::unique_ptr<KeyStore> KeyStore::OpenFile(const std::string& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    const bool inspected = exists && InspectWithoutWriting(path);
    auto connection = std::make_unique<Connection>(path, Connection::Mode::ReadWriteCreate);
    if (exists && !inspected)
        InspectConsistently(*connection, true);
    PrepareStore(*connection, true);
    return std::unique_ptr<KeyStore>(new KeyStore(std::move(connection)));
}

std::unique_ptr<KeyStore> KeyStore::OpenInMemory() {
    auto connection = std::make_unique<Connection>(":memory:", Connection::Mode::ReadWriteCreate);
    PrepareStore(*connection, false);
    return std::unique_ptr<KeyStore>(new KeyStore(std::move(connection)));
}

bool KeyStore::Exists(KeyId key) {
    Statement find(*connection_, "SELECT 1 FROM registry_keys WHERE id = ?1");
    return find.Bind(1, key).Step();
}

std::optional<KeyId> KeyStore::FindChild(KeyId parent, const StoredName& name) {
    Statement find(*connection_, "SELECT id FROM registry_keys WHERE parent = ?1 AND folded = ?2");
    if (!find.Bind(1, parent).Bind(2, name.folded).Step())
        return std::nullopt;
    return find.Integer(0);
}

KeyStore::Walk KeyStore::Follow(KeyId start, const std::vector<StoredName>& levels) {
    Transaction snapshot(*connection_, Transaction::Kind::Deferred);
    Walk walk;
    walk.reached = start;
    walk.startExists = Exists(start);
    if (walk.startExists) {
        for (const StoredName& level : levels) {
            std::optional<KeyId> child = FindChild(walk.reached, level);
            if (!child)
                break;
            walk.reached = *child;
            ++walk.levelsFound;
        }
    }
    snapshot.Commit();
    return walk;
}

KeyStore::Child KeyStore::FindOrInsertChild(KeyId parent, const StoredName& name) {
    if (std::optional<KeyId> existing = FindChild(parent, name))
        return Child{*existing, false};
    Statement insert(*connection_, "INSERT INTO registry_keys (parent, name, folded) VALUES (?1, ?2, ?3)");
    insert.Bind(1, parent).Bind(2, name.text).Bind(3, name.folded).Run();
    return Child{connection_->LastInsertedRow(), true};
}

std::optional<KeyStore::Child> KeyStore::CreateChild(KeyId parent, const StoredName& name) {
    Transaction write(*connection_, Transaction::Kind::Immediate);
    if (!Exists(parent))
        return std::nullopt;
    const Child child = FindOrInsertChild(parent, name);
    write.Commit();
    return child;
}

KeyId KeyStore::CreatePath(const std::vector<StoredName>& levels) {
    // Most opens find the key: they take no write lock, which would make other processes wait.
    if (const Walk walk = Follow(root_, levels); walk.levelsFound == levels.size())
        return walk.reached;
    Transaction write(*connection_, Transaction::Kind::Immediate);
    KeyId key = root_;
    for (const StoredName& level : levels)
        key = FindOrInsertChild(key, level).key;
    write.Commit();
    return key;
}

KeyStore::Lookup KeyStore::GetValue(KeyId key, const StoredName& name, ULONG& type,
                                    std::vector<uint8_t>& data) {
    // One statement, so the key and its value are read from the same state.
    Statement find(*connection_, "SELECT v.type, v.data FROM registry_keys k "
                                 "LEFT JOIN registry_values v ON v.key = k.id AND v.folded = ?2 "
                                 "WHERE k.id = ?1");
    if (!find.Bind(1, key).Bind(2, name.folded).Step())
        return Lookup::NoKey;
    if (find.IsNull(0))
        return Lookup::NoValue;
    type = ULONG(find.Integer(0));
    data = find.Bytes(1);
    return Lookup::Found;
}

bool KeyStore::SetValue(KeyId key, const StoredName& name, ULONG type, std::span<const uint8_t> data) {
    Transaction write(*connection_, Transaction::Kind::Immediate);
    // A value is never written to a key another process has deleted: it would be lost with no owner.
    if (!Exists(key))
        return false;
    Statement upsert(*connection_, "INSERT INTO registry_values (key, name, folded, type, data) "
                                   "VALUES (?1, ?2, ?3, ?4, ?5) "
                                   "ON CONFLICT (key, folded) DO UPDATE SET type = excluded.type, "
                                   "data = excluded.data");
    upsert.Bind(1, key).Bind(2, name.text).Bind(3, name.folded).Bind(4, int64_t(type)).Bind(5, data).Run();
    write.Commit();
    return true;
}

KeyContents KeyStore::List(KeyId key, const std::string& name) {
    Transaction snapshot(*connection_, Transaction::Kind::Deferred);
    KeyContents contents;
    contents.name = name;
    ListInto(key, contents, 0);
    snapshot.Commit();
    return contents;
}

void KeyStore::ListInto(KeyId key, KeyContents& contents, int depth) {
    if (depth > kMaximumDepth)
        throw StoreError("keys nest deeper than " + std::to_string(kMaximumDepth) + " levels", 0);
    Statement values(*connection_,
                     "SELECT name, type, data FROM registry_values WHERE key = ?1 ORDER BY folded");
    values.Bind(1, key);
    while (values.Step())
        contents.values.push_back(StoredValue{values.Text(0), ULONG(values.Integer(1)), values.Bytes(2)});
    Statement subkeys(*connection_, "SELECT id, name FROM registry_keys WHERE parent = ?1 ORDER BY folded");
    subkeys.Bind(1, key);
    while (subkeys.Step()) {
        KeyContents& subkey = contents.subkeys.emplace_back();
        subkey.name = subkeys.Text(1);
        ListInto(subkeys.Integer(0), subkey, depth + 1);
    }
}

std::optional<std::vector<std::string>> KeyStore::SubkeyNames(KeyId key) {
    Transaction snapshot(*connection_, Transaction::Kind::Deferred);
    if (!Exists(key))
        return std::nullopt;
    std::vector<std::string> names;
    Statement subkeys(*connection_, "SELECT name FROM registry_keys WHERE parent = ?1 ORDER BY folded");
    subkeys.Bind(1, key);
    while (subkeys.Step())
        names.push_back(subkeys.Text(0));
    snapshot.Commit();
    return names;
}

void KeyStore::DeleteRowsOfTree(KeyId key, bool keepKey) {
    constexpr const char* kTree = "WITH RECURSIVE tree (id) AS (SELECT ?1 UNION ALL "
                                  "SELECT k.id FROM registry_keys k JOIN tree ON k.parent = tree.id) ";
    Statement values(
        *connection_,
        (std::string(kTree) + "DELETE FROM registry_values WHERE key IN (SELECT id FROM tree)").c_str());
    values.Bind(1, key).Run();
    Statement keys(*connection_, (std::string(kTree) +
                                  "DELETE FROM registry_keys WHERE id IN (SELECT id FROM tree) AND id <> ?2")
                                     .c_str());
    keys.Bind(1, key).Bind(2, keepKey ? key : KeyId(0)).Run();
}

void KeyStore::DeleteTree(KeyId key) {
    Transaction write(*connection_, Transaction::Kind::Immediate);
    DeleteRowsOfTree(key, false);
    write.Commit();
}

KeyStore::Removal KeyStore::DeleteLeaf(KeyId key) {
    Transaction write(*connection_, Transaction::Kind::Immediate);
    if (!Exists(key))
        return Removal::NoKey;
    Statement child(*connection_, "SELECT 1 FROM registry_keys WHERE parent = ?1 LIMIT 1");
    if (child.Bind(1, key).Step())
        return Removal::HasSubkeys;
    DeleteRowsOfTree(key, false);
    write.Commit();
    return Removal::Removed;
}

bool KeyStore::Clear(KeyId key) {
    Transaction write(*connection_, Transaction::Kind::Immediate);
    if (!Exists(key))
        return false;
    DeleteRowsOfTree(key, true);
    write.Commit();
    return true;
}

NTSTATUS KeyStore::ReadValue(KeyId key, const StoredName& name, ULONG& type, std::vector<uint8_t>& data) {
    switch (GetValue(key, name, type, data)) {
    case Lookup::NoKey:
        return STATUS_KEY_DELETED;
    case Lookup::NoValue:
        return STATUS_OBJECT_NAME_NOT_FOUND;
    case Lookup::Found:
        break;
    }
    return STATUS_SUCCESS;
}

} // namespace registry
