// One handler per command of the catalogue, declared from the command table so that the program does not
// link while a command lacks its handler. Each runs inside the request's transaction: returning a reply
// with a refusal result rolls nothing back by itself, so handlers check before they change anything.
#pragma once

#include "protocol/CommandTable.h"
#include "protocol/Packet.h"
#include "server/Database.h"
#include "server/ProtocolServer.h"
#include "server/ServerConfig.h"

namespace Server {

struct HandlerContext {
    Database& db;
    ClientSession& session;
    const ServerConfig& config;
    const Protocol::InnerHeader& header;
};

#define WEXO_DECLARE_HANDLER(NAME, Camel, Kind, code, version, Request, Reply, ...) \
    Protocol::Reply Handle##Camel(HandlerContext& context, const Protocol::Request& request);
#define WEXO_IGNORE_ROUTE(...)
WEXO_COMMANDS(WEXO_DECLARE_HANDLER, WEXO_IGNORE_ROUTE, WEXO_IGNORE_ROUTE)
#undef WEXO_DECLARE_HANDLER
#undef WEXO_IGNORE_ROUTE

}  // namespace Server
