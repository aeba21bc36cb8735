// The last successful login of each peer address, kept in the database so that it outlives a restart of
// the back office: a client that lost its connection goes on with that session on a new connection
// without logging in again.
#pragma once

#include <cstdint>

#include "server/Database.h"
#include "server/ProtocolServer.h"

namespace Server {

// Keeps the session that has just logged in as the last login of its peer address, made at `now`
// (seconds since 1970). False when the database refuses.
[[nodiscard]] bool RecordLogin(Database& db, const ClientSession& session, int64_t now);

// Gives a session that has not logged in the user, merchant and shop of the last login of its peer
// address, when that login is at most `maxAgeSeconds` old at `now` and its user is still active in that
// shop. False, with the session unchanged, otherwise.
[[nodiscard]] bool ResumeLogin(Database& db, ClientSession& session, int64_t maxAgeSeconds, int64_t now);

}  // namespace Server
