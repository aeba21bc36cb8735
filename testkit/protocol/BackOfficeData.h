// The back office's data file as tests read and change it beside a running back office (SQLite waits for
// the back office's writes to finish).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace E2E {

// The first column of the first row of `sql`; -1 when there is none or the file cannot be read.
int64_t QueryInt(const std::filesystem::path& database, const std::string& sql);

// Runs statements that return no rows; the SQLite message on failure, else empty.
std::string ExecSql(const std::filesystem::path& database, const std::string& sql);

}  // namespace E2E
