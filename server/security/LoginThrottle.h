// Limits on guessing passwords, kept per realm ("protocol" for LOGIN, "web" for the web back office's
// sign-in, "card" for member card passwords): a user name (or card) that fails `userTries` times within
// `minutes`, or an address that fails `addressTries` times, is refused for `minutes`. The counts live in the
// database (table failed_attempts), so a restart does not reset them. Times are seconds since 1970 from the
// caller's clock (ServerClock), so that tests can move them on.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Database.h"

namespace Server {

struct LockoutPolicy {
    int userTries = 5;      // per user name or card; 0 switches every limit off
    int addressTries = 20;  // per address (and wrong card passwords in a row per connection)
    int minutes = 15;       // the window the failures count in, and how long a lock lasts

    [[nodiscard]] bool enabled() const { return userTries > 0 && addressTries > 0 && minutes > 0; }
};

// A lock that a failure has just set.
struct Lockout {
    enum class Kind { User, Address } kind;
    std::string subject;  // the user name (or card), or the address
    int64_t until = 0;
};

class LoginThrottle {
public:
    LoginThrottle(Database& db, LockoutPolicy policy) : m_db(db), m_policy(policy) {}

    // When the later of the user name's and the address's locks ends, if either is locked at `now`. An empty
    // address is not looked at.
    [[nodiscard]] std::optional<int64_t> lockedUntil(std::string_view realm, std::string_view userName,
                                                     std::string_view address, int64_t now);
    // Counts a failed attempt against the user name and (unless empty) the address; returns the locks it set.
    std::vector<Lockout> recordFailure(std::string_view realm, std::string_view userName, std::string_view address,
                                       int64_t now);
    // A successful attempt forgets the user name's failures (not the address's: one good account must not
    // clear the count of an address that guesses others).
    void recordSuccess(std::string_view realm, std::string_view userName, int64_t now);
    // True when failures of the user name count (a success would have something to clear).
    [[nodiscard]] bool hasFailures(std::string_view realm, std::string_view userName);

    const LockoutPolicy& policy() const { return m_policy; }

private:
    Database& m_db;
    LockoutPolicy m_policy;
};

// The log line of a lock: "sign-in as cashier (protocol) refused until 2024-05-01 13:40:00 after 5 failures".
std::string LockoutNotice(std::string_view realm, const Lockout& lockout, const LockoutPolicy& policy);

}  // namespace Server
