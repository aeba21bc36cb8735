// Settings of one back-office run.
#pragma once

#include <cstdint>

namespace Server {

struct ServerConfig {
    uint16_t memberService = 150;  // assigned to clients at login; replies stay in 100..199
    uint16_t storeService = 350;   // replies stay in 300..399
};

}  // namespace Server
