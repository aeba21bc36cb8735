// Private-profile INI files, read and written with the lookup rules the settings files rely on:
// section and key names compare case-insensitively, spaces around names and values are ignored, one pair
// of matching quotes around a value is removed, a missing file/section/key yields the default, and
// writing creates the file, the section and the key as needed. Files are GBK on disk, UTF-8 in memory.
#pragma once

#include <string>
#include <string_view>

namespace WexoCommon::IniProfile {

// The value as an integer: optional sign and decimal digits (or 0x and hex digits); text that does not
// start with a number reads as 0; a missing key gives defaultValue.
int GetInt(std::string_view section, std::string_view key, int defaultValue, const std::string& path);

// The value as text, cut to at most bufferSize - 1 GBK bytes (never splitting a character), as a
// caller's buffer of bufferSize bytes would hold it. A missing key gives defaultValue, cut the same way.
std::string GetString(std::string_view section, std::string_view key, std::string_view defaultValue,
                      size_t bufferSize, const std::string& path);

// Sets key=value in section, keeping the place of an existing key; false when the file cannot be
// written or the value cannot be written in GBK.
[[nodiscard]] bool WriteString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path);

}  // namespace WexoCommon::IniProfile
