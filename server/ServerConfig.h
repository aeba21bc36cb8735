// Settings of one back-office run.
#pragma once

#include <cstdint>

namespace Server {

struct ServerConfig {
    uint16_t memberService = 150;  // assigned to clients at login; replies stay in 100..199
    uint16_t storeService = 350;   // replies stay in 300..399
    // A connection that has not logged in goes on with the last login made from its peer address when
    // that login is at most this many hours old; 0: never.
    int resumeHours = 12;
};

}  // namespace Server
