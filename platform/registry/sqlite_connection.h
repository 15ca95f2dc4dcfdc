// SQLite as the store uses it: a connection, prepared statements with typed binding and reading,
// and transactions that roll back unless committed. Every failure throws StoreError with SQLite's
// own words, so the store has one unwind path and the registry reports the failure once.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace registry {

class StoreError : public std::runtime_error {
public:
    StoreError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
    // The file is damaged or is no database: nothing more should be read from it or written to it.
    bool Damaged() const;
    // Only a connection that may write can read the file (it must first recover a crashed write).
    bool NeedsWriter() const;
    // Another connection holds a lock this one needs, past the wait the connection allows.
    bool Busy() const;

private:
    int code_; // SQLite's primary result code
};

class Connection {
public:
    enum class Mode { ReadOnly, ReadWriteCreate };
    // ":memory:" opens a private in-memory database.
    Connection(const std::string& path, Mode mode);
    // How long a statement waits for another connection's lock before it fails as busy.
    static constexpr int kBusyTimeoutMs = 10000;
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Execute(const char* sql); // statements without results
    int64_t LastInsertedRow() const;
    sqlite3* Handle() const { return db_; }
    [[noreturn]] void Fail(int code) const; // throws StoreError with the connection's message

private:
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    Statement(Connection& connection, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, as SQLite's do.
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, const std::string& text);
    Statement& Bind(int index, std::span<const uint8_t> bytes);
    Statement& BindNull(int index);

    // Steps once: true while a row is ready, false when done.
    bool Step();
    // Steps to the end of a statement that returns no rows.
    void Run();
    void Reset(); // ready to run again with new bindings

    // Columns of the ready row, counting from 0.
    int64_t Integer(int column) const;
    std::string Text(int column) const;
    std::vector<uint8_t> Bytes(int column) const;
    bool IsNull(int column) const;

private:
    Connection& connection_;
    sqlite3_stmt* statement_ = nullptr;
};

// A transaction: Immediate takes the write lock at once (a write that cannot be refused halfway),
// Deferred reads one consistent snapshot. Rolled back unless Commit() ran.
class Transaction {
public:
    enum class Kind { Deferred, Immediate };
    Transaction(Connection& connection, Kind kind);
    ~Transaction();
    void Commit();

private:
    Connection& connection_;
    bool open_ = true;
};

} // namespace registry
