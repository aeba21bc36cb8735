// A counter printer for tests: it listens on a loopback TCP port (or serves the master side of a pseudo
// terminal), answers DLE EOT questions with the status bytes scripted for each connection, and keeps
// every byte each connection sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace SalesTests {

struct PrinterStatus {
    uint8_t printer = 0x12;       // DLE EOT 1
    uint8_t offlineCause = 0x12;  // DLE EOT 2
    uint8_t paper = 0x12;         // DLE EOT 4

    static PrinterStatus ready() { return {}; }
    static PrinterStatus paperOut() { return {0x1A, 0x32, 0x72}; }
    static PrinterStatus coverOpen() { return {0x1A, 0x16, 0x12}; }
};

class FakeCounterPrinter {
public:
    // Connection n answers with script[n], the last entry for every later one.
    explicit FakeCounterPrinter(std::vector<PrinterStatus> script = {PrinterStatus::ready()});
    ~FakeCounterPrinter();
    FakeCounterPrinter(const FakeCounterPrinter&) = delete;
    FakeCounterPrinter& operator=(const FakeCounterPrinter&) = delete;

    // Listens on 127.0.0.1; "127.0.0.1:<port>".
    [[nodiscard]] std::string listen();
    // Serves `fd` (the master of a pseudo terminal) as one connection until the slave side closes.
    void serve(int fd);

    // What each connection sent, once it has closed.
    [[nodiscard]] std::vector<std::string> connections() const;
    // Waits until `count` connections have closed (at most `timeoutMs`); false on a time-out.
    [[nodiscard]] bool waitForConnections(size_t count, int timeoutMs = 5000) const;

    // The bytes of a connection without its status questions.
    static std::string withoutQuestions(const std::string& bytes);

private:
    void acceptLoop();
    void session(int fd, bool socket);
    PrinterStatus statusFor(size_t connection) const;

    std::vector<PrinterStatus> m_script;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_connections;
    size_t m_started = 0;
};

}  // namespace SalesTests
