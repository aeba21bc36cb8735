// Limits on guessing passwords: after too many failed sign-ins for one user name, or from one address,
// further attempts are refused until a lockout has passed. Counters live in the database, so a restart
// does not reset them. The caller serialises use of the database.
#pragma once

#include <cstdint>
#include <string>

#include "server/Database.h"

namespace Server {

struct LockoutPolicy {
    int userTries = 5;       // failures of one user name before it is locked
    int addressTries = 20;   // failures from one address before it is locked
    int minutes = 15;        // how long failures count and a lockout lasts
};

class LoginThrottle {
public:
    LoginThrottle(Database& db, LockoutPolicy policy);

    // When the user name or the address may try again (seconds since the epoch); `now` or earlier when
    // neither is locked. `realm` keeps the counters of different sign-ins apart ("web").
    int64_t lockedUntil(const std::string& realm, const std::string& userName, const std::string& address,
                        int64_t now);
    void recordFailure(const std::string& realm, const std::string& userName, const std::string& address,
                       int64_t now);
    // A successful sign-in clears the user name's failures (the address's stay).
    void recordSuccess(const std::string& realm, const std::string& userName, int64_t now);

private:
    Database& m_db;
    LockoutPolicy m_policy;
};

}  // namespace Server
