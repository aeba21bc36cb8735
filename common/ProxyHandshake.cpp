/*
 * Opens IPv4 TCP connections and runs the client side of the SOCKS4, SOCKS5 and HTTP CONNECT
 * handshakes over them. Each handshake builds its request as a byte string and sends it with
 * sendAll. It reads the reply with receiveExact or receiveHttpLine, which wait with poll and use
 * non-blocking flags on the blocking socket. Replies are read to the exact byte count that the
 * protocol gives. User names, passwords and host names are sent in GBK, and their byte lengths are
 * capped at 255.
 */
#include "common/ProxyHandshake.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/Gbk.h"

namespace WexoCommon::ProxyHandshake {
namespace {

using Clock = std::chrono::steady_clock;
// This deadline applies to one sendAll or receiveExact call, not to the whole handshake. Because
// receiveHttpLine reads one byte at a time, each byte gets its own second.
constexpr auto kIoWait = std::chrono::seconds(1);
constexpr size_t kMaxHttpLine = 1024;
constexpr size_t kMaxNameLength = 255;

// Waits until fd is ready for `events` or the deadline passes.
bool waitReady(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        // The remaining time is recomputed on each pass, so retrying after EINTR does not extend
        // the deadline. A passed deadline becomes 0, and poll then returns at once.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left < 0) left = 0;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        // A zero result means the wait timed out. Only an EINTR failure is retried.
        if (n == 0 || errno != EINTR) return false;
    }
}

bool sendAll(int fd, std::string_view bytes) {
    const auto deadline = Clock::now() + kIoWait;
    while (!bytes.empty()) {
        if (!waitReady(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. MSG_DONTWAIT keeps a readiness
        // that turns out false from blocking past the deadline, and EAGAIN goes back to poll.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Reads exactly `size` bytes; false when the proxy closes, fails or falls silent first.
bool receiveExact(int fd, uint8_t* out, size_t size) {
    const auto deadline = Clock::now() + kIoWait;
    while (size > 0) {
        if (!waitReady(fd, POLLIN, deadline)) return false;
        ssize_t n = ::recv(fd, out, size, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // A zero result means the proxy closed the connection.
        if (n <= 0) return false;
        out += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void appendPort(std::string& out, int port) {
    // The port is sent big-endian; 1080 becomes the bytes 0x04 0x38.
    out += static_cast<char>((port >> 8) & 0xFF);
    out += static_cast<char>(port & 0xFF);
}

void appendAddress(std::string& out, const in_addr& address) {
    out.append(reinterpret_cast<const char*>(&address.s_addr), 4);  // already in network order
}

bool validPort(int port) {
    return port >= 0 && port <= 0xFFFF;
}

// One header line of the proxy's answer, CR LF included; nullopt when it is too long or cut off.
std::optional<std::string> receiveHttpLine(int fd) {
    std::string line;
    while (line.size() < kMaxHttpLine) {
        uint8_t c = 0;
        if (!receiveExact(fd, &c, 1)) return std::nullopt;
        line += static_cast<char>(c);
        // Lines stop at 1024 bytes, and a longer line fails the handshake.
        if (line.size() >= 2 && line.ends_with("\r\n")) return line;
    }
    return std::nullopt;
}

// Splits on spaces, CR and LF and drops empty pieces. "HTTP/1.1 200 OK\r\n" becomes "HTTP/1.1",
// "200" and "OK".
std::vector<std::string> splitStatusLine(const std::string& line) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : line) {
        if (c == ' ' || c == '\r' || c == '\n') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace

std::optional<in_addr> ResolveIpv4(const std::string& host) {
    if (host.empty()) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    // The first result is used, and it is copied out before freeaddrinfo releases the list.
    in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

int OpenTcpConnection(const std::string& host, int port) {
    if (!validPort(port)) return -1;
    std::optional<in_addr> address = ResolveIpv4(host);
    if (!address) return -1;
    // Resolving before creating the socket means a failed lookup leaves no descriptor to close.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr = *address;
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    // Requests and replies are small and answered one by one: send each at once.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool Socks4(int fd, const std::string& serverHost, int serverPort, const ProxySettings& proxy) {
    std::string userName;
    // An anonymous proxy gets an empty user ID. Otherwise the GBK name must fit in 255 bytes.
    if (!proxy.anonymous && !Utf8ToGbk(proxy.userName, userName)) return false;
    if (userName.size() > kMaxNameLength || !validPort(serverPort)) return false;
    std::optional<in_addr> server = ResolveIpv4(serverHost);
    if (!server) return false;
    // The SOCKS4 request is version 4 and command 1 (connect), then the port, the IPv4 address,
    // the user ID and a terminating NUL. The 8-byte reply is granted only when its second byte is
    // 0x5A.
    std::string request = {0x04, 0x01};
    appendPort(request, serverPort);
    appendAddress(request, *server);
    request += userName;
    request += '\0';
    if (!sendAll(fd, request)) return false;
    uint8_t reply[8];
    return receiveExact(fd, reply, sizeof reply) && reply[0] == 0x00 && reply[1] == 0x5A;
}

bool Socks5(int fd, const std::string& serverHost, int serverPort, const ProxySettings& proxy) {
    if (!validPort(serverPort)) return false;
    // Version 5, then the method count, then the methods: 0 is no authentication, and 2 is user
    // name and password, offered only when not anonymous.
    const std::string greeting =
        proxy.anonymous ? std::string{0x05, 0x01, 0x00} : std::string{0x05, 0x02, 0x00, 0x02};
    if (!sendAll(fd, greeting)) return false;
    uint8_t reply[4];
    // The reply is the version and the chosen method. Any method other than 0 or 2, including 0xFF
    // for none acceptable, is refused by the outcome check.
    if (!receiveExact(fd, reply, 2) || reply[0] != 0x05) return false;
    uint8_t outcome = reply[1];
    if (outcome == 0x02) {
        // Only offered when not anonymous; a proxy that picks it anyway is refused.
        std::string user, password;
        if (proxy.anonymous || !Utf8ToGbk(proxy.userName, user) || !Utf8ToGbk(proxy.password, password))
            return false;
        if (user.size() > kMaxNameLength || password.size() > kMaxNameLength) return false;
        // The user name and password sub-negotiation has version 1 and each field prefixed by a
        // one-byte length, which is why both are capped at 255. Status 0 means accepted.
        std::string auth = {0x01, static_cast<char>(user.size())};
        auth += user;
        auth += static_cast<char>(password.size());
        auth += password;
        if (!sendAll(fd, auth) || !receiveExact(fd, reply, 2) || reply[0] != 0x01) return false;
        outcome = reply[1];
    }
    if (outcome != 0x00) return false;

    // Version 5, CONNECT and a reserved byte. A host the local resolver can resolve goes as
    // address type 1 with four bytes; otherwise it goes as type 3, a length-prefixed name for the
    // proxy to resolve.
    std::string request = {0x05, 0x01, 0x00};
    if (std::optional<in_addr> server = ResolveIpv4(serverHost)) {
        request += static_cast<char>(0x01);
        appendAddress(request, *server);
    } else {
        std::string name;
        if (!Utf8ToGbk(serverHost, name) || name.empty() || name.size() > kMaxNameLength) return false;
        request += static_cast<char>(0x03);
        request += static_cast<char>(name.size());
        request += name;
    }
    appendPort(request, serverPort);
    if (!sendAll(fd, request)) return false;
    // Status 0 is success. The address type in the fourth byte says how many bound-address bytes
    // follow and must be read. Types other than 1 and 3, IPv6 among them, are refused.
    if (!receiveExact(fd, reply, 4) || reply[0] != 0x05 || reply[1] != 0x00 || reply[2] != 0x00) return false;
    uint8_t bound[256];
    if (reply[3] == 0x01) {
        if (!receiveExact(fd, bound, 4)) return false;
    } else if (reply[3] == 0x03) {
        // The domain form is a length byte and then that many bytes, at most 255, which fits in
        // the 256-byte buffer.
        if (!receiveExact(fd, bound, 1) || !receiveExact(fd, bound + 1, bound[0])) return false;
    } else {
        return false;
    }
    return receiveExact(fd, bound, 2);  // the bound port
}

bool HttpTunnel(int fd, const std::string& serverHost, int serverPort, const ProxySettings& proxy) {
    std::string host;
    if (!Utf8ToGbk(serverHost, host) || host.size() > kMaxNameLength) return false;
    std::string request = "CONNECT " + host + ":" + std::to_string(serverPort) +
                          " HTTP/1.1 \r\nHost: " + host + ":" + std::to_string(serverPort) + "\r\n";
    if (!proxy.anonymous) {
        std::string user, password;
        if (!Utf8ToGbk(proxy.userName, user) || !Utf8ToGbk(proxy.password, password)) return false;
        if (user.size() > kMaxNameLength || password.size() > kMaxNameLength) return false;
        // Basic credentials are the Base64 of "user:password"; for example, "a:b" gives "YTpi".
        request += "Proxy-Authorization: Basic " + Base64(user + ":" + password) + "\r\n";
    }
    request += "\r\n";
    if (!sendAll(fd, request)) return false;

    std::optional<std::string> status = receiveHttpLine(fd);
    if (!status) return false;
    std::vector<std::string> pieces = splitStatusLine(*status);
    // Only the status code 200 is accepted. For example, "HTTP/1.1 407 Proxy Authentication
    // Required" fails.
    if (pieces.size() < 2 || pieces[1] != "200") return false;
    for (;;) {
        // Header lines are read and discarded until the empty line that ends the answer.
        std::optional<std::string> line = receiveHttpLine(fd);
        if (!line) return false;
        if (*line == "\r\n") return true;
    }
}

std::string Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of 3 bytes gives 4 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        uint32_t v = (uint32_t{uint8_t(bytes[i])} << 16) | (uint32_t{uint8_t(bytes[i + 1])} << 8) |
                     uint8_t(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One leftover byte gives two characters and "==", and two give three characters and "=". For
    // example, "a" gives "YQ==".
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        uint32_t v = uint32_t{uint8_t(bytes[i])} << 16;
        if (rest == 2) v |= uint32_t{uint8_t(bytes[i + 1])} << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace WexoCommon::ProxyHandshake
