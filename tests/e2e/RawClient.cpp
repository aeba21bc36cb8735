/*
 * A TCP client for the back office that binds a chosen loopback source address before connecting,
 * so the server sees that address as the peer. Sending loops until every byte is written. Incoming
 * bytes collect in m_in: readPacket cuts whole length-prefixed packets from the front of it, and
 * closedByServer throws its contents away. Both of them pull bytes through readMore, which waits
 * until a deadline and sets m_ended once the stream ends. After m_ended is set, every later read
 * returns at once.
 */
#include "tests/e2e/RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace E2E {

// If any step fails (socket, address parsing, bind or connect), m_fd is left at -1, and from then
// on send and every read report failure.
RawClient::RawClient(uint16_t port, const std::string& localAddress) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    if (inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1 ||
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr) != 1 ||
        bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(m_fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient() {
    if (m_fd >= 0) close(m_fd);
}

bool RawClient::send(const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    while (m_fd >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE in the test process.
        const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return m_fd >= 0;
}

bool RawClient::readMore(std::chrono::steady_clock::time_point deadline) {
    if (m_fd < 0 || m_ended) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed, the function returns false without polling, and m_ended stays
    // false.
    if (left.count() <= 0) return false;
    pollfd fd{m_fd, POLLIN, 0};
    // A timeout or a poll error returns false but leaves m_ended unset, so closedByServer tells a
    // silent server apart from a closed one.
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
    uint8_t buffer[65536];
    const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
        if (n < 0 && errno == EINTR) return true;
        // A return of 0 means the peer closed the connection; any error other than EINTR is
        // treated the same way.
        m_ended = true;
        return false;
    }
    m_in.insert(m_in.end(), buffer, buffer + n);
    return true;
}

std::optional<std::vector<uint8_t>> RawClient::readPacket(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (m_in.size() >= 4) {
            // The length is big-endian and includes its own four bytes: 00 00 00 0A is a 10-byte
            // packet.
            const size_t length = size_t{m_in[0]} << 24 | size_t{m_in[1]} << 16 | size_t{m_in[2]} << 8 | m_in[3];
            // A length under 4 never yields a packet, so reading continues until the deadline.
            if (length >= 4 && m_in.size() >= length) {
                std::vector<uint8_t> packet(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(length));
                m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(length));
                return packet;
            }
        }
        if (!readMore(deadline)) return std::nullopt;
    }
}

bool RawClient::closedByServer(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (readMore(deadline)) m_in.clear();
    return m_ended;
}

}  // namespace E2E
