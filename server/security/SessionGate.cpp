/*
 * Keeps m_holders, mapping a login id to the session holding it, next to the stored login records
 * and their last-seen times, and combines the two to judge whether a login's connection is lost.
 * packetArrived refreshes the in-memory packet time and throttles last-seen writes. loggedIn
 * registers the holder and purges this user's stale records. resume walks the address's records to
 * take one over. lostStanding and connectionClosed release the hold. Write results are ignored: a
 * failed write leaves only an older time or an extra record.
 */
#include "server/security/SessionGate.h"

#include "server/data/LoginRecords.h"

namespace Server {
namespace {

bool inScope(const LoginRecord& record, const RequestScope& scope) {
    // A code the request does not name matches any record.
    return (!scope.merchantCode || *scope.merchantCode == record.merchantCode) &&
           (!scope.shopCode || *scope.shopCode == record.shopCode);
}

std::string sessionName(const ClientSession& session) {
    return session.userName + " (" + session.merchantCode + "/" + session.shopCode + ")";
}

}  // namespace

void SessionGate::packetArrived(ClientSession& session) {
    const int64_t now = m_clock.now();
    session.lastPacketAt = now;
    // A loginId of 0 means no login is held. Writes are spaced by kSeenInterval: after a store at
    // 100, a packet at 130 is skipped (30 < 60) and one at 165 stores.
    if (session.loginId == 0 || now - session.lastSeenStored < kSeenInterval) return;
    // A failure only makes the time older: the login then counts as lost a little earlier after a restart.
    (void)TouchLogin(m_db, session.loginId, now);
    session.lastSeenStored = now;
}

void SessionGate::loggedIn(ClientSession& session, int64_t previousLoginId) {
    // A login that the same connection held before is dropped from the holders and deleted.
    if (previousLoginId != 0 && previousLoginId != session.loginId) {
        m_holders.erase(previousLoginId);
        (void)DeleteLogin(m_db, previousLoginId);
    }
    if (session.loginId == 0) return;
    // Registering first keeps the purge loop below from deleting the new login, whose record now
    // has a holder.
    m_holders[session.loginId] = &session;
    session.lastSeenStored = session.loginTime;
    // Only records of this user with no holding connection are deleted.
    for (const LoginRecord& record : LoginsFrom(m_db, session.peerAddress))
        if (record.userName == session.userName && !m_holders.count(record.id)) (void)DeleteLogin(m_db, record.id);
}

std::optional<int64_t> SessionGate::lostAt(int64_t loginId, int64_t lastSeenAt, int64_t now) const {
    auto holder = m_holders.find(loginId);
    // With no holder the connection has ended, so the loss dates from the stored last-seen time.
    if (holder == m_holders.end()) return lastSeenAt;
    const int64_t silentSince = holder->second->lastPacketAt;
    // With kSilentSeconds 90 and a last packet at 1000, the login counts as lost (at 1000) from
    // now 1091; at 1090 it is still live.
    if (now - silentSince > kSilentSeconds) return silentSince;
    return std::nullopt;
}

std::optional<std::string> SessionGate::resume(ClientSession& session, const RequestScope& scope) {
    // A resumeMinutes of 0 or less turns resuming off.
    if (m_resumeMinutes <= 0) return std::nullopt;
    const int64_t now = m_clock.now();
    for (const LoginRecord& record : LoginsFrom(m_db, session.peerAddress)) {
        const std::optional<int64_t> lost = lostAt(record.id, record.lastSeenAt, now);
        if (!lost) continue;
        const std::optional<Standing> standing =
            StandingOf(m_db, record.userName, record.merchantCode, record.shopCode, record.passwordStamp);
        // When standing cannot be read, the whole search stops instead of guessing.
        if (!standing) return std::nullopt;
        // With resumeMinutes 10, a login lost at 1000 is too old at 1601 (601 > 600). A record
        // that is still held is skipped but not deleted.
        if (now - *lost > int64_t{m_resumeMinutes} * 60 || *standing != Standing::Good) {
            if (!m_holders.count(record.id)) (void)DeleteLogin(m_db, record.id);
            continue;
        }
        // A record outside the request's scope is left for another request.
        if (!inScope(record, scope)) continue;
        auto holder = m_holders.find(record.id);
        if (holder != m_holders.end()) {
            holder->second->closeRequested = true;
            // Zeroing the old session's loginId makes its later release and close leave the new
            // holder and the record's time alone.
            holder->second->loginId = 0;
        }
        session.loggedIn = true;
        session.resumed = true;
        session.loginTime = record.loggedInAt;
        session.userName = record.userName;
        session.merchantCode = record.merchantCode;
        session.shopCode = record.shopCode;
        session.passwordStamp = record.passwordStamp;
        session.loginId = record.id;
        // The record now has a live holder, so a second connection cannot resume the same loss.
        m_holders[record.id] = &session;
        (void)TouchLogin(m_db, record.id, now);
        // The stored last-seen time restarts from the takeover.
        session.lastSeenStored = now;
        return "resumed the session of " + sessionName(session) + " for " + session.peerAddress + ", " +
               std::to_string(now - *lost) + " s after its connection was lost";
    }
    return std::nullopt;
}

std::optional<std::string> SessionGate::lostStanding(ClientSession& session) {
    const std::optional<Standing> standing =
        StandingOf(m_db, session.userName, session.merchantCode, session.shopCode, session.passwordStamp);
    if (!standing || *standing == Standing::Good) return std::nullopt;
    // The id is kept here because release zeroes session.loginId.
    const int64_t loginId = session.loginId;
    release(session);
    if (loginId != 0) (void)DeleteLogin(m_db, loginId);
    session.loggedIn = false;
    return "closed the session of " + sessionName(session) + " for " + session.peerAddress + ": " +
           StandingText(*standing);
}

void SessionGate::connectionClosed(ClientSession& session) {
    const int64_t loginId = session.loginId;
    release(session);
    // The close time is stored as last-seen, so resume measures the loss from it.
    if (loginId != 0) (void)TouchLogin(m_db, loginId, m_clock.now());
}

void SessionGate::release(ClientSession& session) {
    auto holder = m_holders.find(session.loginId);
    // The entry is erased only when this session is the holder, so a session whose login was taken
    // over cannot remove the new holder.
    if (holder != m_holders.end() && holder->second == &session) m_holders.erase(holder);
    session.loginId = 0;
}

}  // namespace Server
