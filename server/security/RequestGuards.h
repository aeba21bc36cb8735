// Guess limits around the requests that carry a password, applied by the dispatch before and after the
// handler runs (outside the request's transaction, so that a refusal's rollback keeps the count):
// - LOGIN (realm "protocol"): a user name or an address locked by LoginThrottle is refused as a wrong
//   password; wrong passwords and unknown users count, a success clears the user name's count.
// - The member bookings that check a card password (realm "card", one count per member): a locked card's
//   requests are refused with the command's own wrong-password result, whatever the password, so the
//   cashier's message stays right; a connection that sends `addressTries` wrong card passwords in a row is
//   closed after the answer.
// Each lock that a failure sets gives one log line; no password or digest is ever logged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/CommandTable.h"
#include "server/Database.h"
#include "server/ProtocolServer.h"
#include "server/data/Members.h"
#include "server/security/LoginThrottle.h"
#include "server/security/ServerClock.h"

namespace Server {

// The wrong-password result of each command that checks a member's card password.
constexpr auto WrongCardPassword(const Protocol::ConsumeRequest*) { return Protocol::ConsumeResult::WrongPassword; }
constexpr auto WrongCardPassword(const Protocol::RechargeRequest*) { return Protocol::RechargeResult::WrongPassword; }
constexpr auto WrongCardPassword(const Protocol::GivePointsRequest*) {
    return Protocol::GivePointsResult::WrongPassword;
}
constexpr auto WrongCardPassword(const Protocol::OrderPackageRequest*) {
    return Protocol::OrderPackageResult::WrongPassword;
}
constexpr auto WrongCardPassword(const Protocol::PackageItemConsumeRequest*) {
    return Protocol::PackageItemConsumeResult::WrongPassword;
}
constexpr auto WrongCardPassword(const Protocol::BuyTimesRequest*) { return Protocol::BuyTimesResult::WrongPassword; }
constexpr auto WrongCardPassword(const Protocol::TimesItemConsumeRequest*) {
    return Protocol::TimesItemConsumeResult::WrongPassword;
}

template <class Request>
concept ChecksCardPassword = requires(const Request* request) { WrongCardPassword(request); };

template <ChecksCardPassword Request>
constexpr uint8_t WrongCardPasswordResult() {
    return static_cast<uint8_t>(WrongCardPassword(static_cast<const Request*>(nullptr)));
}

class RequestGuards {
public:
    // What the guard found before the handler ran, for the count afterwards.
    struct Pass {
        std::string cardKey;     // the member's key; empty when no member was found
        std::string cardNumber;  // for the log
        bool locked = false;     // refused because the card is locked: not counted against the card again
        bool hadFailures = false;  // the user name or card had failures counted (a success clears them)
    };

    RequestGuards(Database& db, const ServerClock& clock, LockoutPolicy policy)
        : m_db(db), m_clock(clock), m_throttle(db, policy) {}

    // The result to refuse the request with at once, without running its handler; nullopt to run it.
    template <class Request>
    std::optional<uint8_t> refusal(const ClientSession& session, const Request& request, Pass& pass) {
        if constexpr (std::is_same_v<Request, Protocol::LoginRequest>) {
            return loginRefusal(session, request.userName, pass);
        } else if constexpr (ChecksCardPassword<Request>) {
            std::optional<MemberRow> member;
            if constexpr (requires { request.cardNumber; })
                member = LoadMemberByCard(m_db, session.merchantCode, request.cardNumber);
            else
                member = LoadMemberById(m_db, session.merchantCode, request.memberId);
            return cardRefusal(session, member, WrongCardPasswordResult<Request>(), pass);
        } else {
            return std::nullopt;
        }
    }

    // Counts the answer (`handled.result`) of a request that carries a password; adds the log lines of the
    // locks it sets to `handled.notice` and may close the connection. It writes only when there is
    // something to count or to clear, so that a success adds no write after its commit.
    template <class Request>
    void count(ClientSession& session, const Request& request, const Pass& pass, HandledRequest& handled) {
        if constexpr (std::is_same_v<Request, Protocol::LoginRequest>)
            countLogin(session, request.userName, pass, handled);
        else if constexpr (ChecksCardPassword<Request>)
            countCard(session, pass, WrongCardPasswordResult<Request>(), handled);
    }

private:
    std::optional<uint8_t> loginRefusal(const ClientSession& session, const std::string& userName, Pass& pass);
    void countLogin(ClientSession& session, const std::string& userName, const Pass& pass, HandledRequest& handled);
    std::optional<uint8_t> cardRefusal(const ClientSession& session, const std::optional<MemberRow>& member,
                                       uint8_t wrongPassword, Pass& pass);
    void countCard(ClientSession& session, const Pass& pass, uint8_t wrongPassword, HandledRequest& handled);

    Database& m_db;
    const ServerClock& m_clock;
    LoginThrottle m_throttle;
};

}  // namespace Server
