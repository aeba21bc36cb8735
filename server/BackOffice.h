// The back office's request handling: control packets, the login gate, and one typed handler per command.
// A connection that has not logged in goes on with the last login of its peer address (see
// ServerConfig::resumeHours); without one, its first request other than LOGIN closes it.
#pragma once

#include <optional>
#include <string>

#include "server/Database.h"
#include "server/ProtocolServer.h"
#include "server/ServerConfig.h"

namespace Server {

class BackOffice : public PacketHandler {
public:
    BackOffice(Database& db, ServerConfig config) : m_db(db), m_config(config) {}
    HandledRequest handle(ClientSession& session, const uint8_t* packet, size_t length) override;
    [[nodiscard]] std::string commandName(const uint8_t* packet, size_t length) const override;

private:
    struct Route;
    // The command a non-control packet names, or nullopt when it names none of ours.
    [[nodiscard]] std::optional<Route> routeOf(const uint8_t* packet, size_t length) const;
    HandledRequest handleControl(ClientSession& session, uint16_t service);
    bool resumeSession(ClientSession& session);
    Database& m_db;
    ServerConfig m_config;
};

}  // namespace Server
