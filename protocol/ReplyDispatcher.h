// Routes each whole packet from the connection to the handler of the window that owns its command, and
// handles the control packets (login address check, keep-alive reply) itself.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/Commands.h"

namespace Protocol {

// The consumer of one reply target's replies.
class ReplyHandler {
public:
    virtual ~ReplyHandler() = default;
    // `body` is the bytes after the inner header (`length` may be 0).
    virtual void onReply(Command command, uint32_t selector, const uint8_t* body, size_t length) = 0;
};

// What the application does with the connection's events that are not replies to a window.
class ConnectionEvents {
public:
    virtual ~ConnectionEvents() = default;
    // A service 5 packet: the client's address as the server sees it.
    virtual void onLoginAddressCheck(const std::string& address) = 0;
    // The connection was lost.
    virtual void onConnectionLost() = 0;
};

// The two numbers of the last keep-alive reply.
struct KeepAliveValues {
    uint32_t first = 0;
    uint32_t second = 0;
    bool operator==(const KeepAliveValues&) const = default;
};

// Registration and dispatch may run on different threads; a handler must stay alive while registered.
class ReplyDispatcher {
public:
    ReplyDispatcher();

    // nullptr unregisters.
    void setEvents(ConnectionEvents* events);
    void registerHandler(ReplyTarget target, ReplyHandler* handler);

    // One whole packet, headers included. Control packets: services 0 and 1 are ignored, 5 goes to the
    // login address check, 6 stores the keep-alive values. Any other packet shorter than both headers, or
    // without a route, or whose target has no handler, is dropped.
    void dispatch(const uint8_t* packet, size_t length);

    // The connection's loss notice.
    void connectionLost();

    KeepAliveValues keepAliveValues() const;

private:
    void dispatchLoginAddress(const uint8_t* body, size_t length);
    void storeKeepAlive(const uint8_t* body, size_t length);

    std::array<std::atomic<ReplyHandler*>, kReplyTargetCount> m_handlers;
    std::atomic<ConnectionEvents*> m_events{nullptr};
    std::atomic<uint64_t> m_keepAlive{0};
};

}  // namespace Protocol
