/*
 * Wraps SQLite's C interface in three scope-bound types whose failures all surface as StoreError,
 * carrying SQLite's message and primary result code. A Connection owns the database handle.
 * Statements prepared on it bind parameters, step through rows and read columns, and report errors
 * through the connection's Fail, so the message is the connection's latest one. A Transaction
 * issues BEGIN when built and ROLLBACK when destroyed unless Commit succeeded. Statements and
 * transactions hold a reference to their Connection, so the Connection must outlive them.
 */
#include "platform/registry/sqlite_connection.h"

#include <sqlite3.h>

namespace registry {
namespace {

// How long a write waits for another process's write to finish before it fails. Writes are a few
// rows each, so this is only ever reached when another process is stuck holding the lock.

} // namespace

// These comparisons hold because the connection turns extended result codes off, so code_ carries
// a primary code such as SQLITE_CORRUPT rather than one of its extended variants.
bool StoreError::Damaged() const {
    return code_ == SQLITE_CORRUPT || code_ == SQLITE_NOTADB;
}

bool StoreError::NeedsWriter() const {
    return code_ == SQLITE_READONLY;
}

bool StoreError::Busy() const {
    return code_ == SQLITE_BUSY;
}

Connection::Connection(const std::string& path, Mode mode) {
    const int flags =
        SQLITE_OPEN_NOMUTEX | // the registry serialises every use of a connection
        (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int result = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (result != SQLITE_OK) {
        // On failure sqlite3_open_v2 usually still returns a handle, whose message is more
        // specific than the bare code's text; the handle must still be closed.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(message, result);
    }
    // Keeps every result code primary, which is what StoreError's Damaged, NeedsWriter and Busy
    // compare against.
    sqlite3_extended_result_codes(db_, 0);
    // A locked database is retried for up to kBusyTimeoutMs (10000, so ten seconds) before a call
    // answers SQLITE_BUSY.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Connection::~Connection() {
    sqlite3_close(db_);
}

void Connection::Execute(const char* sql) {
    // sqlite3_exec runs each statement in `sql` in turn and stops at the first failure, which then
    // throws.
    const int result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        Fail(result);
}

int64_t Connection::LastInsertedRow() const {
    return sqlite3_last_insert_rowid(db_);
}

// Reads the handle's latest error message, so it must be called right after the failing call,
// before another call on this connection replaces it.
void Connection::Fail(int code) const {
    throw StoreError(sqlite3_errmsg(db_), code);
}

Statement::Statement(Connection& connection, const char* sql) : connection_(connection) {
    // A length of -1 makes SQLite read `sql` up to its terminator.
    const int result = sqlite3_prepare_v2(connection.Handle(), sql, -1, &statement_, nullptr);
    if (result != SQLITE_OK)
        connection.Fail(result);
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

Statement& Statement::Bind(int index, int64_t value) {
    if (const int result = sqlite3_bind_int64(statement_, index, value); result != SQLITE_OK)
        connection_.Fail(result);
    return *this;
}

Statement& Statement::Bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so `text` may be destroyed before Step. An
    // empty std::string still has non-null data, so it binds empty text, not NULL.
    if (const int result =
            sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        result != SQLITE_OK)
        connection_.Fail(result);
    return *this;
}

Statement& Statement::Bind(int index, std::span<const uint8_t> bytes) {
    // A null pointer would bind NULL rather than an empty blob.
    static const uint8_t kNothing = 0;
    if (const int result = sqlite3_bind_blob64(statement_, index, bytes.empty() ? &kNothing : bytes.data(),
                                               bytes.size(), SQLITE_TRANSIENT);
        result != SQLITE_OK)
        connection_.Fail(result);
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (const int result = sqlite3_bind_null(statement_, index); result != SQLITE_OK)
        connection_.Fail(result);
    return *this;
}

bool Statement::Step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // Any other code, SQLITE_BUSY after the timeout included, throws here, because Fail never
    // returns.
    connection_.Fail(result);
}

void Statement::Run() {
    while (Step()) {
    }
}

void Statement::Reset() {
    sqlite3_reset(statement_);
    // Clearing the bindings means a parameter that is not bound again reads NULL instead of its
    // previous value.
    sqlite3_clear_bindings(statement_);
}

int64_t Statement::Integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string Statement::Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    // A NULL column yields a null pointer and so an empty string. The byte count is asked after
    // the text, so it measures the UTF-8 form just produced.
    return text ? std::string(text, size_t(sqlite3_column_bytes(statement_, column))) : std::string();
}

std::vector<uint8_t> Statement::Bytes(int column) const {
    const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
    // The pointer is null both for a NULL column and for a zero-length blob; either gives an empty
    // vector.
    return bytes ? std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(statement_, column))
                 : std::vector<uint8_t>();
}

bool Statement::IsNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
    // IMMEDIATE takes the write lock now, waiting up to the busy timeout. A plain BEGIN takes no
    // lock until the first read or write.
    connection.Execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
    if (open_)
        sqlite3_exec(connection_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    connection_.Execute("COMMIT");
    // open_ is cleared only after COMMIT succeeds, so a COMMIT that throws still leaves the
    // destructor to roll back.
    open_ = false;
}

} // namespace registry
