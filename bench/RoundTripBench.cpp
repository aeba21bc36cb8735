// Request-to-reply round trip through the server connection against a loopback echo server, next to a
// plain blocking-socket ping-pong measured in the same run. The connection is measured twice: with a thread
// that sleeps until the connection's thread hands it the reply, and as the cashier uses it, with the reply
// handed to the window thread's Qt event loop (WindowThreadRelay). Prints p50 and p99 of each and the p50
// ratios to the plain socket, twice: with the threads where the kernel puts them, and with every thread of
// the benchmark on one processor. The second shows what the hand-overs cost in processor time alone; the
// first adds whatever the placement costs, which on a small virtual machine changes from run to run (a
// wake-up that crosses to an idle processor costs more there than a whole round trip on one).
//
// Usage: bench_round_trip [round trips per kind, default 20000] [packet bytes, default 64]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ProxyHandshake.h"
#include "common/WexoSock.h"
#include "widgets/WindowThreadRelay.h"

namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::duration<double, std::micro>;

bool sendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool receiveAll(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

void noDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Sends every packet back as it came, one thread per connection.
class EchoServer {
public:
    EchoServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(m_fd, 4) != 0) std::abort();
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }
    ~EchoServer() {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_acceptor.join();
        for (std::thread& t : m_connections) t.join();
    }
    int port() const { return m_port; }

private:
    void acceptLoop() {
        for (;;) {
            int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            noDelay(client);
            m_connections.emplace_back([client] { echo(client); });
        }
    }
    static void echo(int fd) {
        std::vector<uint8_t> packet(1 << 20);
        while (receiveAll(fd, packet.data(), 4)) {
            const uint32_t length = (uint32_t{packet[0]} << 24) | (uint32_t{packet[1]} << 16) |
                                    (uint32_t{packet[2]} << 8) | packet[3];
            if (length < 6 || length > packet.size() || !receiveAll(fd, packet.data() + 4, length - 4) ||
                !sendAll(fd, packet.data(), length))
                break;
        }
        ::close(fd);
    }
    int m_fd = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
};

std::vector<uint8_t> makePacket(uint32_t length) {
    std::vector<uint8_t> p(length, 0x5A);
    p[0] = uint8_t(length >> 24), p[1] = uint8_t(length >> 16), p[2] = uint8_t(length >> 8),
    p[3] = uint8_t(length);
    return p;
}

// The cashier's path: the connection hands each reply to the window thread (WindowThreadRelay), which
// sleeps in its Qt event loop until the reply is delivered there.
class WindowThreadClient {
public:
    explicit WindowThreadClient(const std::string& folder)
        : m_relay([this](const uint8_t*, size_t) { ++m_replies; },
                  [this] {
                      m_lost = true;
                      ++m_replies;
                  }),
          m_sock(folder) {}
    bool open() {
        m_relay.watchArrivals(&m_sock);
        return m_sock.Init("SERVER", &m_relay, WexoCommon::kServerHostAttr, WexoCommon::kServerPortAttr) &&
               m_sock.Connect();
    }
    ~WindowThreadClient() { m_relay.watchArrivals(nullptr); }
    // One round trip in microseconds, or a negative value when the connection failed.
    double roundTrip(const std::vector<uint8_t>& packet) {
        const uint64_t before = m_replies;
        const auto start = Clock::now();
        if (!m_sock.Send(packet.data(), packet.size())) return -1;
        while (m_replies == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = Clock::now();
        return m_lost ? -1 : Micros(end - start).count();
    }

private:
    uint64_t m_replies = 0;
    bool m_lost = false;
    WexoWidgets::WindowThreadRelay m_relay;
    WexoCommon::CWexoSock m_sock;
};

// Counts replies on the connection's thread. The waiting thread sleeps in poll() as the window thread does
// in its event loop (WindowThreadRelay): on the connection's arrival descriptor and on a descriptor that
// every count writes; when bytes arrive it waits for the hand-over (CWexoSock::AwaitHandOver) and does not
// watch the arrivals again in this wait if the hand-over did not come.
class ReplyCounter : public WexoCommon::CWexoSock::_DataNotify {
public:
    ReplyCounter() : m_countedFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~ReplyCounter() override { ::close(m_countedFd); }
    void OnData(const uint8_t*, int32_t) override { count(false); }
    void OnClose() override { count(true); }
    uint64_t replies() const { return m_replies.load(std::memory_order_acquire); }
    // Sleeps until more than `before` replies came; false when the connection was lost.
    bool waitBeyond(uint64_t before, const WexoCommon::CWexoSock& connection) {
        const auto beyond = [&] { return replies() > before; };
        bool watchArrivals = true;
        while (!beyond()) {
            pollfd fds[2] = {{watchArrivals ? connection.ArrivalDescriptor() : -1, POLLIN, 0},
                             {m_countedFd, POLLIN, 0}};
            if (::poll(fds, 2, 1000) < 0 && errno != EINTR) return false;
            if (fds[1].revents & POLLIN) {
                uint64_t counted;
                [[maybe_unused]] auto ignored = ::read(m_countedFd, &counted, sizeof counted);
            }
            if (fds[0].revents & POLLIN) watchArrivals = connection.AwaitHandOver(beyond);
        }
        return !m_lost.load();
    }

private:
    void count(bool lost) {
        if (lost) m_lost = true;
        m_replies.fetch_add(1, std::memory_order_release);
        const uint64_t one = 1;
        [[maybe_unused]] auto ignored = ::write(m_countedFd, &one, sizeof one);
    }
    int m_countedFd;
    std::atomic<uint64_t> m_replies{0};
    std::atomic<bool> m_lost{false};
};

class ConnectionClient {
public:
    explicit ConnectionClient(const std::string& folder) : m_sock(folder) {}
    bool open() {
        return m_sock.Init("SERVER", &m_counter, WexoCommon::kServerHostAttr, WexoCommon::kServerPortAttr) &&
               m_sock.Connect();
    }
    // One round trip in microseconds, or a negative value when the connection failed.
    double roundTrip(const std::vector<uint8_t>& packet) {
        const uint64_t before = m_counter.replies();
        const auto start = Clock::now();
        if (!m_sock.Send(packet.data(), packet.size()) || !m_counter.waitBeyond(before, m_sock)) return -1;
        return Micros(Clock::now() - start).count();
    }

private:
    ReplyCounter m_counter;
    WexoCommon::CWexoSock m_sock;
};

class PlainClient {
public:
    explicit PlainClient(int port) : m_fd(WexoCommon::ProxyHandshake::OpenTcpConnection("127.0.0.1", port)) {
        noDelay(m_fd);
    }
    ~PlainClient() { ::close(m_fd); }
    bool ok() const { return m_fd >= 0; }
    double roundTrip(std::vector<uint8_t>& packet) {
        const auto start = Clock::now();
        if (!sendAll(m_fd, packet.data(), packet.size()) || !receiveAll(m_fd, packet.data(), packet.size()))
            return -1;
        return Micros(Clock::now() - start).count();
    }

private:
    int m_fd;
};

// Moves every thread of this process, those started later included, onto processor `cpu`.
bool pinEveryThreadTo(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    bool ok = true;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t tid = pid_t(std::atoi(task.path().filename().c_str()));
        ok = ::sched_setaffinity(tid, sizeof one, &one) == 0 && ok;
    }
    return ok;
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    const size_t index = std::min(samples.size() - 1, size_t(p / 100.0 * double(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + ptrdiff_t(index), samples.end());
    return samples[index];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(100, std::atoi(argv[1])) : 20000;
    const uint32_t size = argc > 2 ? uint32_t(std::clamp(std::atoi(argv[2]), 6, 1 << 20)) : 64;

    QCoreApplication application(argc, argv);
    EchoServer server;
    const auto folder =
        std::filesystem::temp_directory_path() / ("round-trip-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "isp.xml")
        << "<ISP><SERVER TABLE_DATA_SERVER_IP=\"127.0.0.1\" TABLE_DATA_SERVER_PORT=\"" << server.port()
        << "\">echo</SERVER></ISP>";

    ConnectionClient connection(folder.string());
    WindowThreadClient window(folder.string());
    PlainClient plain(server.port());
    if (!connection.open() || !window.open() || !plain.ok()) {
        std::fprintf(stderr, "cannot connect to the loopback echo server\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::vector<uint8_t> packet = makePacket(size);
    const auto measure = [&](const char* placement) {
        std::vector<double> viaPlain, viaConnection, viaWindow;
        for (int i = 0; i < 500; ++i) {  // warm-up
            if (plain.roundTrip(packet) < 0 || connection.roundTrip(packet) < 0 || window.roundTrip(packet) < 0)
                return false;
        }
        // The kinds take turns round trip by round trip, so that noise from other work on the machine hits
        // them alike.
        for (int i = 0; i < rounds; ++i) {
            viaPlain.push_back(plain.roundTrip(packet));
            viaConnection.push_back(connection.roundTrip(packet));
            viaWindow.push_back(window.roundTrip(packet));
            if (viaPlain.back() < 0 || viaConnection.back() < 0 || viaWindow.back() < 0) return false;
        }
        const double p50p = percentile(viaPlain, 50), p50c = percentile(viaConnection, 50),
                     p50w = percentile(viaWindow, 50), p99c = percentile(viaConnection, 99);
        std::printf("\n%s\n%-34s %10s %10s %12s\n", placement, "", "p50 (us)", "p99 (us)", "p50 ratio");
        std::printf("%-34s %10.1f %10.1f\n", "plain blocking socket", p50p, percentile(viaPlain, 99));
        std::printf("%-34s %10.1f %10.1f %12.2f\n", "CWexoSock, a thread waits", p50c, p99c, p50c / p50p);
        std::printf("%-34s %10.1f %10.1f %12.2f\n", "CWexoSock to the window thread", p50w,
                    percentile(viaWindow, 99), p50w / p50p);
        std::printf("targets: CWexoSock p50 ratio <= 2: %s; CWexoSock p99 < 1000 us: %s\n",
                    p50c <= 2 * p50p ? "met" : "MISSED", p99c < 1000 ? "met" : "MISSED");
        return true;
    };
    std::printf("round trip of a %u-byte packet, %d of each kind, loopback echo server\n", size, rounds);
    bool ok = measure("threads placed by the kernel");
    if (ok && !pinEveryThreadTo(0)) std::printf("\n(cannot move the threads onto one processor)\n");
    else ok = ok && measure("every thread on one processor");
    std::filesystem::remove_all(folder);
    if (!ok) {
        std::fprintf(stderr, "a round trip failed\n");
        return 1;
    }
    return 0;
}
