// The merchants' web back-office users: a table of their own, passwords kept as Argon2id hashes (libsodium).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "server/Database.h"

namespace Server {

const char* WebUserSchema();

// Adds the demo merchant's web user admin / 123456.
[[nodiscard]] bool SeedWebUserDemo(Database& db);

struct WebUser {
    int64_t id = 0;
    std::string name;
    std::string merchantCode;
    std::string merchantName;
};

// The active user of an active merchant whose name and password match; nullopt otherwise. Hashing is
// memory-hard and runs one at a time, so parallel sign-ins cannot exhaust memory.
std::optional<WebUser> CheckWebUser(Database& db, const std::string& name, const std::string& password);

}  // namespace Server
