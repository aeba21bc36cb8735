// A small SQLite wrapper: one connection, prepared statements, transactions.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Server {

class Database;

// A prepared statement in use. It rewinds and clears its bindings when it goes out of scope, so no statement
// holds a read snapshot or old bindings past its use. Move-only; obtained from Database::prepare.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    // Binds by position (1-based). Texts are UTF-8.
    Statement& bind(int index, int64_t value);
    Statement& bind(int index, double value);
    Statement& bind(int index, std::string_view value);
    Statement& bindNull(int index);

    // Steps once; true while a row is available. A failure ends stepping and sets failed(); inside a
    // transaction it also fails the transaction, so the request is answered as a storage failure. Inside a
    // transaction in which a step has failed, every step fails at once (see Transaction).
    bool step();
    bool failed() const { return m_failed; }
    // Runs a statement that returns no rows and rewinds it for the next bindings; false on failure.
    [[nodiscard]] bool run();

    int64_t columnInt(int index) const;
    double columnDouble(int index) const;
    std::string columnText(int index) const;
    bool columnIsNull(int index) const;

    // Clears bindings and rewinds for another use within the same scope.
    void reset();

private:
    friend class Database;
    // `owned`: a statement prepared for this use alone (its SQL was already in use), finalized at the end.
    Statement(sqlite3_stmt* stmt, Database& db, bool owned) : m_stmt(stmt), m_db(&db), m_owned(owned) {}

    sqlite3_stmt* m_stmt;
    Database* m_db;
    bool m_owned;
    bool m_failed = false;
};

class Database {
public:
    Database() = default;
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating if needed) a database file or ":memory:" for writing. On failure (also a read-only
    // file or folder) returns false and sets error().
    [[nodiscard]] bool open(const std::string& path);
    // Runs one or more statements that return no rows.
    [[nodiscard]] bool exec(std::string_view sql);
    // A prepared statement ready to bind, from a cache by SQL text; where the cached one is still in use (a
    // nested use of the same SQL) a fresh one. The SQL is the program's own: bad SQL is a programming error
    // and aborts with the SQLite message.
    [[nodiscard]] Statement prepare(const std::string& sql);
    int64_t lastInsertId() const;
    int changes() const;
    // Rows changed on this connection since it was opened.
    int64_t totalChanges() const;
    // Why the file opened is no longer where the data goes (removed, replaced by another file, or its last
    // link gone); empty while it is, and always for an in-memory database.
    [[nodiscard]] std::string fileProblem() const;
    // Why the database cannot be written; empty when a write succeeds. (Opening already refuses a read-only
    // file or folder.)
    [[nodiscard]] std::string writeProblem();
    const std::string& error() const { return m_error; }
    sqlite3* handle() const { return m_db; }

    // The one connection serves the protocol's thread and the web site's threads: whoever uses it holds this
    // lock for the whole use (a protocol request, a web page's queries, one chunk of an export).
    std::mutex& mutex() { return m_mutex; }
    // Whom the current writes are for, as the booking log records them: the counter's (or browser's) address
    // and the cashier's (or web user's) name. Set under the lock before a request's transaction.
    struct Actor {
        std::string address;
        std::string name;
    };
    void setActor(Actor actor) { m_actor = std::move(actor); }
    const Actor& actor() const { return m_actor; }

private:
    friend class Statement;
    friend class Transaction;

    // Why the file just opened at `path` cannot be written (read-only file or folder); empty when it can.
    std::string writeProblem(const std::string& path) const;
    // Ends a transaction that a failed BEGIN, COMMIT or ROLLBACK left open.
    void rollBackOpenTransaction();

    sqlite3* m_db = nullptr;
    std::string m_error;
    std::string m_path;     // the file opened; empty for an in-memory database
    uint64_t m_device = 0;  // and its identity when it was opened
    uint64_t m_inode = 0;
    std::mutex m_mutex;
    Actor m_actor;
    bool m_inTransaction = false;
    bool m_transactionFailed = false;
    struct Cached {
        sqlite3_stmt* stmt = nullptr;
        bool inUse = false;
    };
    sqlite3_stmt* compile(const std::string& sql);
    // Called by a Statement that ends: rewinds a cached one and makes it free again.
    void release(sqlite3_stmt* stmt, bool owned);

    std::unordered_map<std::string, Cached> m_statements;
    std::unordered_map<sqlite3_stmt*, Cached*> m_byHandle;
};

// BEGIN IMMEDIATE on construction; ROLLBACK on destruction unless commit() succeeded. Once a statement
// step has failed inside it, the transaction has failed: every later step fails at once (SQLite may have
// rolled the transaction back already, and a later write would then stand on its own) and commit() fails.
// Transactions do not nest: one that a failure left open is rolled back when the next one begins.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    [[nodiscard]] bool commit();
    bool active() const { return m_active; }
    bool failed() const { return m_db.m_transactionFailed; }

private:
    Database& m_db;
    bool m_began = false;
    bool m_active = false;
};

}  // namespace Server
