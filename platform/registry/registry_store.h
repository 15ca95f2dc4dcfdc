// The registry as the program and the tests see it: which store the kernel's registry calls are
// served from (a SQLite file, or a private in-memory store for tests), what it holds, and
// injected failures. At most one store is open at a time. While none is open, or after the open
// one failed, every registry call answers STATUS_REGISTRY_IO_FAILED, which a driver survives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"

namespace registry {

// Opens the store file at `path`, creating it when absent, after closing any store open before.
// Every write is durable before the call that made it returns, and another process opening the
// same file sees it. False when the file cannot be opened, is not a database, fails SQLite's
// quick check or holds another schema: LastError() then names the file and says why, the file is
// left exactly as it was, and the registry stays unavailable.
bool OpenStore(const std::string& path);
// Opens a new, empty store that lives only in this process.
void OpenInMemoryStore();
// Closes the open store, if any. Key handles still open answer STATUS_REGISTRY_IO_FAILED, and keep
// refusing (STATUS_KEY_DELETED) once another store is open.
void CloseStore();

bool Available();
// The file of the open store ("" for an in-memory one or none).
std::string StorePath();
// Why the registry last failed to open or to serve a call ("" when nothing failed).
std::string LastError();

// A value as the store holds it.
struct StoredValue {
    std::string name; // as written, UTF-8
    ULONG type;
    std::vector<uint8_t> data;
};

// A key with everything below it, for display; values and subkeys in name order.
struct KeyContents {
    std::string name;
    std::vector<StoredValue> values;
    std::vector<KeyContents> subkeys;
};

// Reads the key at `path` (levels separated by '\', compared case-insensitively) and its subtree.
// STATUS_OBJECT_NAME_NOT_FOUND when it does not exist, STATUS_REGISTRY_IO_FAILED when the registry
// is unavailable or the store fails.
NTSTATUS ListSubtree(const std::string& path, KeyContents& contents);
// Deletes the key at `path` with its subtree in one durable step. Open handles to the deleted keys
// then answer STATUS_KEY_DELETED. The root cannot be deleted (STATUS_INVALID_PARAMETER).
NTSTATUS DeleteSubtree(const std::string& path);

// Makes the next `count` registry calls of the kernel API (not ZwClose) answer `status`, an error
// or warning status; 0 switches injection off. Proves that a failing registry fails nothing else.
void FailNextCalls(NTSTATUS status, size_t count);

} // namespace registry
