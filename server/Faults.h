// Fault injection for tests: what the next reply to a command should suffer.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace Server {

struct Fault {
    std::optional<uint8_t> result;        // reply with this result byte alone instead of the real reply
    int delayMs = 0;                      // hold the reply back this long (other connections go on)
    std::optional<size_t> truncateBody;   // keep only this many body bytes (framing stays consistent)
    bool dropMidPacket = false;           // send half of the reply, then close the connection
    bool dropBeforeCommit = false;        // close the connection without handling the request
    bool dropAfterCommit = false;         // handle and commit the request, then close without a reply
    bool operator==(const Fault&) const = default;
};

// Thread-safe queue of faults per command name ("CONSUME", "STOCK_OUT", ...). Each fault applies to one reply.
class FaultPlan {
public:
    void add(const std::string& command, const Fault& fault);
    std::optional<Fault> take(const std::string& command);
    // Takes the next fault of `command` only when it drops the request before it is handled.
    bool takeDropBeforeCommit(const std::string& command);
    void clear();

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<Fault>> m_faults;
};

// Parses "result=5,delay=200,truncate=3,drop" (any subset, comma-separated; also "drop-before-commit" and
// "drop-after-commit"). nullopt when malformed.
std::optional<Fault> ParseFault(const std::string& text);

}  // namespace Server
