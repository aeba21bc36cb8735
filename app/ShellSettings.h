// Texts and addresses that belong to whoever runs the system rather than to the program. Each is read from
// an environment variable, with a neutral placeholder when it is not set.
#pragma once

#include <string>

namespace App {

struct ShellSettings {
    // VELMARINDO_SUPPORT_TEXT: the support line shown in the login window's status label.
    std::string supportText;
    // VELMARINDO_WEBSITE_URL: the page the login window's picture button opens.
    std::string websiteUrl;
    // VELMARINDO_BACK_OFFICE_URL: scheme, host and port of the back-office web site; empty means
    // "http://" followed by the UPLOAD_HOST of the network entry the cashier logged in with.
    std::string backOfficeUrl;

    [[nodiscard]] static ShellSettings fromEnvironment();
};

// The back office's login page: the base address followed by "/corp/login.jsp".
[[nodiscard]] std::string BackOfficeLoginUrl(const ShellSettings& settings, const std::string& uploadHost);

}  // namespace App
