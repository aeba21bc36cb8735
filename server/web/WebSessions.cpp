/*
 * Keeps signed-in browser sessions in a map guarded by one mutex and makes their random tokens.
 * open prunes idle sessions and adds the new one. find ends a session that is idle too long or
 * seen before its time, and otherwise refreshes lastSeen. Callers get copies of the sessions.
 */
#include "server/web/WebSessions.h"

#include <sodium.h>

namespace Server::Web {

std::string RandomToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool SameToken(const std::string& a, const std::string& b) {
    // Tokens of different lengths are unequal without a byte compare, and an empty `a` never
    // matches.
    return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

WebSession WebSessions::open(const WebUser& user, int64_t now) {
    WebSession session{RandomToken(), RandomToken(), user, now};
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each sign-in first removes every session idle longer than kIdleSeconds, so abandoned
    // sessions do not pile up.
    std::erase_if(m_sessions, [now](const auto& entry) { return now - entry.second.lastSeen > kIdleSeconds; });
    m_sessions[session.id] = session;
    return session;
}

std::optional<WebSession> WebSessions::find(const std::string& id, int64_t now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_sessions.find(id);
    if (found == m_sessions.end()) return std::nullopt;
    // Also ends a session when the clock reads more than kIdleSeconds before its lastSeen.
    if (now - found->second.lastSeen > kIdleSeconds || now < found->second.lastSeen - kIdleSeconds) {
        m_sessions.erase(found);
        return std::nullopt;
    }
    found->second.lastSeen = now;
    return found->second;
}

void WebSessions::close(const std::string& id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessions.erase(id);
}

}  // namespace Server::Web
