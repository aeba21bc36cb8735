// Failed attempts (wrong passwords) counted per realm and subject, kept in the database so that a restart
// does not reset them. A subject is what the attempts are held against: a user name, an address, a card.
// Each function is one statement or two, outside any transaction of the caller's making or inside one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/Database.h"

namespace Server {

// When the subject's lock ends, if it is locked at `now` (seconds since 1970).
[[nodiscard]] std::optional<int64_t> LockedUntil(Database& db, std::string_view realm, std::string_view subject,
                                                 int64_t now);

// Counts one failure at `now`. Failures count within a window of `windowSeconds` that begins with the first
// one; the `tries`-th failure in a window locks the subject for `windowSeconds` and starts the count again.
// Returns the end of the lock when this failure set one. Old rows of the realm are dropped on the way.
std::optional<int64_t> CountFailure(Database& db, std::string_view realm, std::string_view subject, int64_t now,
                                    int tries, int64_t windowSeconds);

// How many failures of the subject count now (in its current window).
[[nodiscard]] int64_t CountedFailures(Database& db, std::string_view realm, std::string_view subject);

// Forgets the subject's failures (after a success); a lock stays.
void ClearFailures(Database& db, std::string_view realm, std::string_view subject);

}  // namespace Server
