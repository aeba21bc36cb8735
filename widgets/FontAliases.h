// The windows ask for "宋体", which this system does not have; the project ships a fontconfig alias
// (res/fonts/wexo-fonts.conf) that draws it with WenQuanYi Micro Hei and otherwise keeps the system's own
// configuration.
#pragma once

#include <string>

namespace WexoWidgets {

// Writes the shipped configuration to a private folder of the user (the runtime folder, else the cache
// folder) and points FONTCONFIG_FILE at it, so that fontconfig reads the system configuration plus the
// alias. Call it before the QApplication exists. A FONTCONFIG_FILE already set is kept as the included
// configuration. False when the file cannot be written (the fonts then fall back to the system's choice).
[[nodiscard]] bool installFontAliases();

// The shipped configuration, with `systemConfig` as the included configuration.
[[nodiscard]] std::string fontAliasConfig(const std::string& systemConfig);

}  // namespace WexoWidgets
