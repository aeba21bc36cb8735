/*
 * Each call opens the back office's SQLite file anew, runs one piece of SQL and closes it again,
 * so a test can read or change data beside the back office's own connection. The five-second busy
 * timeout makes a call wait out the back office's locks rather than fail at once.
 */
#include "testkit/protocol/BackOfficeData.h"

#include <sqlite3.h>

namespace E2E {

int64_t QueryInt(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* handle = nullptr;
    int64_t value = -1;
    if (sqlite3_open(database.c_str(), &handle) == SQLITE_OK) {
        sqlite3_busy_timeout(handle, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        // Finalizing a null statement does nothing, so this runs whether or not prepare succeeded.
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return value;
}

std::string ExecSql(const std::filesystem::path& database, const std::string& sql) {
    sqlite3* handle = nullptr;
    std::string error;
    if (sqlite3_open(database.c_str(), &handle) != SQLITE_OK) error = "cannot open " + database.string();
    sqlite3_busy_timeout(handle, 5000);
    char* message = nullptr;
    if (error.empty() && sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
        error = message ? message : "failed";
    sqlite3_free(message);
    sqlite3_close(handle);
    return error;
}

}  // namespace E2E
