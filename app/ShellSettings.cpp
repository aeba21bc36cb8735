/*
 * Reads the shell settings from environment variables, treating unset and empty alike, and builds
 * the back-office login address.
 */
#include "app/ShellSettings.h"

#include <cstdlib>

namespace App {
namespace {

// An empty value counts as unset and gives the fallback.
std::string environment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

ShellSettings ShellSettings::fromEnvironment() {
    ShellSettings settings;
    settings.supportText = environment("VELMARINDO_SUPPORT_TEXT", "客服电话：400-000-0000");
    settings.websiteUrl = environment("VELMARINDO_WEBSITE_URL", "http://www.example.com/");
    settings.backOfficeUrl = environment("VELMARINDO_BACK_OFFICE_URL", "");
    return settings;
}

std::string BackOfficeLoginUrl(const ShellSettings& settings, const std::string& uploadHost) {
    std::string base = settings.backOfficeUrl.empty() ? "http://" + uploadHost : settings.backOfficeUrl;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/corp/login.jsp";
}

}  // namespace App
