// End-to-end harness: the reference back office as a real process on loopback, and clients that talk to
// it through the cashier's own connection (CWexoSock), send path (RequestSender) and reply routing
// (ReplyDispatcher).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/WexoSock.h"
#include "protocol/PackProtocol.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"

namespace E2E {

// A back-office process. Started with --seed demo and --test-control on free loopback ports.
class ServerProcess {
public:
    // `dbPath` ":memory:" or a file; extra arguments are appended. With a `logPath` the back office logs
    // into that file; without one it runs --quiet.
    explicit ServerProcess(std::string dbPath, std::vector<std::string> extra = {}, std::string logPath = {});
    ~ServerProcess();
    bool running() const { return m_pid > 0; }
    // The process was started and has not ended since (an ended one is reaped and counts as not running).
    bool alive();
    uint16_t port() const { return m_port; }
    uint16_t httpPort() const { return m_httpPort; }
    // SIGKILL, no clean-up: what a crash leaves behind.
    void kill();
    // POST /control/fault: the next reply to `command` suffers `fault` ("result=5", "drop", ...).
    bool injectFault(const std::string& command, const std::string& fault);
    // POST /control/clock: moves the clock of logins and locks on by `seconds`.
    bool advanceClock(int64_t seconds);

private:
    bool postControl(const std::string& path, const std::string& body) const;

    int m_pid = -1;
    uint16_t m_port = 0;
    uint16_t m_httpPort = 0;
};

// A temporary program folder with isp.xml naming the server as entry "local".
std::filesystem::path MakeProgramFolder(uint16_t port);

struct ReceivedReply {
    Protocol::Command command;
    uint32_t selector;
    std::vector<uint8_t> body;
};

class LiveClient : public WexoCommon::CWexoSock::_DataNotify,
                   public Protocol::PacketSink,
                   public Protocol::SendFailureReporter,
                   public Protocol::ReplyHandler,
                   public Protocol::ConnectionEvents {
public:
    explicit LiveClient(uint16_t port);
    ~LiveClient() override;

    bool connect();
    // Logs in as the demo cashier (or as given); the reply's result, or -1 when none came.
    int login(const std::string& user = "cashier", const std::string& password = "123456");
    const Protocol::SessionInfo& session() const { return m_session; }

    // Sends one request and waits (at most `timeout`) for the next reply of the same command.
    template <Protocol::Command C>
    std::optional<typename Protocol::CommandTraits<C>::Reply> request(
        const typename Protocol::CommandTraits<C>::Request& body, uint32_t selector = 0,
        std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (m_sender.send<C>(m_session, selector, body, {"pack failed", "send failed"}) !=
            Protocol::SendResult::Sent)
            return std::nullopt;
        std::optional<ReceivedReply> reply = waitForReply(C, timeout);
        if (!reply) return std::nullopt;
        typename Protocol::CommandTraits<C>::Reply parsed;
        int capacity = 100000;
        if (Protocol::ParseMessage(reply->body.data(), reply->body.size(), &parsed, capacity) != Protocol::kCodecOk)
            return std::nullopt;
        return parsed;
    }

    std::optional<ReceivedReply> waitForReply(Protocol::Command command, std::chrono::milliseconds timeout);
    bool waitForLoss(std::chrono::milliseconds timeout);
    bool sendIpCheck() { return m_sender.sendIpCheck(); }
    std::optional<std::string> waitForAddress(std::chrono::milliseconds timeout);
    Protocol::KeepAliveValues keepAliveValues() const { return m_dispatcher.keepAliveValues(); }
    bool sendKeepAlive() { return m_sender.sendKeepAlive(); }

    // _DataNotify
    void OnData(const uint8_t* data, int32_t length) override { m_dispatcher.dispatch(data, static_cast<size_t>(length)); }
    void OnClose() override { m_dispatcher.connectionLost(); }
    // PacketSink
    bool Send(const uint8_t* data, size_t length) override { return m_sock.Send(data, length); }
    // SendFailureReporter
    void reportSendFailure(const std::string& text) override;
    // ReplyHandler
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    // ConnectionEvents
    void onLoginAddressCheck(const std::string& address) override;
    void onConnectionLost() override;

private:
    std::filesystem::path m_folder;
    WexoCommon::CWexoSock m_sock;
    Protocol::PackProtocol m_codec;
    Protocol::ReplyDispatcher m_dispatcher;
    Protocol::RequestSender m_sender{*this, m_codec, *this};
    Protocol::SessionInfo m_session;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ReceivedReply> m_replies;
    std::optional<std::string> m_address;
    bool m_lost = false;
};

}  // namespace E2E
