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
    bool operator==(const Fault&) const = default;
};

// Thread-safe queue of faults per command name ("CONSUME", "STOCK_OUT", ...). Each fault applies to one reply.
class FaultPlan {
public:
    void add(const std::string& command, const Fault& fault);
    std::optional<Fault> take(const std::string& command);
    void clear();

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::deque<Fault>> m_faults;
};

// Parses "result=5,delay=200,truncate=3,drop" (any subset, comma-separated). nullopt when malformed.
std::optional<Fault> ParseFault(const std::string& text);

}  // namespace Server
