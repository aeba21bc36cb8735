/*
 * Tracks failed sign-in attempts per realm against two subjects, a user name and an address,
 * stored in the failed-attempts table under prefixed subject strings. lockedUntil reads both locks
 * and returns the one that ends later. recordFailure counts one failure against each subject and
 * reports the locks that failure set. recordSuccess and hasFailures touch only the user subject.
 * Each method does nothing while the policy is disabled, and LockoutNotice turns one lock into its
 * log line.
 */
#include "server/security/LoginThrottle.h"

#include "server/data/FailedAttempts.h"
#include "server/security/ServerClock.h"

namespace Server {
namespace {

// The "user:" and "address:" prefixes keep a user name spelled like an address from sharing that
// address's count.
std::string userSubject(std::string_view userName) { return "user:" + std::string(userName); }
std::string addressSubject(std::string_view address) { return "address:" + std::string(address); }

}  // namespace

std::optional<int64_t> LoginThrottle::lockedUntil(std::string_view realm, std::string_view userName,
                                                  std::string_view address, int64_t now) {
    if (!m_policy.enabled()) return std::nullopt;
    std::optional<int64_t> until = LockedUntil(m_db, realm, userSubject(userName), now);
    if (!address.empty()) {
        std::optional<int64_t> byAddress = LockedUntil(m_db, realm, addressSubject(address), now);
        // The later end wins: with the user locked until 1000 and the address until 1200, the
        // result is 1200. A lock on the address alone is returned as it is.
        if (byAddress && (!until || *byAddress > *until)) until = byAddress;
    }
    return until;
}

std::vector<Lockout> LoginThrottle::recordFailure(std::string_view realm, std::string_view userName,
                                                  std::string_view address, int64_t now) {
    std::vector<Lockout> locks;
    if (!m_policy.enabled()) return locks;
    // The window is in seconds, so 15 minutes gives 900. Widening to int64_t before multiplying
    // keeps a large minutes value from overflowing int.
    const int64_t window = int64_t{m_policy.minutes} * 60;
    // A Lockout is pushed only when CountFailure returns a time.
    if (auto until = CountFailure(m_db, realm, userSubject(userName), now, m_policy.userTries, window))
        locks.push_back({Lockout::Kind::User, std::string(userName), *until});
    // An empty address, as the card realm passes, counts the user subject only.
    if (address.empty()) return locks;
    if (auto until = CountFailure(m_db, realm, addressSubject(address), now, m_policy.addressTries, window))
        locks.push_back({Lockout::Kind::Address, std::string(address), *until});
    return locks;
}

// The time is not used, because clearing removes every counted failure of the user name whatever
// its age.
void LoginThrottle::recordSuccess(std::string_view realm, std::string_view userName, int64_t) {
    if (m_policy.enabled()) ClearFailures(m_db, realm, userSubject(userName));
}

bool LoginThrottle::hasFailures(std::string_view realm, std::string_view userName) {
    return m_policy.enabled() && CountedFailures(m_db, realm, userSubject(userName)) > 0;
}

std::string LockoutNotice(std::string_view realm, const Lockout& lockout, const LockoutPolicy& policy) {
    const bool byUser = lockout.kind == Lockout::Kind::User;
    // The tries quoted are the limit of the lock's own kind: userTries for a user, addressTries
    // for an address.
    const std::string who = byUser ? "sign-in as " + lockout.subject : "sign-in from " + lockout.subject;
    return who + " (" + std::string(realm) + ") refused until " + LogTimeText(lockout.until) + " after " +
           std::to_string(byUser ? policy.userTries : policy.addressTries) + " failures";
}

}  // namespace Server
