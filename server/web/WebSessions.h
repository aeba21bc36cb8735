// Signed-in browsers: a random id per session (the cookie), a CSRF token per session, an end after 8 idle
// hours or at sign-out. Kept in memory: a restart of the back office signs everyone out.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/data/WebUsers.h"

namespace Server::Web {

struct WebSession {
    std::string id;    // 64 hexadecimal digits from the system's random source
    std::string csrf;  // every form carries it; a post without it changes nothing
    WebUser user;
    int64_t lastSeen = 0;
};

class WebSessions {
public:
    static constexpr int64_t kIdleSeconds = 8 * 3600;

    WebSession open(const WebUser& user, int64_t now);
    // The session with this id, seen now; nullopt when there is none or it has been idle too long (it ends).
    std::optional<WebSession> find(const std::string& id, int64_t now);
    void close(const std::string& id);

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, WebSession> m_sessions;
};

// 32 random bytes as hexadecimal.
std::string RandomToken();
// Compares two tokens in time that does not depend on where they differ; false when either is empty.
bool SameToken(const std::string& a, const std::string& b);

}  // namespace Server::Web
