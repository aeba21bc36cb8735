// The back office's binary protocol endpoint: one listening TCP socket, any number of clients, one thread.
// Requests are handled one at a time in arrival order, so every booking sees the effects of the ones
// before it; a reply is sent only after its booking committed.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/Faults.h"

namespace Server {

// What the back office knows about one client connection.
struct ClientSession {
    std::string peerAddress;  // as the server sees it, e.g. "127.0.0.1"
    bool loggedIn = false;
    // Logged in by an earlier connection from the same address: requests for another merchant or shop
    // close the connection.
    bool resumed = false;
    int64_t loginTime = 0;  // seconds since 1970, by the back office's clock (ServerClock)
    int64_t userId = 0;
    std::string userName;
    std::string merchantCode;
    std::string shopCode;
    // The login record this connection holds (0: none) and the stamp of the user's password at the login.
    int64_t loginId = 0;
    std::string passwordStamp;
    int64_t lastPacketAt = 0;    // when the last whole packet came (ServerClock)
    int64_t lastSeenStored = 0;  // when the login record was last told that the connection is alive
    int wrongCardPasswordsInRow = 0;
    // Set by the handler to close this connection (another one took its session over).
    bool closeRequested = false;
};

// The outcome of one request.
struct HandledRequest {
    std::vector<uint8_t> reply;  // the whole reply packet; empty: no reply
    std::string command;         // name for the log and for fault lookup ("CONSUME", "KEEP_ALIVE", ...)
    int selector = 0;
    int result = -1;             // the reply's result byte, -1 where the reply has none
    bool hasInnerHeader = true;  // false for control packets
    bool closeConnection = false;  // drop the client (after sending the reply, if any)
    std::string notice;            // a line for the log before the request's own (a resumed session)
};

class PacketHandler {
public:
    virtual ~PacketHandler() = default;
    // Handles one whole request packet (headers included).
    virtual HandledRequest handle(ClientSession& session, const uint8_t* packet, size_t length) = 0;
    // The name of the packet's command as faults are planned for it; empty when it has none.
    [[nodiscard]] virtual std::string commandName(const uint8_t* packet, size_t length) const = 0;
    // The connection of `session` has ended (closed by either side, or reset).
    virtual void connectionClosed(ClientSession& session) = 0;
};

class ProtocolServer {
public:
    static constexpr uint32_t kMaxPacketLength = 1 << 20;
    // Replies waiting for a client beyond this stop the reading of its requests.
    static constexpr size_t kMaxUnsentBytes = 4 << 20;

    ProtocolServer(PacketHandler& handler, FaultPlan& faults);
    ~ProtocolServer();
    ProtocolServer(const ProtocolServer&) = delete;
    ProtocolServer& operator=(const ProtocolServer&) = delete;

    // Binds and listens; port 0 picks a free port. False with error() set on failure.
    [[nodiscard]] bool listen(const std::string& host, uint16_t port);
    uint16_t port() const { return m_port; }
    const std::string& error() const { return m_error; }

    // Serves until stop() is called (from any thread or a signal handler).
    void run();
    void stop();

    // Called with each log line (one per request, one before it for its notice: a resumed session, a session
    // ended, a lock, a booking refused for its storage; one per connection dropped for a bad packet length);
    // default writes to stderr; empty: no log.
    std::function<void(const std::string&)> log;

private:
    struct Connection;
    struct DelayedReply {
        int connectionId;
        std::vector<uint8_t> bytes;
        bool closeAfter;
    };

    void acceptClients();
    void readFrom(Connection& connection);
    void handlePacket(Connection& connection, const uint8_t* packet, size_t length);
    void queueReply(Connection& connection, std::vector<uint8_t> bytes, bool closeAfter);
    void flush(Connection& connection);
    void releaseDueReplies();
    void note(const std::string& line) const;
    int pollTimeoutMs() const;

    PacketHandler& m_handler;
    FaultPlan& m_faults;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    std::string m_error;
    int m_nextConnectionId = 1;
    std::map<int, std::unique_ptr<Connection>> m_connections;
    std::multimap<std::chrono::steady_clock::time_point, DelayedReply> m_delayed;
};

// Applies a fault to a reply packet: result override, truncation (lengths rewritten to match), the cut for
// a dropped connection, and no reply at all for a connection dropped after the commit. Returns the bytes to send; closeAfter tells whether to close afterwards.
std::vector<uint8_t> ApplyFault(const Fault& fault, const HandledRequest& request, bool& closeAfter);

}  // namespace Server
