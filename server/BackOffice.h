// The back office's request handling: control packets, the login gate, and one typed handler per command.
// A connection that has not logged in may go on with a lost login of its address (SessionGate); otherwise
// its first request other than LOGIN closes it. Every request of a logged-in connection first checks that
// its user, merchant and shop are still in good standing, and the requests that carry a password pass the
// guess limits (RequestGuards).
#pragma once

#include <optional>
#include <string>

#include "server/Database.h"
#include "server/ProtocolServer.h"
#include "server/ServerConfig.h"
#include "server/security/RequestGuards.h"
#include "server/security/ServerClock.h"
#include "server/security/SessionGate.h"

namespace Server {

class BackOffice : public PacketHandler {
public:
    BackOffice(Database& db, ServerConfig config, const ServerClock& clock)
        : m_db(db),
          m_config(config),
          m_clock(clock),
          m_gate(db, clock, config.resumeMinutes),
          m_guards(db, clock, config.lockout) {}
    HandledRequest handle(ClientSession& session, const uint8_t* packet, size_t length) override;
    [[nodiscard]] std::string commandName(const uint8_t* packet, size_t length) const override;
    void connectionClosed(ClientSession& session) override {
        std::lock_guard<std::mutex> databaseLock(m_db.mutex());
        m_gate.connectionClosed(session);
    }

private:
    struct Route;
    // The command a non-control packet names, or nullopt when it names none of ours.
    [[nodiscard]] std::optional<Route> routeOf(const uint8_t* packet, size_t length) const;
    HandledRequest handleControl(ClientSession& session, uint16_t service);
    // The answer that closes a connection that has not logged in and cannot resume a login; nullopt to run
    // the request. Sets `notice` when the connection has just resumed a login.
    std::optional<HandledRequest> admit(ClientSession& session, const Route& route, const uint8_t* packet,
                                        size_t length, std::string& notice);

    Database& m_db;
    ServerConfig m_config;
    const ServerClock& m_clock;
    SessionGate m_gate;
    RequestGuards m_guards;
};

}  // namespace Server
