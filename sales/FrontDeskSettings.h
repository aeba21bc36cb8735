// The counter settings the front-desk main windows load when they open.
#pragma once

#include <optional>
#include <string>

#include "common/Settings.h"

namespace Sales {

inline constexpr char kNoWorkingFolder[] = "获取程序当前路径失败!";

// Reads pelgo.ini of the working folder into `settings`. False, with the earlier values kept, when the
// working folder cannot be had.
[[nodiscard]] inline bool LoadFrontDeskSettings(WexoCommon::PelgoSettings& settings) {
    const std::optional<std::string> path = WexoCommon::PelgoIniPath();
    if (!path) return false;
    settings = WexoCommon::ReadPelgoSettings(*path);
    return true;
}

}  // namespace Sales
