// Where the program and its settings files are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace WexoCommon {

// The process's current directory; nullopt when it cannot be determined.
std::optional<std::string> CurrentDirectory();

// The folder of the running executable (without a trailing slash); nullopt when unknown.
std::optional<std::string> ExecutableDirectory();

// folder + "/" + name.
std::string JoinPath(std::string_view folder, std::string_view name);

}  // namespace WexoCommon
