// Settings of one back-office run.
#pragma once

#include <cstdint>

#include "server/security/LoginThrottle.h"

namespace Server {

struct ServerConfig {
    uint16_t memberService = 150;  // assigned to clients at login; replies stay in 100..199
    uint16_t storeService = 350;   // replies stay in 300..399
    // How long after a connection is lost a new connection from its address may go on with its login
    // without logging in (SessionGate); 0: never.
    int resumeMinutes = 30;
    // Limits on guessing LOGIN and member card passwords (RequestGuards).
    LockoutPolicy lockout;
};

}  // namespace Server
