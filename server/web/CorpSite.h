// The merchant's web back office under /corp/ on the back office's HTTP port: sign-in, the day's takings,
// bookings and their reconciliation, members, products and stock, commissions. It shares the protocol's
// database connection under db.mutex() and writes through the same storage functions and transactions.
#pragma once

#include <cstdint>
#include <functional>

#include "server/Database.h"
#include "server/web/WebSessions.h"

namespace httplib {
class Server;
}

namespace Server {

class LoginThrottle;

class CorpSite {
public:
    // `clock` gives the time in seconds since the epoch (sessions, lockouts, today).
    CorpSite(Database& db, LoginThrottle& throttle, std::function<int64_t()> clock);
    // Adds the site's routes; call once, before the server starts.
    void addRoutes(httplib::Server& server);

private:
    Database& m_db;
    LoginThrottle& m_throttle;
    std::function<int64_t()> m_clock;
    Web::WebSessions m_sessions;
};

}  // namespace Server
