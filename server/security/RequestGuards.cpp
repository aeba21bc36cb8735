/*
 * Implements the two halves of the request guards. The refusal helpers run before the handler:
 * they check locks and fill a Pass. The count helpers run after it: they read handled.result and
 * update the counts through LoginThrottle. The Pass carries what the check found, so the count
 * knows whether a success has failures to clear and whether a refused card must not be counted
 * again. Card counts use realm "card" with an empty address, keyed per member, while
 * session.wrongCardPasswordsInRow counts per connection.
 */
#include "server/security/RequestGuards.h"

namespace Server {
namespace {

constexpr const char* kLoginRealm = "protocol";
constexpr const char* kCardRealm = "card";

void addNotice(HandledRequest& handled, const std::string& line) {
    // Several lock lines are joined with "; ".
    handled.notice += handled.notice.empty() ? line : "; " + line;
}

}  // namespace

std::optional<uint8_t> RequestGuards::loginRefusal(const ClientSession& session, const std::string& userName,
                                                   Pass& pass) {
    // This is read before the handler, so that a later success writes to the database only when
    // there is something to clear.
    pass.hadFailures = m_throttle.hasFailures(kLoginRealm, userName);
    if (!m_throttle.lockedUntil(kLoginRealm, userName, session.peerAddress, m_clock.now())) return std::nullopt;
    // A lock on either the user name or the address answers WrongPassword, so a locked account
    // looks like a wrong password.
    return static_cast<uint8_t>(Protocol::LoginResult::WrongPassword);
}

void RequestGuards::countLogin(ClientSession& session, const std::string& userName, const Pass& pass,
                               HandledRequest& handled) {
    const int64_t now = m_clock.now();
    using Protocol::LoginResult;
    // Only Ok, WrongPassword and NoSuchUser are acted on; any other result is neither counted nor
    // cleared.
    if (handled.result == static_cast<int>(LoginResult::Ok)) {
        if (pass.hadFailures) m_throttle.recordSuccess(kLoginRealm, userName, now);
    } else if (handled.result == static_cast<int>(LoginResult::WrongPassword) ||
               handled.result == static_cast<int>(LoginResult::NoSuchUser)) {
        for (const Lockout& lock : m_throttle.recordFailure(kLoginRealm, userName, session.peerAddress, now))
            addNotice(handled, LockoutNotice(kLoginRealm, lock, m_throttle.policy()));
    }
}

std::optional<uint8_t> RequestGuards::cardRefusal(const ClientSession& session,
                                                  const std::optional<MemberRow>& member, uint8_t wrongPassword,
                                                  Pass& pass) {
    // With no member found, cardKey stays empty: countCard then skips the card count, but the
    // per-connection count still applies.
    if (!member) return std::nullopt;
    // For example, merchant "M1" and member id 42 give the key "M1/42", so equal ids under
    // different merchants never share a count.
    pass.cardKey = session.merchantCode + "/" + std::to_string(member->id);
    pass.cardNumber = member->record.cardNumber;
    pass.hadFailures = m_throttle.hasFailures(kCardRealm, pass.cardKey);
    // The empty address makes lockedUntil check the card subject only.
    pass.locked = m_throttle.lockedUntil(kCardRealm, pass.cardKey, "", m_clock.now()).has_value();
    return pass.locked ? std::optional<uint8_t>(wrongPassword) : std::nullopt;
}

void RequestGuards::countCard(ClientSession& session, const Pass& pass, uint8_t wrongPassword,
                              HandledRequest& handled) {
    const LockoutPolicy& policy = m_throttle.policy();
    if (handled.result == Protocol::kSuccessResult) {
        // A success ends the run of wrong card passwords on this connection.
        session.wrongCardPasswordsInRow = 0;
        if (pass.hadFailures) m_throttle.recordSuccess(kCardRealm, pass.cardKey, m_clock.now());
        return;
    }
    // Results other than this command's wrong-password leave every count as it is, and a disabled
    // policy also turns off the per-connection close.
    if (handled.result != wrongPassword || !policy.enabled()) return;
    // A refusal caused by the lock is not counted against the card again. The notice quotes
    // userTries because the card is counted as the user subject.
    if (!pass.cardKey.empty() && !pass.locked)
        for (const Lockout& lock : m_throttle.recordFailure(kCardRealm, pass.cardKey, "", m_clock.now()))
            addNotice(handled, "card " + pass.cardNumber + " (" + session.merchantCode +
                                   "): password requests refused until " + LogTimeText(lock.until) + " after " +
                                   std::to_string(policy.userTries) + " wrong passwords");
    // This count includes locked refusals and unknown members. With addressTries 20, the 20th
    // wrong card password in a row closes the connection after the answer.
    if (++session.wrongCardPasswordsInRow >= policy.addressTries) {
        handled.closeConnection = true;
        addNotice(handled, "closed the connection from " + session.peerAddress + " after " +
                               std::to_string(session.wrongCardPasswordsInRow) + " wrong card passwords in a row");
    }
}

}  // namespace Server
