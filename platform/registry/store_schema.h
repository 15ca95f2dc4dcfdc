// The layout of a store file, and how a file is recognised as one: ours by its application id and
// schema version, sound by SQLite's quick check, and holding exactly the tables this program
// writes. Anything else is refused, never adapted, so another program's file is never changed.
#pragma once

#include <cstdint>

#include "platform/registry/sqlite_connection.h"

namespace registry {

// What a file holds.
enum class StoreContents {
    Empty, // no tables at all: new, or left before its first transaction completed
    Ours,  // the tables of a store, with its root key
};

// Recognises the file `connection` reads (see above); throws StoreError saying what is wrong.
// `checkIntegrity` runs SQLite's quick check as well, which reads the whole file.
StoreContents InspectStore(Connection& connection, bool checkIntegrity);

// Creates the tables and the root key in an empty file; the caller holds a write transaction.
void CreateStore(Connection& connection);

// The root key: the only key without a parent.
int64_t RootKeyOf(Connection& connection);

} // namespace registry
