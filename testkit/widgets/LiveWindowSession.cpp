/*
 * Builds a connection logged in as the demo cashier the way the application wires one. The back
 * office runs in memory and a program folder names its port. CWexoSock hands arrivals and losses
 * to a WindowThreadRelay, whose callbacks feed the public dispatcher. A local LoginCatcher takes
 * the login reply and is registered only while the constructor runs. Sink counts each packet the
 * RequestSender hands on, so sentPackets() can leave out the login.
 */
#include "testkit/widgets/LiveWindowSession.h"

#include <QTest>

#include <system_error>

#include "common/Md5.h"

namespace E2E {
namespace {

class LoginCatcher final : public Protocol::ReplyHandler {
public:
    void onReply(Protocol::Command, uint32_t, const uint8_t* body, size_t length) override {
        int count = 1;
        // answered is set even when parsing fails or the result is non-zero, so the wait ends on
        // any reply.
        ok = Protocol::ParseMessage(body, length, &session, count) == Protocol::kCodecOk &&
             session.result == 0;
        answered = true;
    }
    Protocol::SessionInfo session;
    bool answered = false;
    bool ok = false;
};

}  // namespace

class LiveWindowSession::Sink final : public Protocol::PacketSink {
public:
    Sink(WexoCommon::CWexoSock& sock, int& sent) : m_sock(sock), m_sent(sent) {}
    bool Send(const uint8_t* data, size_t length) override {
        ++m_sent;
        return m_sock.Send(data, length);
    }

private:
    WexoCommon::CWexoSock& m_sock;
    int& m_sent;
};

LiveWindowSession::LiveWindowSession(WexoWidgets::MessageBoxService& boxes,
                                     std::vector<std::string> serverArguments)
    : server(":memory:", std::move(serverArguments)), m_reporter(boxes, nullptr) {
    // If the back office did not start, no socket, relay or sender is made: sender stays null and
    // loggedIn() false.
    if (!server.running()) return;
    uploadHost = "127.0.0.1:" + std::to_string(server.httpPort());
    m_folder = MakeProgramFolder(server.port());
    m_relay = std::make_unique<WexoWidgets::WindowThreadRelay>(
        [this](const uint8_t* data, size_t length) { dispatcher.dispatch(data, length); },
        [this] {
            ++m_losses;
            dispatcher.connectionLost();
        });
    m_sock = std::make_unique<WexoCommon::CWexoSock>(m_folder.string());
    m_relay->watchArrivals(m_sock.get());
    m_sink = std::make_unique<Sink>(*m_sock, m_sent);
    sender = std::make_unique<Protocol::RequestSender>(*m_sink, codec, m_reporter);
    LoginCatcher login;
    dispatcher.registerHandler(Protocol::ReplyTarget::LoginDlg, &login);
    if (m_sock->Init("local", m_relay.get(), "TABLE_DATA_SERVER_IP", "TABLE_DATA_SERVER_PORT", 150) &&
        m_sock->Connect()) {
        const Protocol::SessionInfo none;
        // qWaitFor processes Qt events for up to 10000 ms, letting the relay deliver the reply to
        // the dispatcher on this thread.
        if (sender->send<Protocol::Command::Login>(
                none, 0, {"cashier", WexoCommon::LoginPasswordDigest("cashier", "123456"), 2},
                {"pack", "send"}) == Protocol::SendResult::Sent &&
            QTest::qWaitFor([&] { return login.answered; }, 10000))
            m_loggedIn = login.ok;
    }
    // The catcher is a local, so it must be unregistered before the constructor returns.
    dispatcher.registerHandler(Protocol::ReplyTarget::LoginDlg, nullptr);
    session = login.session;
    m_sentAtLogin = m_sent;
}

bool LiveWindowSession::reconnect() {
    return m_sock && m_sock->Connect();
}

LiveWindowSession::~LiveWindowSession() {
    if (m_sock) m_sock->Close();
    if (m_relay) m_relay->watchArrivals(nullptr);
    std::error_code ignored;
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace E2E
