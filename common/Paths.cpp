/*
 * Finds the process's working directory and the executable's folder through /proc/self/exe, and
 * joins a folder and a name with one slash.
 */
#include "common/Paths.h"

#include <limits.h>
#include <unistd.h>

namespace WexoCommon {

std::optional<std::string> CurrentDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

std::optional<std::string> ExecutableDirectory() {
    char buffer[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::nullopt;
    std::string path(buffer, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // An executable directly under the root, such as "/app", gives "/" rather than an empty
    // folder.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A folder that already ends in '/' gets no second one, and an empty folder gives "/name".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

}  // namespace WexoCommon
