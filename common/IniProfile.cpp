/*
 * Reads and rewrites a whole INI file on each call: readLines loads it as UTF-8 lines, locate
 * finds the first matching section and the first matching key in it, and lookup or WriteString
 * acts on that position. Nothing is cached between calls, so each call sees the file as it is on
 * disk. WriteString replaces the whole file with the edited lines.
 */
#include "common/IniProfile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "common/Gbk.h"

namespace WexoCommon::IniProfile {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Case folding is per byte with std::tolower, so only single-byte letters fold; bytes of
// multi-byte UTF-8 characters must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A missing or unreadable file yields no lines, which every caller treats as an empty file. The
// trailing CR is dropped so CRLF and LF files read alike.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(GbkToUtf8(line));
    }
    return lines;
}

// Text after the first ']' is ignored, and "[]" gives an empty name.
std::optional<std::string_view> sectionName(std::string_view line) {
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trim(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// Lines starting with ';' and lines without '=' are not keys. The first '=' splits the line, so
// "a=b=c" has the value "b=c", and "=x" has an empty key.
std::optional<KeyLine> keyLine(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyLine{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

// Index of the line holding section/key, or of the section header when the key is absent.
struct Location {
    std::optional<size_t> section;
    std::optional<size_t> key;
    size_t sectionEnd = 0;  // one past the last key line of the section
};

// Only the first section whose name matches is searched, because the scan stops at the next header
// after it. Within it the first matching key wins. sectionEnd stops after the last key line, so
// trailing comments or blank lines stay after a newly inserted key.
Location locate(const std::vector<std::string>& lines, std::string_view section, std::string_view key) {
    Location at;
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (auto name = sectionName(lines[i])) {
            if (inSection) break;
            inSection = sameName(*name, section);
            if (inSection) {
                at.section = i;
                at.sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection) continue;
        if (auto kv = keyLine(lines[i])) {
            at.sectionEnd = i + 1;
            if (!at.key && sameName(kv->key, key)) at.key = i;
        }
    }
    return at;
}

std::optional<std::string> lookup(std::string_view section, std::string_view key, const std::string& path) {
    std::vector<std::string> lines = readLines(path);
    Location at = locate(lines, section, key);
    if (!at.key) return std::nullopt;
    std::string_view value = keyLine(lines[*at.key])->value;
    // Only one matching pair is removed: 'x' becomes x, but a lone quote or mismatched quotes
    // stay.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

}  // namespace

int GetInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path) {
    std::optional<std::string> value = lookup(section, key, path);
    if (!value) return defaultValue;
    const char* text = value->c_str();
    // c_str keeps text[1] readable even for an empty value. Base 16 lets strtol accept the 0x
    // prefix; "-0x10" is not seen as hex and reads as 0.
    bool hex = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
    return static_cast<int>(std::strtol(text, nullptr, hex ? 16 : 10));
}

std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                      size_t bufferSize, const std::string& path) {
    // With no room even for the terminator nothing is returned. Otherwise bufferSize 5, for
    // example, allows at most 4 GBK bytes.
    if (bufferSize == 0) return {};
    std::optional<std::string> value = lookup(section, key, path);
    return GbkCut(value ? std::string_view(*value) : defaultValue, bufferSize - 1);
}

bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& path) {
    std::string probe;
    // These conversions only check that the names and value have a GBK form; probe is then
    // discarded.
    if (!Utf8ToGbk(value, probe) || !Utf8ToGbk(key, probe) || !Utf8ToGbk(section, probe)) return false;
    std::vector<std::string> lines = readLines(path);
    Location at = locate(lines, section, key);
    std::string entry = std::string(key) + "=" + std::string(value);
    if (at.key) {
        // The key keeps its existing spelling but loses surrounding spaces: "Name = a" becomes
        // "Name=b".
        lines[*at.key] = std::string(keyLine(lines[*at.key])->key) + "=" + std::string(value);
    } else if (at.section) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at.sectionEnd), entry);
    } else {
        // A missing section, or a missing file, is added at the end.
        lines.push_back("[" + std::string(section) + "]");
        lines.push_back(entry);
    }
    std::string text;
    // Every line, the last one included, ends in CRLF.
    for (const std::string& line : lines) text += line + "\r\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string gbk = Utf8ToGbkLossy(text);
    out.write(gbk.data(), static_cast<std::streamsize>(gbk.size()));
    // A file that cannot be opened or written leaves the stream failed, so false is returned.
    return static_cast<bool>(out.flush());
}

}  // namespace WexoCommon::IniProfile
