// Loopback peers and a recording callback for the connection tests.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Gbk.h"
#include "common/WexoSock.h"

namespace SockTest {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// The 4-byte big-endian length field alone.
inline Bytes LengthField(uint32_t length) {
    // For example, 0x01020304 gives the bytes 01 02 03 04.
    return {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
}

// A packet of `length` bytes: the big-endian length, then the payload bytes i % 251.
inline Bytes MakePacket(uint32_t length, uint8_t seed = 0) {
    Bytes p = LengthField(length);
    // A length below 4 still yields the 4-byte field alone, so the packet is longer than its
    // declared length.
    p.resize(length < 4 ? 4 : length);
    // Payload bytes count from index 4: MakePacket(6) gives 00 00 00 06 04 05, and a seed shifts
    // every payload byte by that amount mod 251.
    for (size_t i = 4; i < p.size(); ++i) p[i] = uint8_t((i + seed) % 251);
    return p;
}

// Joins the parts end to end in the given order.
inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One accepted or connected TCP socket, closed on destruction.
class Peer {
public:
    Peer() = default;
    explicit Peer(int fd) : m_fd(fd) {}
    // A move leaves the source at -1, so only one Peer ever closes a descriptor.
    Peer(Peer&& o) noexcept : m_fd(std::exchange(o.m_fd, -1)) {}
    Peer& operator=(Peer&& o) noexcept {
        // Closes the socket it already held before taking the other's.
        close();
        m_fd = std::exchange(o.m_fd, -1);
        return *this;
    }
    ~Peer() { close(); }
    int fd() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    // Loops until every byte is sent; MSG_NOSIGNAL turns a closed peer into a false return instead
    // of SIGPIPE.
    bool send(const void* data, size_t size) const {
        auto p = static_cast<const uint8_t*>(data);
        while (size > 0) {
            ssize_t n = ::send(m_fd, p, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            p += n;
            size -= size_t(n);
        }
        return true;
    }
    bool send(const Bytes& b) const { return send(b.data(), b.size()); }
    bool send(const std::string& s) const { return send(s.data(), s.size()); }
    // Exactly `size` bytes, or fewer when the peer closes or `wait` passes.
    Bytes receive(size_t size, std::chrono::milliseconds wait = 5000ms) const {
        Bytes out;
        // One deadline covers every read, so the whole call waits at most `wait` however many
        // reads it takes.
        auto end = std::chrono::steady_clock::now() + wait;
        while (out.size() < size) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) break;
            uint8_t buffer[65536];
            // Never asks for more than is still missing, so bytes past `size` stay in the socket
            // for the next call.
            ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    // True when the peer has closed its side (EOF or reset) within `wait`.
    bool seesClose(std::chrono::milliseconds wait = 5000ms) const {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(wait.count())) <= 0) return false;
        uint8_t b;
        // A readable socket that holds data gives false and uses up one byte of it.
        return ::recv(m_fd, &b, 1, MSG_DONTWAIT) <= 0;
    }
    // The peer's IPv4 address as text.
    std::string peerAddress() const {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getpeername(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
        return text;
    }

private:
    int m_fd = -1;
};

// A listening socket on a free port of a loopback address.
class Listener {
public:
    explicit Listener(const char* address = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // sin_port stays 0, so the system picks a free port at bind.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &a.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0) {
            // On failure, the test is marked failed and port() stays 0.
            ADD_FAILURE() << "cannot listen on " << address;
            return;
        }
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~Listener() { ::close(m_fd); }
    int port() const { return m_port; }
    // The next connection, or an empty peer after `wait`.
    Peer accept(std::chrono::milliseconds wait = 5000ms) const {
        pollfd p{m_fd, POLLIN, 0};
        // Waits at most `wait`; on timeout the returned Peer is false.
        if (::poll(&p, 1, int(wait.count())) <= 0) return Peer();
        return Peer(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A port on which nothing listens (bound once, then released).
inline int FreePort() {
    // The probe's socket closes when it goes out of scope, so the port is free, though nothing
    // reserves it.
    Listener probe;
    return probe.port();
}

// Records every packet and loss; optionally answers packets through a hook.
class Recorder : public WexoCommon::CWexoSock::_DataNotify {
public:
    std::function<void(const Bytes&)> onPacket;

    // The hook runs before the packet is recorded and outside the lock, so a waiter sees the
    // packet only after the hook returns.
    void OnData(const uint8_t* data, int32_t length) override {
        Bytes packet(data, data + length);
        if (onPacket) onPacket(packet);
        std::lock_guard lock(m_mutex);
        m_packets.push_back(std::move(packet));
        m_changed.notify_all();
    }
    void OnClose() override {
        std::lock_guard lock(m_mutex);
        ++m_closes;
        m_changed.notify_all();
    }
    bool waitForPackets(size_t count, std::chrono::milliseconds wait = 5000ms) {
        std::unique_lock lock(m_mutex);
        // Returns false when fewer than `count` packets have arrived by the deadline.
        return m_changed.wait_for(lock, wait, [&] { return m_packets.size() >= count; });
    }
    bool waitForCloses(int count, std::chrono::milliseconds wait = 5000ms) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, wait, [&] { return m_closes >= count; });
    }
    // Returns a copy, so it can be read while more packets arrive.
    std::vector<Bytes> packets() {
        std::lock_guard lock(m_mutex);
        return m_packets;
    }
    int closes() {
        std::lock_guard lock(m_mutex);
        return m_closes;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Bytes> m_packets;
    int m_closes = 0;
};

// A temporary program folder holding isp.xml and user.ini, removed at the end.
class ProgramFolder {
public:
    // Must run inside a test, since the folder name comes from the current test's suite and name
    // plus the process id.
    ProgramFolder() {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_path = std::filesystem::temp_directory_path() / ("wexosock-" + std::to_string(::getpid()) + "-" +
                                                           test->test_suite_name() + "-" + test->name());
        // Clears anything left over from an earlier run with the same name.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        m_pathText = m_path.string();
    }
    ~ProgramFolder() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_pathText; }
    // isp.xml with the one entry SERVER pointing at host:port.
    void writeIsp(const std::string& host, int port) const {
        write("isp.xml",
              "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\" ?>\n<ISP>\n<SERVER "
              "TABLE_DATA_SERVER_IP=\"" +
                  host + "\" TABLE_DATA_SERVER_PORT=\"" + std::to_string(port) +
                  "\" UPLOAD_HOST=\"h\" UPLOAD_URL=\"/u\">server</SERVER>\n</ISP>");
    }
    void write(const std::string& name, const std::string& utf8) const {
        // Text is written as GBK, converted from UTF-8 by the lossy converter.
        std::ofstream(m_path / name, std::ios::binary) << WexoCommon::Utf8ToGbkLossy(utf8);
    }

private:
    std::filesystem::path m_path;
    std::string m_pathText;
};

// The entry name used in the SERVER element that writeIsp writes.
constexpr char kEntry[] = "SERVER";

}  // namespace SockTest
