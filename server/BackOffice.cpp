#include "server/BackOffice.h"

#include <ctime>
#include <map>
#include <utility>

#include "common/Clock.h"
#include "protocol/Commands.h"
#include "server/data/LoginRecords.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

using Protocol::ServiceKind;

// The result of a request whose reading or booking failed in the database, as the handlers answer a failed
// booking; the cashier shows its "unknown error".
constexpr uint8_t kStorageFailure = 255;

// Negative results in the log: -2 request did not parse, -3 the database failed (see storageFailure),
// -4 reply did not pack, -5 a resumed session named another merchant or shop (connection closed).
constexpr int kLogUnparsed = -2;
constexpr int kLogStorageFailure = -3;
constexpr int kLogUnpacked = -4;
constexpr int kLogOutsideSession = -5;

template <class T>
int resultOf(const T& reply) {
    if constexpr (requires { reply.result; })
        return reply.result;
    else
        return -1;
}

// The whole reply packet with the request's headers; empty when it does not pack.
template <class Reply>
std::vector<uint8_t> packReply(const HandlerContext& context, uint16_t service, const Reply& reply) {
    Protocol::FieldSizer sizer;
    sizer(reply);
    std::vector<uint8_t> packet(Protocol::kHeadersSize + sizer.size());
    size_t packed = packet.size();
    Protocol::InnerHeader inner = context.header;
    if (Protocol::PackMessage(Protocol::OuterHeader{6, service}, inner, &reply, 1, packet.data(), packed) !=
        Protocol::kCodecOk)
        return {};
    packet.resize(packed);
    return packet;
}

// True when every merchant and shop code that the request names is the session's.
template <class Request>
bool NamesOnlySessionScope(const ClientSession& session, const Request& request) {
    if constexpr (requires { request.merchantCode; })
        if (request.merchantCode != session.merchantCode) return false;
    if constexpr (requires { request.shopCode; })
        if (request.shopCode != session.shopCode) return false;
    return true;
}

// A database failure: a refusal where the reply has a result, else no reply and the connection closed
// (a list cut short must never look whole). Nothing the handler did is kept.
template <class Reply>
HandledRequest storageFailure(HandlerContext& context, uint16_t service) {
    HandledRequest handled;
    handled.selector = static_cast<int>(context.header.selector);
    handled.result = kLogStorageFailure;
    if constexpr (requires(Reply reply) { reply.result; }) {
        handled.reply = packReply(context, service, Refusal<Reply>(kStorageFailure));
    }
    handled.closeConnection = handled.reply.empty();
    return handled;
}

// Parses the request, runs its handler in one transaction, packs the reply with the request's headers.
template <class Request, class Reply, Reply (*Handler)(HandlerContext&, const Request&)>
HandledRequest invoke(HandlerContext& context, uint16_t service, const uint8_t* body, size_t length) {
    HandledRequest handled;
    handled.selector = static_cast<int>(context.header.selector);
    Request request;
    int count = 0x7FFFFFFF;
    if (Protocol::ParseMessage(body, length, &request, count) != Protocol::kCodecOk) {
        handled.result = kLogUnparsed;
        return handled;
    }
    if (context.session.resumed && !NamesOnlySessionScope(context.session, request)) {
        handled.result = kLogOutsideSession;
        handled.closeConnection = true;
        return handled;
    }
    Transaction transaction(context.db);
    if (!transaction.active()) return storageFailure<Reply>(context, service);
    context.db.setActor({context.session.peerAddress, context.session.userName});
    const ClientSession sessionBefore = context.session;
    Reply reply = Handler(context, request);
    handled.result = resultOf(reply);
    // A refusal changes nothing: its transaction is rolled back whatever the handler did.
    const bool stored = handled.result > 0 ? !transaction.failed() : transaction.commit();
    if (!stored) {
        context.session = sessionBefore;
        return storageFailure<Reply>(context, service);
    }
    handled.reply = packReply(context, service, reply);
    if (handled.reply.empty()) handled.result = kLogUnpacked;
    return handled;
}

using Invoke = HandledRequest (*)(HandlerContext&, uint16_t service, const uint8_t* body, size_t length);

struct Entry {
    const char* name;
    Invoke invoke;
};

const std::map<std::pair<ServiceKind, uint16_t>, Entry>& dispatchTable() {
#define WEXO_DISPATCH_ROW(NAME, Camel, Kind, code, version, Request, Reply, ...)            \
    {{ServiceKind::Kind, code},                                                             \
     {#NAME, &invoke<Protocol::Request, Protocol::Reply, &Handle##Camel>}},
#define WEXO_IGNORE_ROUTE(...)
    static const std::map<std::pair<ServiceKind, uint16_t>, Entry> table{
        WEXO_COMMANDS(WEXO_DISPATCH_ROW, WEXO_IGNORE_ROUTE, WEXO_IGNORE_ROUTE)};
#undef WEXO_DISPATCH_ROW
#undef WEXO_IGNORE_ROUTE
    return table;
}

std::string resumedNotice(const ClientSession& session) {
    return "resumed the session of " + session.userName + " (" + session.merchantCode + "/" + session.shopCode +
           ") for " + session.peerAddress + ", logged in " +
           std::to_string(std::time(nullptr) - session.loginTime) + " s ago";
}

std::vector<uint8_t> controlReply(uint16_t service, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet(Protocol::kOuterHeaderSize + body.size());
    Protocol::WriteOuterHeader(packet.data(), {static_cast<uint32_t>(packet.size()), service});
    std::copy(body.begin(), body.end(), packet.begin() + Protocol::kOuterHeaderSize);
    return packet;
}

}  // namespace

HandledRequest BackOffice::handleControl(ClientSession& session, uint16_t service) {
    HandledRequest handled;
    handled.hasInnerHeader = false;
    if (service == Protocol::kServiceKeepAlive) {
        handled.command = "KEEP_ALIVE";
        WexoCommon::CalendarTime now = WexoCommon::NowUtc8();
        std::vector<uint8_t> body(8);
        Protocol::WriteU32(body.data(), WexoCommon::DateNumber(now));
        Protocol::WriteU32(body.data() + 4, WexoCommon::TimeNumber(now));
        handled.reply = controlReply(service, body);
    } else if (service == Protocol::kServiceIpCheck) {
        handled.command = "IP_CHECK";
        std::vector<uint8_t> body(session.peerAddress.begin(), session.peerAddress.end());
        body.push_back(0);
        handled.reply = controlReply(service, body);
    } else {
        handled.command = "CONTROL_" + std::to_string(service);
    }
    return handled;
}

struct BackOffice::Route {
    ServiceKind kind;
    Protocol::OuterHeader outer;
    Protocol::InnerHeader inner;
    const Entry* entry;
};

std::optional<BackOffice::Route> BackOffice::routeOf(const uint8_t* packet, size_t length) const {
    Route route{};
    Protocol::ReadOuterHeader(packet, route.outer);
    if (Protocol::IsControlService(route.outer.service) || length < Protocol::kHeadersSize) return std::nullopt;
    Protocol::ReadInnerHeader(packet + Protocol::kOuterHeaderSize, route.inner);
    if (route.outer.service == Protocol::kServiceLogin) {
        route.kind = ServiceKind::Login;
    } else if (route.outer.service == m_config.memberService) {
        route.kind = ServiceKind::Member;
    } else if (route.outer.service == m_config.storeService) {
        route.kind = ServiceKind::Store;
    } else {
        return std::nullopt;
    }
    auto found = dispatchTable().find({route.kind, route.inner.command});
    if (found == dispatchTable().end()) return std::nullopt;
    route.entry = &found->second;
    return route;
}

std::string BackOffice::commandName(const uint8_t* packet, size_t length) const {
    const std::optional<Route> route = routeOf(packet, length);
    return route ? std::string(route->entry->name) : std::string();
}

HandledRequest BackOffice::handle(ClientSession& session, const uint8_t* packet, size_t length) {
    Protocol::OuterHeader outer;
    Protocol::ReadOuterHeader(packet, outer);
    if (Protocol::IsControlService(outer.service)) return handleControl(session, outer.service);
    const std::optional<Route> route = routeOf(packet, length);
    if (!route) {
        HandledRequest ignored;
        ignored.command = "IGNORED";
        return ignored;
    }
    // The web site's threads share the connection.
    std::lock_guard<std::mutex> databaseLock(m_db.mutex());
    const bool resuming = route->kind != ServiceKind::Login && !session.loggedIn;
    if (resuming && !resumeSession(session)) {
        HandledRequest refused;
        refused.command = std::string(route->entry->name) + "(not logged in)";
        refused.closeConnection = true;
        return refused;
    }
    HandlerContext context{m_db, session, m_config, route->inner};
    HandledRequest handled = route->entry->invoke(context, outer.service, packet + Protocol::kHeadersSize,
                                                  length - Protocol::kHeadersSize);
    handled.command = route->entry->name;
    if (handled.result == kLogOutsideSession) handled.command += "(outside the session)";
    if (resuming && !handled.closeConnection) handled.notice = resumedNotice(session);
    return handled;
}

bool BackOffice::resumeSession(ClientSession& session) {
    if (m_config.resumeHours <= 0) return false;
    return ResumeLogin(m_db, session, int64_t{m_config.resumeHours} * 3600, std::time(nullptr));
}

}  // namespace Server
