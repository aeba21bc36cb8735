// One handler per command of the catalogue, declared from the command table so that the program does not
// link while a command lacks its handler. Each runs inside the request's transaction: returning a reply
// with a refusal result rolls nothing back by itself, so handlers check before they change anything.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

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
    // The back office's clock (ServerClock) when the request came: logins are recorded by it, so that the
    // test clock moves them too. Bookings keep the system time.
    int64_t now = 0;
};

// True when a request names the logged-in merchant (and shop): requests are scoped to the session.
inline bool IsSessionMerchant(const HandlerContext& context, std::string_view merchantCode) {
    return merchantCode == context.session.merchantCode;
}
inline bool IsSessionShop(const HandlerContext& context, std::string_view merchantCode, std::string_view shopCode) {
    return IsSessionMerchant(context, merchantCode) && shopCode == context.session.shopCode;
}

// Rows first..end (exclusive) of a list request, as SQL LIMIT and OFFSET: at most kMaxRowsPerReply rows.
inline constexpr int64_t kMaxRowsPerReply = 1000;
struct RowRange {
    int64_t limit = 0;
    int64_t offset = 0;
};
inline RowRange RowsBetween(uint32_t first, uint32_t end) {
    return {end > first ? std::min<int64_t>(int64_t{end} - first, kMaxRowsPerReply) : 0, int64_t{first}};
}

// A reply that is a refusal: its result byte alone.
template <class Reply>
Reply Refusal(uint8_t code) {
    Reply reply;
    reply.result = code;
    return reply;
}
// The same with one of the command's named results (protocol/messages/).
template <class Reply, class Result>
    requires std::is_enum_v<Result>
Reply Refusal(Result code) {
    return Refusal<Reply>(static_cast<uint8_t>(code));
}

#define WEXO_DECLARE_HANDLER(NAME, Camel, Kind, code, version, Request, Reply, ...) \
    Protocol::Reply Handle##Camel(HandlerContext& context, const Protocol::Request& request);
#define WEXO_IGNORE_ROUTE(...)
WEXO_COMMANDS(WEXO_DECLARE_HANDLER, WEXO_IGNORE_ROUTE, WEXO_IGNORE_ROUTE)
#undef WEXO_DECLARE_HANDLER
#undef WEXO_IGNORE_ROUTE

}  // namespace Server
