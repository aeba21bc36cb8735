// A plain TCP client of the back office's protocol port, for tests that send what the cashier never would:
// any bytes, from any loopback address.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "protocol/RequestSender.h"

namespace E2E {

// One request packet as the cashier packs it for `session`; empty when it does not pack.
template <Protocol::Command C>
std::vector<uint8_t> RequestPacket(const Protocol::SessionInfo& session,
                                   const typename Protocol::CommandTraits<C>::Request& body) {
    std::vector<uint8_t> packet(Protocol::kSendBufferSize);
    size_t length = packet.size();
    if (Protocol::PackMessage(Protocol::MakeOuterHeader(C, session), Protocol::MakeInnerHeader(C, 0), &body, 1,
                              packet.data(), length) != Protocol::kCodecOk)
        return {};
    packet.resize(length);
    return packet;
}

class RawClient {
public:
    // Connects to 127.0.0.1:`port` from `localAddress` (any address of 127.0.0.0/8).
    explicit RawClient(uint16_t port, const std::string& localAddress = "127.0.0.1");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    [[nodiscard]] bool connected() const { return m_fd >= 0; }
    // Sends every byte; false when the connection is gone (the server may close it on bad input).
    bool send(const std::vector<uint8_t>& bytes);
    // The next whole packet (4-byte big-endian length first); nullopt when the server closed the
    // connection or nothing whole came in time.
    std::optional<std::vector<uint8_t>> readPacket(std::chrono::milliseconds timeout);
    // True when the server closes the connection within `timeout`; what it sends before is skipped.
    bool closedByServer(std::chrono::milliseconds timeout);

private:
    // Reads what has come; false at the end of the stream or the deadline.
    bool readMore(std::chrono::steady_clock::time_point deadline);

    int m_fd = -1;
    bool m_ended = false;
    std::vector<uint8_t> m_in;
};

}  // namespace E2E
