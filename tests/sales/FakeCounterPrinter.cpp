/*
 * Plays a counter printer: listen() binds a loopback socket on a kernel-chosen port and starts one
 * thread that accepts and serves connections one after another, while serve() gives each pseudo
 * terminal master its own thread. Each session takes the next connection number under the mutex,
 * picks its scripted status from it, reads until the peer closes, answers DLE EOT questions and
 * records what it received. Loops poll with 50 ms time-outs so the destructor's stop flag ends
 * them before the joins.
 */
#include "FakeCounterPrinter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace SalesTests {

FakeCounterPrinter::FakeCounterPrinter(std::vector<PrinterStatus> script) : m_script(std::move(script)) {}

// The listener is closed only after the joins, because the accept thread may still be polling it.
FakeCounterPrinter::~FakeCounterPrinter() {
    m_stop = true;
    for (std::thread& thread : m_threads) thread.join();
    if (m_listener >= 0) ::close(m_listener);
}

std::string FakeCounterPrinter::listen() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port is left zero so the kernel picks one, which getsockname reads back; on failure no
    // thread starts and the empty string is returned.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    m_threads.emplace_back([this] { acceptLoop(); });
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

void FakeCounterPrinter::serve(int fd) {
    m_threads.emplace_back([this, fd] { session(fd, false); });
}

void FakeCounterPrinter::acceptLoop() {
    while (!m_stop) {
        pollfd wait{m_listener, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0) continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // The session runs on this thread, so the next connection is accepted only after the
        // previous one closes.
        if (fd >= 0) session(fd, true);
    }
}

PrinterStatus FakeCounterPrinter::statusFor(size_t connection) const {
    // E.g. with two entries, connections 1 and 5 both get script[1].
    return m_script.empty() ? PrinterStatus::ready() : m_script[std::min(connection, m_script.size() - 1)];
}

void FakeCounterPrinter::session(int fd, bool socket) {
    size_t index = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        index = m_started++;
    }
    const PrinterStatus status = statusFor(index);
    std::string received;
    size_t scanned = 0;
    while (!m_stop) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0 && !socket && received.empty()) {
            // A pseudo terminal whose slave side has not been opened yet.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (n <= 0) break;
        received.append(buffer, size_t(n));
        // scanned marks how far questions were answered, so a question split across reads is
        // answered once its third byte arrives, and never twice.
        for (; scanned + 2 < received.size(); ++scanned) {
            if (received[scanned] != 0x10 || received[scanned + 1] != 0x04) continue;
            const char n2 = received[scanned + 2];
            const uint8_t answer = n2 == 1 ? status.printer : n2 == 2 ? status.offlineCause : status.paper;
            (void)::write(fd, &answer, 1);
            scanned += 2;
        }
    }
    if (socket) ::close(fd);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_connections.push_back(received);
}

std::vector<std::string> FakeCounterPrinter::connections() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connections;
}

bool FakeCounterPrinter::waitForConnections(size_t count, int timeoutMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (connections().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A DLE EOT at the very end without its third byte is kept.
std::string FakeCounterPrinter::withoutQuestions(const std::string& bytes) {
    std::string rest;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 0x10 && i + 2 < bytes.size() && bytes[i + 1] == 0x04) {
            i += 2;
            continue;
        }
        rest += bytes[i];
    }
    return rest;
}

}  // namespace SalesTests
