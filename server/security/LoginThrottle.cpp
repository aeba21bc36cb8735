#include "server/security/LoginThrottle.h"

#include <algorithm>

namespace Server {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS login_failures(
    realm TEXT NOT NULL, subject TEXT NOT NULL,   -- subject: 'user:<name>' or 'address:<address>'
    failures INTEGER NOT NULL, first_at INTEGER NOT NULL, locked_until INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(realm, subject));
)sql";

}  // namespace

LoginThrottle::LoginThrottle(Database& db, LockoutPolicy policy) : m_db(db), m_policy(policy) {
    (void)m_db.exec(kSchema);
}

int64_t LoginThrottle::lockedUntil(const std::string& realm, const std::string& userName,
                                   const std::string& address, int64_t now) {
    Statement select = m_db.prepare(
        "SELECT COALESCE(MAX(locked_until), 0) FROM login_failures WHERE realm = ? AND subject IN (?, ?)");
    select.bind(1, realm).bind(2, "user:" + userName).bind(3, "address:" + address);
    return std::max(now, select.step() ? select.columnInt(0) : 0);
}

void LoginThrottle::recordFailure(const std::string& realm, const std::string& userName,
                                  const std::string& address, int64_t now) {
    const int64_t window = int64_t{m_policy.minutes} * 60;
    Transaction transaction(m_db);
    for (const auto& [subject, tries] : {std::pair{"user:" + userName, m_policy.userTries},
                                         std::pair{"address:" + address, m_policy.addressTries}}) {
        // Failures older than the window start counting afresh.
        Statement count = m_db.prepare(
            "INSERT INTO login_failures(realm, subject, failures, first_at) VALUES(?1, ?2, 1, ?3)"
            " ON CONFLICT(realm, subject) DO UPDATE SET"
            " failures = CASE WHEN first_at + ?4 < ?3 THEN 1 ELSE failures + 1 END,"
            " first_at = CASE WHEN first_at + ?4 < ?3 THEN ?3 ELSE first_at END");
        count.bind(1, realm).bind(2, subject).bind(3, now).bind(4, window);
        if (!count.run()) return;
        Statement lock = m_db.prepare(
            "UPDATE login_failures SET locked_until = ?1, failures = 0, first_at = ?2"
            " WHERE realm = ?3 AND subject = ?4 AND failures >= ?5");
        lock.bind(1, now + window).bind(2, now).bind(3, realm).bind(4, subject).bind(5, int64_t{tries});
        if (!lock.run()) return;
    }
    (void)transaction.commit();
}

void LoginThrottle::recordSuccess(const std::string& realm, const std::string& userName, int64_t) {
    Statement clear = m_db.prepare("DELETE FROM login_failures WHERE realm = ? AND subject = ?");
    (void)clear.bind(1, realm).bind(2, "user:" + userName).run();
}

}  // namespace Server
