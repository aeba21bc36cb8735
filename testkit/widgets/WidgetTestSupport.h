// What widget test programs share: the offscreen application and small text helpers.
#pragma once

#include <QString>

#include <string>

namespace TestSupport {

// Creates the program's QApplication on the offscreen platform (unless QT_QPA_PLATFORM names another),
// with the 宋体 font alias, once; it lives as long as the test program.
void EnsureWidgetApplication();

[[nodiscard]] QString utf8(const char* text);

// What `command` writes to its standard output (run by the shell).
[[nodiscard]] std::string CommandOutput(const std::string& command);

}  // namespace TestSupport
