// What the cashier logged in with; the user name is printed on receipts as the cashier.
#pragma once

#include <cstdint>
#include <string>

namespace App {

struct LoginCredentials {
    std::string userName;        // exactly as typed
    std::string passwordDigest;  // MD5 hex of userName followed by the MD5 hex of the password
    uint8_t loginType = 2;
};

}  // namespace App
