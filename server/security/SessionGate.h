// Which connection holds which login, when a connection that has not logged in may take a login over, and
// the standing check of every request.
//
// The protocol has no session token, so a reconnect is known only by its address. A connection that has not
// logged in takes over a login (resumes it) only when all of these hold:
// - the login's own connection has ended, or has sent nothing for more than kSilentSeconds (a main window
//   sends a keep-alive every 30 s; that half-open connection is then closed), and no other connection holds
//   the login; a restart of the back office ends every connection;
// - it comes from the login's address, at most `resumeMinutes` after that end (0: never);
// - the request names the login's merchant and shop (where it names them);
// - the user, merchant and shop are still enabled and the password is the one of the login.
// The resuming connection then holds the login, so a login is resumed at most once per loss. A login that no
// longer qualifies (too old, or its standing lost) is deleted. Single-threaded: the protocol's thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/Database.h"
#include "server/ProtocolServer.h"
#include "server/security/ServerClock.h"

namespace Server {

// The merchant and shop codes a request names, where it names them.
struct RequestScope {
    std::optional<std::string> merchantCode;
    std::optional<std::string> shopCode;
};

class SessionGate {
public:
    static constexpr int64_t kSilentSeconds = 90;
    static constexpr int64_t kSeenInterval = 60;  // how often a held login's last-seen time is stored

    SessionGate(Database& db, const ServerClock& clock, int resumeMinutes)
        : m_db(db), m_clock(clock), m_resumeMinutes(resumeMinutes) {}

    // A whole packet came on the session's connection.
    void packetArrived(ClientSession& session);
    // After a successful LOGIN (which recorded session.loginId): the session holds its login; a login the
    // same connection held before (`previousLoginId`) and this user's lost logins from the address are dropped.
    void loggedIn(ClientSession& session, int64_t previousLoginId);
    // Gives a session that has not logged in a login of its address by the rules above; the log line when it
    // did.
    std::optional<std::string> resume(ClientSession& session, const RequestScope& scope);
    // The log line when the session's login lost its standing (the login is then deleted and the connection
    // is to be closed); nullopt while it is good, or when the database could not tell (a failed read fails
    // the transaction it ran in).
    std::optional<std::string> lostStanding(ClientSession& session);
    void connectionClosed(ClientSession& session);

private:
    // When the login's connection was lost, or nullopt while a live connection holds it.
    std::optional<int64_t> lostAt(int64_t loginId, int64_t lastSeenAt, int64_t now) const;
    void release(ClientSession& session);

    Database& m_db;
    const ServerClock& m_clock;
    int m_resumeMinutes;
    std::unordered_map<int64_t, ClientSession*> m_holders;
};

}  // namespace Server
