// The reference back office as a real process and a connection logged in as the demo cashier, wired as the
// application wires it: every packet and loss is handed to the window thread, where `dispatcher` routes it.
// For tests and benchmarks of windows against the back office.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/WexoSock.h"
#include "protocol/PackProtocol.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "widgets/MessageBoxFailureReporter.h"
#include "widgets/MessageBoxService.h"
#include "widgets/WindowThreadRelay.h"

namespace E2E {

class LiveWindowSession {
public:
    // `serverArguments` are added to the back office's command line (--photos DIR, --large-products N).
    // Send failures are shown through `boxes`.
    explicit LiveWindowSession(WexoWidgets::MessageBoxService& boxes,
                               std::vector<std::string> serverArguments = {});
    ~LiveWindowSession();
    LiveWindowSession(const LiveWindowSession&) = delete;
    LiveWindowSession& operator=(const LiveWindowSession&) = delete;

    [[nodiscard]] bool loggedIn() const { return m_loggedIn; }
    // Packets handed to the connection since the login.
    [[nodiscard]] int sentPackets() const { return m_sent - m_sentAtLogin; }
    // Send failures are shown with this window as the owner.
    void setMessageOwner(QWidget* owner) { m_reporter.setOwner(owner); }
    // Connection losses seen since the login.
    [[nodiscard]] int losses() const { return m_losses; }
    // Connects again, as the reconnect question's OK does (no new login).
    [[nodiscard]] bool reconnect();

    ServerProcess server;
    Protocol::PackProtocol codec;
    Protocol::ReplyDispatcher dispatcher;
    Protocol::SessionInfo session;
    std::string uploadHost;  // 127.0.0.1:<http port>
    std::unique_ptr<Protocol::RequestSender> sender;

private:
    class Sink;

    std::filesystem::path m_folder;
    WexoWidgets::MessageBoxFailureReporter m_reporter;
    std::unique_ptr<WexoWidgets::WindowThreadRelay> m_relay;
    std::unique_ptr<WexoCommon::CWexoSock> m_sock;
    std::unique_ptr<Sink> m_sink;
    int m_sent = 0;
    int m_sentAtLogin = 0;
    int m_losses = 0;
    bool m_loggedIn = false;
};

}  // namespace E2E
