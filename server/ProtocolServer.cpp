/*
 * Serves the binary protocol on one thread with poll(), using non-blocking sockets, per-connection
 * input and output buffers, and an eventfd that stop() writes to so run() returns. listen() binds
 * first. run() then accepts clients, cuts length-prefixed packets out of their input, and passes
 * each to the PacketHandler. It queues the reply, which a FaultPlan fault may first rewrite,
 * delay, cut or drop. Delayed replies wait in a container ordered by due time and are released
 * each round. Connections that are dead or asked to close are closed and reported to the handler
 * at the end of each round.
 */
#include "server/ProtocolServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "protocol/Packet.h"

namespace Server {

using Clock = std::chrono::steady_clock;

// `in` holds received bytes not yet cut into packets; `out` holds queued reply bytes, with
// `outOffset` counting those already sent; `closeWhenFlushed` turns into `dead` once `out`
// empties.
struct ProtocolServer::Connection {
    int id = 0;
    int fd = -1;
    ClientSession session;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t outOffset = 0;
    bool closeWhenFlushed = false;
    bool dead = false;
};

ProtocolServer::ProtocolServer(PacketHandler& handler, FaultPlan& faults) : m_handler(handler), m_faults(faults) {
    // The default log writes each line to stderr; an empty log silences note().
    log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

ProtocolServer::~ProtocolServer() {
    for (auto& [id, connection] : m_connections) close(connection->fd);
    if (m_listenFd >= 0) close(m_listenFd);
    if (m_wakeFd >= 0) close(m_wakeFd);
}

bool ProtocolServer::listen(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        m_error = "not an IPv4 address: " + host;
        return false;
    }
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 128) != 0) {
        m_error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(m_listenFd);
        m_listenFd = -1;
        return false;
    }
    socklen_t length = sizeof address;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    return true;
}

void ProtocolServer::stop() {
    // Safe to call from another thread: the 8-byte write makes the next poll report POLLIN on slot
    // 0, and run() returns.
    uint64_t one = 1;
    ssize_t ignored = write(m_wakeFd, &one, sizeof one);
    (void)ignored;
}

void ProtocolServer::run() {
    for (;;) {
        // Slot 0 is the wake eventfd and slot 1 the listener, so connection i of `order` is at
        // slot i + 2.
        std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        std::vector<Connection*> order;
        for (auto& [id, connection] : m_connections) {
            // A client that does not read its replies is not read from until it does.
            const size_t unsent = connection->out.size() - connection->outOffset;
            short events = unsent < kMaxUnsentBytes ? POLLIN : 0;
            // POLLOUT is requested only while bytes are unsent, so an idle connection does not
            // wake poll on every round.
            if (unsent > 0) events |= POLLOUT;
            fds.push_back({connection->fd, events, 0});
            order.push_back(connection.get());
        }
        // On EINTR the round continues with no events reported, because every revents starts at 0;
        // any other poll error ends run().
        if (poll(fds.data(), fds.size(), pollTimeoutMs()) < 0 && errno != EINTR) return;
        // A stop request takes precedence over pending events: run() returns without reading, and
        // the destructor closes the sockets.
        if (fds[0].revents & POLLIN) return;
        if (fds[1].revents & POLLIN) acceptClients();
        for (size_t i = 0; i < order.size(); ++i) {
            Connection& connection = *order[i];
            // A connection that asked to close is not read or flushed again; it is closed below in
            // this same round.
            if (connection.session.closeRequested) continue;
            short revents = fds[i + 2].revents;
            if (revents & (POLLIN | POLLHUP | POLLERR)) readFrom(connection);
            if (!connection.dead && (revents & POLLOUT)) flush(connection);
        }
        releaseDueReplies();
        // Erasing only here, after the loops, keeps the pointers in `order` valid for the whole
        // round.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if (it->second->dead || it->second->session.closeRequested) {
                close(it->second->fd);
                m_handler.connectionClosed(it->second->session);
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void ProtocolServer::acceptClients() {
    // Accepts until accept4 fails on the non-blocking listener, so one wake takes in all the
    // waiting clients.
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        int fd = accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        int yes = 1;
        // Small replies go out at once instead of being held back to be merged.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<Connection>();
        // Ids only count up, so a delayed reply addressed to a closed connection's id finds no
        // connection and is dropped.
        connection->id = m_nextConnectionId++;
        connection->fd = fd;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        connection->session.peerAddress = text;
        m_connections.emplace(connection->id, std::move(connection));
    }
}

void ProtocolServer::readFrom(Connection& connection) {
    uint8_t buffer[65536];
    // Reads until the buffer holds more than the largest packet; the rest waits for the next round, so a
    // fast sender cannot make the buffer grow without bound.
    while (connection.in.size() <= kMaxPacketLength) {
        ssize_t n = recv(connection.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            connection.in.insert(connection.in.end(), buffer, buffer + n);
            continue;
        }
        // n == 0 is the peer's orderly close, EAGAIN ends this read, EINTR retries, and any other
        // error marks the connection dead.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) connection.dead = true;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    size_t offset = 0;
    // Each packet starts with a 32-bit total that includes those 4 bytes. For example, with 10
    // bytes buffered and a total of 8, one packet is handled and 2 bytes wait for the next round.
    while (!connection.dead && connection.in.size() - offset >= 4) {
        uint32_t total = 0;
        Protocol::ReadU32(connection.in.data() + offset, total);
        // Totals of 5 or less, or above kMaxPacketLength, are refused; with the framing lost, the
        // connection is ended instead of skipping bytes.
        if (total <= 5 || total > kMaxPacketLength) {
            note("conn=" + std::to_string(connection.id) + " bad packet length " + std::to_string(total));
            connection.dead = true;
            break;
        }
        if (connection.in.size() - offset < total) break;
        handlePacket(connection, connection.in.data() + offset, total);
        offset += total;
    }
    // Handled packets are removed in one erase, and a partial packet stays at the front.
    connection.in.erase(connection.in.begin(), connection.in.begin() + static_cast<std::ptrdiff_t>(offset));
}

void ProtocolServer::handlePacket(Connection& connection, const uint8_t* packet, size_t length) {
    // The command name is read before handling, so a drop-before-commit fault closes the
    // connection without the handler seeing the request.
    const std::string planned = m_handler.commandName(packet, length);
    if (!planned.empty() && m_faults.takeDropBeforeCommit(planned)) {
        if (log) log("conn=" + std::to_string(connection.id) + " command=" + planned + " dropped before commit");
        connection.dead = true;
        return;
    }
    Clock::time_point start = Clock::now();
    HandledRequest handled = m_handler.handle(connection.session, packet, length);
    double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (!handled.notice.empty()) note("conn=" + std::to_string(connection.id) + " " + handled.notice);
    char line[256];
    std::snprintf(line, sizeof line, "conn=%d command=%s selector=%d result=%d time=%.0fus", connection.id,
                  handled.command.c_str(), handled.selector, handled.result, micros);
    note(line);
    // A close with no reply ends the connection at once; a close with a reply waits until that
    // reply is flushed.
    if (handled.closeConnection && handled.reply.empty()) {
        connection.dead = true;
        return;
    }
    // An empty reply takes no fault, so a queued fault waits for the next reply to the same
    // command.
    if (handled.reply.empty()) return;
    std::optional<Fault> fault = m_faults.take(handled.command);
    bool closeAfter = handled.closeConnection;
    std::vector<uint8_t> bytes = fault ? ApplyFault(*fault, handled, closeAfter) : std::move(handled.reply);
    // A delayed reply is kept by connection id, not by reference, because the connection may be
    // gone by its due time.
    if (fault && fault->delayMs > 0) {
        m_delayed.emplace(Clock::now() + std::chrono::milliseconds(fault->delayMs),
                          DelayedReply{connection.id, std::move(bytes), closeAfter});
        return;
    }
    queueReply(connection, std::move(bytes), closeAfter);
}

void ProtocolServer::note(const std::string& line) const {
    if (log) log(line);
}

void ProtocolServer::queueReply(Connection& connection, std::vector<uint8_t> bytes, bool closeAfter) {
    connection.out.insert(connection.out.end(), bytes.begin(), bytes.end());
    // Once set, the close flag stays set, so a later reply cannot cancel an earlier close.
    connection.closeWhenFlushed = connection.closeWhenFlushed || closeAfter;
    flush(connection);
}

void ProtocolServer::flush(Connection& connection) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; EAGAIN leaves the rest
    // for POLLOUT, and any other result, including a zero-byte send, marks the connection dead.
    while (connection.outOffset < connection.out.size()) {
        ssize_t n = send(connection.fd, connection.out.data() + connection.outOffset,
                         connection.out.size() - connection.outOffset, MSG_NOSIGNAL);
        if (n > 0) {
            connection.outOffset += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        if (n < 0 && errno == EINTR) continue;
        connection.dead = true;
        return;
    }
    // The buffer is reset only once everything is sent, so between partial sends `outOffset` still
    // indexes into `out`.
    connection.out.clear();
    connection.outOffset = 0;
    if (connection.closeWhenFlushed) connection.dead = true;
}

void ProtocolServer::releaseDueReplies() {
    Clock::time_point now = Clock::now();
    // Releases all replies due by now in due-time order; a reply whose connection is gone or dead
    // is dropped.
    while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
        DelayedReply reply = std::move(m_delayed.begin()->second);
        m_delayed.erase(m_delayed.begin());
        auto found = m_connections.find(reply.connectionId);
        if (found != m_connections.end() && !found->second->dead)
            queueReply(*found->second, std::move(reply.bytes), reply.closeAfter);
    }
}

int ProtocolServer::pollTimeoutMs() const {
    // With nothing delayed, poll wakes every second. Otherwise it wakes at the earliest due time
    // plus 1 ms, so a truncated wait does not wake just early: 12.7 ms left gives 13, and an
    // overdue reply gives 0.
    if (m_delayed.empty()) return 1000;
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_delayed.begin()->first - Clock::now());
    return wait.count() < 0 ? 0 : static_cast<int>(wait.count()) + 1;
}

std::vector<uint8_t> ApplyFault(const Fault& fault, const HandledRequest& request, bool& closeAfter) {
    std::vector<uint8_t> bytes = request.reply;
    // `headers` is the length before the body; a reply shorter than that is returned unchanged,
    // with no fault applied.
    const size_t headers = request.hasInnerHeader ? Protocol::kHeadersSize : Protocol::kOuterHeaderSize;
    if (bytes.size() < headers) return bytes;
    // A result fault replaces the whole body with that one byte, but only for replies that have an
    // inner header.
    if (fault.result && request.hasInnerHeader) {
        bytes.resize(headers);
        bytes.push_back(*fault.result);
    }
    // For example, a 40-byte body with truncate=3 keeps 3 bytes; a body already at or under the
    // limit is kept as it is.
    if (fault.truncateBody && bytes.size() - headers > *fault.truncateBody) bytes.resize(headers + *fault.truncateBody);
    // The length fields are rewritten after any change: the total at byte 0 and, with an inner
    // header, the length at byte 6, which counts the bytes from there on.
    Protocol::WriteU32(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (request.hasInnerHeader) Protocol::WriteU32(bytes.data() + 6, static_cast<uint32_t>(bytes.size() - 6));
    if (fault.dropMidPacket) {
        // The reply is halved after the lengths are rewritten, so the peer receives a header
        // announcing more bytes than arrive before the close.
        bytes.resize(bytes.size() / 2);
        closeAfter = true;
    }
    // Checked last, so when it is set the reply ends up empty whatever else applied: the request
    // was handled, and the connection closes with nothing sent.
    if (fault.dropAfterCommit) {
        bytes.clear();
        closeAfter = true;
    }
    return bytes;
}

}  // namespace Server
