#include "platform/registry/store_schema.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace registry {
namespace {

constexpr int64_t kApplicationId = 0x5A524547; // "ZREG" in the file header
constexpr int64_t kSchemaVersion = 1;

// A table's exact creating statement: SQLite keeps it verbatim, so comparing it is the schema check.
struct TableDefinition {
    const char* name;
    const char* sql;
};

// Keys: one row per key; the root's parent is NULL. Ids are never reused (AUTOINCREMENT), so an
// open handle to a deleted key can never reach a key created later. `folded` is the case-folded
// name the lookups compare.
// Values: one row per value of a key, any type number kept with its bytes.
constexpr TableDefinition kTables[] = {
    {"registry_keys", "CREATE TABLE registry_keys (\n"
                      "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                      "    parent INTEGER,\n"
                      "    name TEXT NOT NULL,\n"
                      "    folded TEXT NOT NULL,\n"
                      "    UNIQUE (parent, folded)\n"
                      ")"},
    {"registry_values", "CREATE TABLE registry_values (\n"
                        "    key INTEGER NOT NULL,\n"
                        "    name TEXT NOT NULL,\n"
                        "    folded TEXT NOT NULL,\n"
                        "    type INTEGER NOT NULL,\n"
                        "    data BLOB NOT NULL,\n"
                        "    PRIMARY KEY (key, folded)\n"
                        ")"},
};

int64_t PragmaValue(Connection& connection, const char* sql) {
    Statement pragma(connection, sql);
    return pragma.Step() ? pragma.Integer(0) : 0;
}

std::string Hex(int64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%08llX", static_cast<unsigned long long>(value));
    return text;
}

// A file SQLite reads but this program must not: to the registry, no store at all.
[[noreturn]] void Refuse(const std::string& why) {
    throw StoreError(why, SQLITE_NOTADB);
}

// A fault as SQLite words it, without the "*** in database main ***" heading it may start with (on
// a line of its own, or in front of the fault in the same row).
std::string FaultText(std::string row) {
    if (row.starts_with("***")) {
        const size_t end = row.find("***", 3);
        row.erase(0, end == std::string::npos ? row.size() : end + 3);
    }
    const size_t first = row.find_first_not_of(" \n");
    if (first == std::string::npos)
        return {};
    row.erase(0, first);
    for (size_t line = row.find('\n'); line != std::string::npos; line = row.find('\n', line))
        row.replace(line, 1, "; ");
    return row;
}

void CheckIntegrity(Connection& connection) {
    // SQLite answers "ok", or one row per fault; a few faults say enough.
    constexpr int kFaultsShown = 3;
    Statement check(connection, "PRAGMA quick_check");
    std::string faults;
    int shown = 0;
    while (check.Step() && shown < kFaultsShown) {
        const std::string row = check.Text(0);
        if (row == "ok")
            return;
        if (const std::string fault = FaultText(row); !fault.empty())
            faults += (shown++ ? "; " : "") + fault;
    }
    Refuse("failed the integrity check: " + (faults.empty() ? std::string("no reason given") : faults));
}

void CheckTables(Connection& connection) {
    Statement table(connection, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    for (const TableDefinition& expected : kTables) {
        table.Reset();
        table.Bind(1, std::string(expected.name));
        if (!table.Step() || table.Text(0) != expected.sql)
            Refuse(std::string("has a schema that is not ours (table ") + expected.name + ")");
    }
}

} // namespace

StoreContents InspectStore(Connection& connection, bool checkIntegrity) {
    const int64_t applicationId = PragmaValue(connection, "PRAGMA application_id");
    const int64_t version = PragmaValue(connection, "PRAGMA user_version");
    const int64_t objects = PragmaValue(connection, "SELECT count(*) FROM sqlite_schema");
    if (applicationId == 0 && version == 0 && objects == 0)
        return StoreContents::Empty;
    if (applicationId != kApplicationId)
        Refuse("is not a zeldcam registry store (application id " + Hex(applicationId) + ")");
    if (version != kSchemaVersion)
        Refuse("holds store version " + std::to_string(version) + "; this program reads version " +
               std::to_string(kSchemaVersion));
    if (checkIntegrity)
        CheckIntegrity(connection);
    CheckTables(connection);
    RootKeyOf(connection);
    return StoreContents::Ours;
}

void CreateStore(Connection& connection) {
    for (const TableDefinition& table : kTables)
        connection.Execute(table.sql);
    connection.Execute("INSERT INTO registry_keys (parent, name, folded) VALUES (NULL, '', '')");
    connection.Execute(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    connection.Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
}

int64_t RootKeyOf(Connection& connection) {
    Statement roots(connection, "SELECT id FROM registry_keys WHERE parent IS NULL");
    if (!roots.Step())
        Refuse("has no root key");
    const int64_t root = roots.Integer(0);
    if (roots.Step())
        Refuse("has more than one root key");
    return root;
}

} // namespace registry
