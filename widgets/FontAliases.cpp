/*
 * Prepares a fontconfig file for this process and points FONTCONFIG_FILE at it. The shipped
 * configuration text has its placeholder replaced by the path of the configuration to include. The
 * result is written to a per-user folder chosen from the environment. The write goes through a
 * temporary file and a rename, so the target only ever holds a complete file.
 */
#include "widgets/FontAliases.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace WexoWidgets {

extern const char* const kShippedFontConfig;

namespace {

constexpr char kSystemPlaceholder[] = "@SYSTEM_FONTCONFIG@";
constexpr char kDefaultSystemConfig[] = "/etc/fonts/fonts.conf";
constexpr char kFileName[] = "wexo-fonts.conf";

std::optional<std::filesystem::path> privateFolder() {
    // Only absolute paths are accepted. The runtime folder is tried first, then the cache folder,
    // then .cache under HOME.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        return std::filesystem::path(runtime) / "velmarindo";
    }
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache == '/') {
        return std::filesystem::path(cache) / "velmarindo";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return std::filesystem::path(home) / ".cache" / "velmarindo";
    }
    return std::nullopt;
}

// Writes to a fresh file beside the target, then renames it over the target.
bool writeFile(const std::filesystem::path& target, const std::string& text) {
    const std::filesystem::path temporary =
        target.parent_path() / (target.filename().string() + "." + std::to_string(getpid()) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        if (!out.flush()) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    // On a failed rename the temporary file is removed and false is returned; the target keeps its
    // earlier contents.
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

// Escapes &, < and > so the path can sit in the XML text; quotes are copied unchanged.
std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

std::string fontAliasConfig(const std::string& systemConfig) {
    std::string text = kShippedFontConfig;
    const size_t at = text.find(kSystemPlaceholder);
    // Only the first placeholder is replaced; sizeof less one is its length without the
    // terminating null.
    if (at != std::string::npos) text.replace(at, sizeof kSystemPlaceholder - 1, xmlEscaped(systemConfig));
    return text;
}

bool installFontAliases() {
    const std::optional<std::filesystem::path> folder = privateFolder();
    if (!folder) return false;
    std::error_code error;
    std::filesystem::create_directories(*folder, error);
    if (error) return false;
    ::chmod(folder->c_str(), 0700);
    const std::filesystem::path target = *folder / kFileName;

    std::string systemConfig = kDefaultSystemConfig;
    const char* current = std::getenv("FONTCONFIG_FILE");
    // When FONTCONFIG_FILE already names the target, as it does after an earlier call in this
    // process, the system default is included instead, so the file never includes itself.
    if (current != nullptr && *current != '\0' && target != std::filesystem::path(current)) {
        // A relative path is made absolute against the current folder; if that fails, the default
        // is used.
        systemConfig = std::filesystem::absolute(current, error).string();
        if (error) systemConfig = kDefaultSystemConfig;
    }
    if (!writeFile(target, fontAliasConfig(systemConfig))) return false;
    return ::setenv("FONTCONFIG_FILE", target.c_str(), 1) == 0;
}

}  // namespace WexoWidgets
