// Files of one record per line that must survive a crash (the booking journal, the day's receipts).
#pragma once

#include <string>
#include <vector>

namespace WexoCommon {

// Appends `line` and a newline to `folder`/`fileName` (both made when missing) and syncs the file to disk,
// and the folder too when the file is new. A line torn by an earlier crash is closed off first, so this one
// stands on its own. False when anything fails.
[[nodiscard]] bool AppendLineDurably(const std::string& folder, const std::string& fileName,
                                     const std::string& line);

// The lines of a file, without their newlines; empty when it cannot be read.
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace WexoCommon
