#include "server/BackOffice.h"

#include <map>
#include <utility>

#include "common/Clock.h"
#include "protocol/Commands.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

using Protocol::ServiceKind;

// The result of a request whose reading or booking failed in the database, as the handlers answer a failed
// booking; the cashier shows its "unknown error".
constexpr uint8_t kStorageFailure = 255;

// Negative results in the log: -2 request did not parse, -3 the database failed (see storageFailure),
// -4 reply did not pack, -5 a resumed session named another merchant or shop, -6 the session's user,
// merchant or shop is no longer enabled (both: connection closed).
constexpr int kLogUnparsed = -2;
constexpr int kLogStorageFailure = -3;
constexpr int kLogUnpacked = -4;
constexpr int kLogOutsideSession = -5;
constexpr int kLogSessionEnded = -6;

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

// What a command's dispatch needs besides the handler's own context.
struct Call {
    HandlerContext& context;
    SessionGate& gate;
    RequestGuards& guards;
};

// The answer before the handler runs, read in the request's transaction: the connection closed when the
// session has lost its standing, or a refusal by the guess limits; nullopt to run the handler.
template <class Request, class Reply>
std::optional<HandledRequest> checkFirst(Call& call, uint16_t service, const Request& request,
                                         RequestGuards::Pass& pass) {
    HandlerContext& context = call.context;
    HandledRequest handled;
    handled.selector = static_cast<int>(context.header.selector);
    if constexpr (!std::is_same_v<Request, Protocol::LoginRequest>) {
        if (std::optional<std::string> lost = call.gate.lostStanding(context.session)) {
            handled.result = kLogSessionEnded;
            handled.closeConnection = true;
            handled.notice = *lost;
            return handled;
        }
    }
    std::optional<uint8_t> refusal = call.guards.refusal(context.session, request, pass);
    if (!refusal) return std::nullopt;
    // Only requests whose replies carry a result are ever refused here.
    handled.result = *refusal;
    if constexpr (requires(Reply reply) { reply.result; })
        handled.reply = packReply(context, service, Refusal<Reply>(*refusal));
    return handled;
}

// Runs the checks and the handler in one transaction and packs the reply with the request's headers. A
// success that changed something is committed only while the database file is still the one opened;
// otherwise nothing is kept and the answer is a storage failure.
template <class Request, class Reply, Reply (*Handler)(HandlerContext&, const Request&)>
HandledRequest runInTransaction(Call& call, uint16_t service, const Request& request, RequestGuards::Pass& pass) {
    HandlerContext& context = call.context;
    Transaction transaction(context.db);
    if (!transaction.active()) return storageFailure<Reply>(context, service);
    context.db.setActor({context.session.peerAddress, context.session.userName});
    const ClientSession sessionBefore = context.session;
    std::optional<HandledRequest> early = checkFirst<Request, Reply>(call, service, request, pass);
    if (transaction.failed()) return storageFailure<Reply>(context, service);
    if (early) {
        // A session that lost its standing has its login deleted; a refusal changed nothing.
        if (early->result == kLogSessionEnded) (void)transaction.commit();
        return *early;
    }
    HandledRequest handled;
    handled.selector = static_cast<int>(context.header.selector);
    const int64_t changesBefore = context.db.totalChanges();
    Reply reply = Handler(context, request);
    handled.result = resultOf(reply);
    std::string fileProblem;
    if (handled.result <= 0 && context.db.totalChanges() != changesBefore) fileProblem = context.db.fileProblem();
    // A refusal changes nothing: its transaction is rolled back whatever the handler did.
    const bool stored =
        handled.result > 0 ? !transaction.failed() : fileProblem.empty() && transaction.commit();
    if (!stored) {
        context.session = sessionBefore;
        HandledRequest failed = storageFailure<Reply>(context, service);
        if (!fileProblem.empty()) failed.notice = "nothing kept: " + fileProblem;
        return failed;
    }
    handled.reply = packReply(context, service, reply);
    if (handled.reply.empty()) handled.result = kLogUnpacked;
    return handled;
}

// Parses the request, runs it, and counts its answer against the guess limits (after its transaction, so
// that a refusal's rollback keeps the count).
template <class Request, class Reply, Reply (*Handler)(HandlerContext&, const Request&)>
HandledRequest invoke(Call& call, uint16_t service, const uint8_t* body, size_t length) {
    HandlerContext& context = call.context;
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
    RequestGuards::Pass pass;
    handled = runInTransaction<Request, Reply, Handler>(call, service, request, pass);
    if (handled.result != kLogSessionEnded) call.guards.count(context.session, request, pass, handled);
    return handled;
}

// The merchant and shop a request names, for choosing the login a new connection resumes; nullopt when
// the request does not parse.
template <class Request>
std::optional<RequestScope> scopeOf(const uint8_t* body, size_t length) {
    Request request;
    int count = 0x7FFFFFFF;
    if (Protocol::ParseMessage(body, length, &request, count) != Protocol::kCodecOk) return std::nullopt;
    RequestScope scope;
    if constexpr (requires { request.merchantCode; }) scope.merchantCode = request.merchantCode;
    if constexpr (requires { request.shopCode; }) scope.shopCode = request.shopCode;
    return scope;
}

using Invoke = HandledRequest (*)(Call&, uint16_t service, const uint8_t* body, size_t length);
using ScopeOf = std::optional<RequestScope> (*)(const uint8_t* body, size_t length);

struct Entry {
    const char* name;
    Invoke invoke;
    ScopeOf scope;
};

const std::map<std::pair<ServiceKind, uint16_t>, Entry>& dispatchTable() {
#define WEXO_DISPATCH_ROW(NAME, Camel, Kind, code, version, Request, Reply, ...)            \
    {{ServiceKind::Kind, code},                                                             \
     {#NAME, &invoke<Protocol::Request, Protocol::Reply, &Handle##Camel>, &scopeOf<Protocol::Request>}},
#define WEXO_IGNORE_ROUTE(...)
    static const std::map<std::pair<ServiceKind, uint16_t>, Entry> table{
        WEXO_COMMANDS(WEXO_DISPATCH_ROW, WEXO_IGNORE_ROUTE, WEXO_IGNORE_ROUTE)};
#undef WEXO_DISPATCH_ROW
#undef WEXO_IGNORE_ROUTE
    return table;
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
    // The web site's threads share the connection.
    std::lock_guard<std::mutex> databaseLock(m_db.mutex());
    m_gate.packetArrived(session);
    Protocol::OuterHeader outer;
    Protocol::ReadOuterHeader(packet, outer);
    if (Protocol::IsControlService(outer.service)) return handleControl(session, outer.service);
    const std::optional<Route> route = routeOf(packet, length);
    if (!route) {
        HandledRequest ignored;
        ignored.command = "IGNORED";
        return ignored;
    }
    std::string resumed;
    if (std::optional<HandledRequest> refused = admit(session, *route, packet, length, resumed)) return *refused;
    const int64_t loginBefore = session.loginId;
    HandlerContext context{m_db, session, m_config, route->inner, m_clock.now()};
    Call call{context, m_gate, m_guards};
    HandledRequest handled = route->entry->invoke(call, outer.service, packet + Protocol::kHeadersSize,
                                                  length - Protocol::kHeadersSize);
    handled.command = route->entry->name;
    if (handled.result == kLogOutsideSession) handled.command += "(outside the session)";
    if (handled.result == kLogSessionEnded) handled.command += "(session ended)";
    if (route->kind == ServiceKind::Login && handled.result == 0) m_gate.loggedIn(session, loginBefore);
    if (!resumed.empty() && !handled.closeConnection)
        handled.notice = handled.notice.empty() ? resumed : resumed + "; " + handled.notice;
    return handled;
}

std::optional<HandledRequest> BackOffice::admit(ClientSession& session, const Route& route, const uint8_t* packet,
                                                size_t length, std::string& notice) {
    if (route.kind == ServiceKind::Login || session.loggedIn) return std::nullopt;
    HandledRequest refused;
    refused.closeConnection = true;
    const std::optional<RequestScope> scope =
        route.entry->scope(packet + Protocol::kHeadersSize, length - Protocol::kHeadersSize);
    std::optional<std::string> resumed = scope ? m_gate.resume(session, *scope) : std::nullopt;
    if (resumed) {
        notice = *resumed;
        return std::nullopt;
    }
    refused.command = std::string(route.entry->name) + "(not logged in)";
    return refused;
}

}  // namespace Server
