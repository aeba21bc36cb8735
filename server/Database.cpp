/*
 * Wraps one SQLite connection: Database opens the file, runs SQL text and caches prepared
 * statements by their SQL, and Statement borrows a cached handle, or owns a fresh one when the
 * cached one is in use, giving it back on destruction. Transaction runs BEGIN IMMEDIATE and, while
 * it lives, marks the connection so that one failed step fails the whole transaction and later
 * steps are skipped. open records the file's device and inode so fileProblem can later tell
 * whether the path still names the opened file.
 */
#include "server/Database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Server {

Statement::Statement(Statement&& other) noexcept
    : m_stmt(other.m_stmt), m_db(other.m_db), m_owned(other.m_owned), m_failed(other.m_failed) {
    // The moved-from statement is left with a null handle, so only the new one releases it.
    other.m_stmt = nullptr;
}

Statement::~Statement() {
    if (m_stmt) m_db->release(m_stmt, m_owned);
}

Statement& Statement::bind(int index, int64_t value) {
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, double value) {
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement& Statement::bind(int index, std::string_view value) {
    sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::bindNull(int index) {
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Statement::step() {
    // Once a step in the transaction has failed, later steps are not run and count as failures, as
    // SQLITE_ABORT.
    int rc = m_db->m_transactionFailed ? SQLITE_ABORT : sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) {
        m_failed = true;
        // Marks the transaction, so its later steps are skipped (above) and the transaction counts
        // as failed.
        if (m_db->m_inTransaction) m_db->m_transactionFailed = true;
    }
    return false;
}

// Runs one step for a statement that returns no rows, then resets it; a returned row counts as
// success, and the result is read before reset clears m_failed.
bool Statement::run() {
    step();
    bool ok = !m_failed;
    reset();
    return ok;
}

int64_t Statement::columnInt(int index) const { return sqlite3_column_int64(m_stmt, index); }

double Statement::columnDouble(int index) const { return sqlite3_column_double(m_stmt, index); }

std::string Statement::columnText(int index) const {
    const unsigned char* text = sqlite3_column_text(m_stmt, index);
    int size = sqlite3_column_bytes(m_stmt, index);
    // A NULL column gives an empty string; the bytes are taken by size, so embedded zero bytes are
    // kept.
    return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size)) : std::string();
}

bool Statement::columnIsNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    m_failed = false;
}

Database::~Database() {
    for (auto& [sql, cached] : m_statements) sqlite3_finalize(cached.stmt);
    if (m_db) sqlite3_close(m_db);
}

bool Database::open(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        m_error = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        return false;
    }
    // Waits up to 5 seconds for another connection's lock before a call fails as busy.
    sqlite3_busy_timeout(m_db, 5000);
    // Empty paths, ":memory:" and "file:" URIs skip both the write check and the file-identity
    // record.
    const bool inMemory = path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0;
    if (!inMemory && (m_error = writeProblem(path)) != "") return false;
    // WAL keeps every committed booking across a killed process; NORMAL sync is enough for that.
    if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;")) return false;
    if (inMemory) return true;
    struct stat file {};
    if (stat(path.c_str(), &file) != 0) {
        m_error = std::string("cannot see the file: ") + std::strerror(errno);
        return false;
    }
    m_path = path;
    m_device = file.st_dev;
    m_inode = file.st_ino;
    return true;
}

std::string Database::fileProblem() const {
    if (m_path.empty()) return {};
    struct stat file {};
    if (stat(m_path.c_str(), &file) != 0)
        return "the database file " + m_path + " is gone (" + std::strerror(errno) + ")";
    if (file.st_dev != m_device || file.st_ino != m_inode)
        return "the database file " + m_path + " is another file than the one opened";
    // A file unlinked while still open keeps its device and inode but has no links left.
    if (file.st_nlink == 0) return "the database file " + m_path + " has no link left";
    return {};
}

std::string Database::writeProblem(const std::string& path) const {
    if (sqlite3_db_readonly(m_db, "main") == 1) return "the file is read-only";
    const size_t slash = path.find_last_of('/');
    // "data/shop.db" gives "data", "shop.db" gives ".", "/shop.db" gives "/".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (access(folder.c_str(), W_OK) != 0)
        return "its folder " + folder + " cannot be written (" + std::strerror(errno) + ")";
    return {};
}

std::string Database::writeProblem() {
    // Rewriting the schema version writes the file's first page, as any booking does.
    std::string current = "0";
    auto keep = [](void* text, int, char** values, char**) {
        if (values[0]) *static_cast<std::string*>(text) = values[0];
        return 0;
    };
    if (sqlite3_exec(m_db, "PRAGMA user_version", keep, &current, nullptr) != SQLITE_OK) return sqlite3_errmsg(m_db);
    // Writing the same version back takes the write lock as any booking would; on failure any
    // transaction that did begin is rolled back.
    if (!exec("BEGIN IMMEDIATE; PRAGMA user_version = " + current + "; COMMIT;")) {
        rollBackOpenTransaction();
        return m_error;
    }
    return {};
}

bool Database::exec(std::string_view sql) {
    char* message = nullptr;
    std::string text(sql);
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = message ? message : sqlite3_errmsg(m_db);
        sqlite3_free(message);
        return false;
    }
    return true;
}

Statement Database::prepare(const std::string& sql) {
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        // The first request for a SQL text compiles it once and indexes it by handle, so release
        // can find its cache entry.
        found = m_statements.emplace(sql, Cached{compile(sql), false}).first;
        m_byHandle[found->second.stmt] = &found->second;
    }
    // A second user of the same SQL while the first still holds it gets its own compiled
    // statement, finalized on release.
    if (found->second.inUse) return Statement(compile(sql), *this, true);
    found->second.inUse = true;
    return Statement(found->second.stmt, *this, false);
}

sqlite3_stmt* Database::compile(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bad SQL: %s\n%s\n", sqlite3_errmsg(m_db), sql.c_str());
        // A statement that does not compile stops the process instead of letting it run without
        // that statement.
        std::abort();
    }
    return stmt;
}

void Database::release(sqlite3_stmt* stmt, bool owned) {
    if (owned) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    auto found = m_byHandle.find(stmt);
    if (found != m_byHandle.end()) found->second->inUse = false;
}

int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(m_db); }

int Database::changes() const { return sqlite3_changes(m_db); }

int64_t Database::totalChanges() const { return sqlite3_total_changes64(m_db); }

void Database::rollBackOpenTransaction() {
    if (m_db && !sqlite3_get_autocommit(m_db)) (void)exec("ROLLBACK");
}

Transaction::Transaction(Database& db) : m_db(db) {
    // Any transaction left open on the connection is rolled back first, so this BEGIN does not
    // fail because of it.
    m_db.rollBackOpenTransaction();
    m_began = m_active = m_db.exec("BEGIN IMMEDIATE");
    if (!m_began) {
        // A BEGIN that failed late may have begun all the same.
        m_db.rollBackOpenTransaction();
        return;
    }
    m_db.m_inTransaction = true;
    // Steps now fail this transaction as a whole; a fresh start clears any earlier failure mark.
    m_db.m_transactionFailed = false;
}

Transaction::~Transaction() {
    // Rolls back unless commit succeeded; the connection's marks are cleared only when this object
    // set them.
    if (m_active) (void)m_db.exec("ROLLBACK");
    if (!m_began) return;
    m_db.m_inTransaction = false;
    m_db.m_transactionFailed = false;
}

bool Transaction::commit() {
    // A failed COMMIT leaves the transaction to the destructor's ROLLBACK.
    if (!m_active || failed() || !m_db.exec("COMMIT")) return false;
    m_active = false;
    return true;
}

}  // namespace Server
