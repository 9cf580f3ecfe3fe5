#pragma once

#include <sqlite3.h>

#include <initializer_list>
#include <string>
#include <string_view>

// What every user of a connection shares: a statement that finalises itself,
// the connection's own lock, a transaction on a held connection and the logging
// of the engine's error text.
namespace Sql {

// A prepared statement that is finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* Get() const { return stmt_; }

    // Binds the texts to the parameters first, first+1, ... in order; false on failure.
    bool BindTexts(std::initializer_list<const std::string*> texts, int first = 1);
    bool BindText(int index, const std::string& text);
    bool BindInt(int index, int value);

    std::string Text(int column) const;
    // The column's text in place, valid until the next step (empty for NULL).
    std::string_view View(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return text != nullptr
                   ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
                   : std::string_view();
    }
    int Int(int column) const { return sqlite3_column_int(stmt_, column); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Holds the connection's own (recursive) mutex, so that a read followed by a
// write, or a whole transaction, is not interleaved with another thread's use of
// the same connection, and so that the error text read after a failure is the
// one of that failure.
class ConnectionLock {
public:
    explicit ConnectionLock(sqlite3* db) : mutex_(db != nullptr ? sqlite3_db_mutex(db) : nullptr) {
        sqlite3_mutex_enter(mutex_);
    }
    ~ConnectionLock() { sqlite3_mutex_leave(mutex_); }
    ConnectionLock(const ConnectionLock&) = delete;
    ConnectionLock& operator=(const ConnectionLock&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// One write transaction on a connection whose lock the caller holds: begun
// (BEGIN IMMEDIATE, waiting up to the busy timeout for the write lock) by the
// constructor, rolled back by the destructor unless Commit succeeded. Failures
// are logged with the engine's text under `module`.
class Transaction {
public:
    Transaction(sqlite3* db, const std::string& module);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool Begun() const { return begun_; }
    bool Commit();

private:
    sqlite3* db_;
    std::string module_;
    bool begun_ = false;
    bool done_ = false;
};

// Logs the connection's latest error text under `module`.
void LogEngineError(sqlite3* db, const std::string& module, int line);

}  // namespace Sql
