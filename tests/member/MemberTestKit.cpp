/*
 * Implements the shared setup for the member window tests. It creates one offscreen application,
 * on the first call only, and builds sample member and session records for tests that run without
 * a server. It also wraps member lists into reply bodies through the header's replyBody.
 * LiveSession starts the in-memory reference back office and connects a socket whose incoming data
 * the relay hands to the dispatcher. It then logs in as the demo cashier, waiting for the answer
 * through a temporary handler that it unregisters before the constructor returns.
 */
#include "tests/member/MemberTestKit.h"

#include <QApplication>
#include <QTest>

#include "common/Md5.h"
#include "widgets/FontAliases.h"

namespace MemberTests {

void ensureApplication() {
    // Returns at once when any Qt application already exists, so every test may call this freely
    // and only the first call builds one.
    if (QCoreApplication::instance()) return;
    // Offscreen is forced only when no platform is set, so a platform chosen in the environment is
    // left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)WexoWidgets::installFontAliases();
    // argc and argv are static because QApplication keeps references to them for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "test_member";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the test program
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

Protocol::MemberRecord member(const std::string& card, const std::string& name, uint8_t sex) {
    Protocol::MemberRecord record;
    record.merchantCode = "M0001";
    record.shopCode = "S01";
    record.cardNumber = card;
    record.memberName = name;
    record.cardName = "金卡";
    record.mobile = "13588889999";
    record.cardType = 1;
    record.sex = sex;
    record.balance = 12345;  // fen
    record.points = 60;
    record.recordFlags = 0x10;
    record.memberId = "7" + card;
    return record;
}

std::vector<uint8_t> memberReplyBody(const std::vector<Protocol::MemberRecord>& members) {
    Protocol::QueryMemberReply reply;
    reply.members.items = members;
    return replyBody(reply);
}

Protocol::SessionInfo demoSession() {
    Protocol::SessionInfo session;
    session.merchantCode = "M0001";
    session.merchantName = "演示商户";
    session.shopCode = "S01";
    session.shopName = "一号店";
    session.contactPhone = "0571-88880000";
    session.memberService = 101;
    session.storeService = 301;
    session.memberAuthMode = 2;
    return session;
}

namespace {

class LoginCatcher final : public Protocol::ReplyHandler {
public:
    void onReply(Protocol::Command, uint32_t, const uint8_t* body, size_t length) override {
        int count = 1;
        // The login counts as accepted only when the body parses as one session record and its
        // result is 0. answered is set even after a failed parse, so the waiting loop stops either
        // way.
        ok = Protocol::ParseMessage(body, length, &session, count) == Protocol::kCodecOk &&
             session.result == 0;
        answered = true;
    }
    Protocol::SessionInfo session;
    bool answered = false;
    bool ok = false;
};

}  // namespace

LiveSession::LiveSession(WexoWidgets::MessageBoxService& boxes, const std::filesystem::path& photoFolder)
    : server(":memory:", {"--photos", photoFolder.string()}), m_reporter(boxes, nullptr) {
    // Without a running server, nothing else is built: sender stays null, session keeps its
    // defaults and loggedIn() is false.
    if (!server.running()) return;
    uploadHost = "127.0.0.1:" + std::to_string(server.httpPort());
    m_folder = E2E::MakeProgramFolder(server.port());
    m_relay = std::make_unique<WexoWidgets::WindowThreadRelay>(
        [this](const uint8_t* data, size_t length) { dispatcher.dispatch(data, length); },
        [this] { dispatcher.connectionLost(); });
    m_sock = std::make_unique<WexoCommon::CWexoSock>(m_folder.string());
    m_sink = std::make_unique<SockSink>(*m_sock);
    sender = std::make_unique<Protocol::RequestSender>(*m_sink, codec, m_reporter);
    // The handler lives on this stack frame, which is why it is unregistered again before the
    // constructor returns.
    LoginCatcher login;
    dispatcher.registerHandler(Protocol::ReplyTarget::LoginDlg, &login);
    if (m_sock->Init("local", m_relay.get(), "TABLE_DATA_SERVER_IP", "TABLE_DATA_SERVER_PORT", 150) &&
        m_sock->Connect()) {
        const Protocol::SessionInfo none;
        // Waits at most 10 s. The reply reaches the dispatcher through the relay on the window
        // thread, so qWaitFor's event processing is what lets login.answered turn true.
        if (sender->send<Protocol::Command::Login>(
                none, 0, {"cashier", WexoCommon::LoginPasswordDigest("cashier", "123456"), 2},
                {"pack", "send"}) == Protocol::SendResult::Sent &&
            QTest::qWaitFor([&] { return login.answered; }, 10000))
            m_loggedIn = login.ok;
    }
    dispatcher.registerHandler(Protocol::ReplyTarget::LoginDlg, nullptr);
    // Copied whether or not the login succeeded, so on failure session holds whatever the catcher
    // parsed, or its defaults.
    session = login.session;
}

LiveSession::~LiveSession() {
    // The socket is closed first, before the unique_ptr members that the relay and sender hang on
    // are destroyed.
    if (m_sock) m_sock->Close();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace MemberTests
