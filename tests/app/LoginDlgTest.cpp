// The login window against the reference back office: field checks, every refusal code, replies that do
// not parse, connection failures and losses, and a successful login.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/LoginDlg.h"
#include "common/Md5.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/ControlIds.h"

using namespace AppTest;
using App::LoginDlg;
using WexoWidgets::findControl;

namespace {

// Fixture that builds the application against an isp.xml whose single network entry points at a
// given port, and drives its login window through the window's control ids.
class LoginTest : public ShellTest {
protected:
    // isp.xml is written before the application is made, so the network list of the new login
    // window already holds that entry; the returned dialog belongs to the application.
    LoginDlg& openLogin(uint16_t port) {
        writeIsp(port);
        App::CVelmarindoApp& app = makeApp(true);
        LoginDlg& login = app.loginDialog();
        login.show();
        return login;
    }
    static void type(LoginDlg& login, const QString& user, const QString& password) {
        findControl<QLineEdit>(login, LoginDlg::kUserName)->setText(user);
        findControl<QLineEdit>(login, LoginDlg::kPassword)->setText(password);
    }
    static QPushButton& okButton(LoginDlg& login) { return *findControl<QPushButton>(login, LoginDlg::kOk); }
    static QString status(LoginDlg& login) { return findControl<QLabel>(login, LoginDlg::kStatus)->text(); }
    // Presses OK and waits for a box or the end of the dialog.
    void pressOk(LoginDlg& login) {
        // The box count is taken first so that the wait ends only on a box shown by this press, or
        // on the dialog hiding, which is how a successful login ends.
        const size_t before = m_boxes.boxes().size();
        // The slot is called directly instead of clicking, so the press does not depend on the
        // button being on screen.
        login.onOk();
        EXPECT_TRUE(waitUntil([&] { return m_boxes.boxes().size() > before || !login.isVisible(); }));
    }
};

TEST_F(LoginTest, EmptyFieldsAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* user;
        const char* password;
        const char* message;
    };
    // The user name is checked before the password: with both empty, only the user name message is
    // shown, and the password message only appears once a user name is given.
    const Case cases[] = {{"", "", "请输入用户名"}, {"", "123456", "请输入用户名"}, {"a", "", "请输入密码"}};
    // Port 1 is enough here, because the field checks refuse before any connection is tried; the
    // empty sink at the end proves nothing was sent.
    LoginDlg& login = openLogin(1);
    for (const Case& c : cases) {
        m_boxes.clear();
        type(login, QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        login.onOk();
        ASSERT_EQ(boxTexts(), std::vector<std::string>{c.message}) << c.user << "/" << c.password;
        // The box is owned by the login window, so it shows over it.
        EXPECT_EQ(m_boxes.boxes()[0].ownerAtShow, &login);
        EXPECT_TRUE(okButton(login).isEnabled());
    }
    EXPECT_TRUE(m_sink.sent.empty());
}

TEST_F(LoginTest, OpensWithTheNetworksOfIspXmlAndTheSupportLine) {
    LoginDlg& login = openLogin(1);
    auto* networks = findControl<QComboBox>(login, LoginDlg::kNetworkList);
    ASSERT_EQ(networks->count(), 1);
    EXPECT_EQ(networks->currentText(), QString::fromUtf8("本机测试服务器"));
    EXPECT_EQ(status(login), QString::fromUtf8("客服电话：000-0000"));
    EXPECT_EQ(login.windowTitle(), QString::fromUtf8("Velmarindo收银客户端"));
    EXPECT_EQ(findControl<QLabel>(login, LoginDlg::kTitle)->text(),
              QString::fromUtf8("Velmarindo收银系统客户端"));
    EXPECT_EQ(findControl<QLineEdit>(login, LoginDlg::kPassword)->echoMode(), QLineEdit::Password);
}

// Before each press a fault makes the back office answer LOGIN with the given result; codes 1 to
// 11 each have their own text, while 12 and the out-of-range 200 share one message.
TEST_F(LoginTest, EveryRefusalCodeShowsItsMessageAndOkComesBack) {
    E2E::ServerProcess server(":memory:");
    ASSERT_TRUE(server.running());
    LoginDlg& login = openLogin(server.port());
    type(login, "cashier", "123456");
    const std::vector<std::pair<int, const char*>> refusals{{1, "用户不存在!"},
                                                            {2, "密码不正确!"},
                                                            {3, "用户被禁用!"},
                                                            {4, "用户被删除!"},
                                                            {5, "登录类型不匹配!"},
                                                            {6, "找不到商户属性信息!"},
                                                            {7, "商户已经禁用!"},
                                                            {8, "商户已经删除!"},
                                                            {9, "实店已经禁用!"},
                                                            {10, "实店已经删除!"},
                                                            {11, "商户没有激活不能使用!"},
                                                            {12, "未知错误!"},
                                                            {200, "未知错误!"}};
    for (const auto& [code, message] : refusals) {
        m_boxes.clear();
        ASSERT_TRUE(server.injectFault("LOGIN", "result=" + std::to_string(code)));
        pressOk(login);
        ASSERT_EQ(boxTexts(), std::vector<std::string>{message}) << "result " << code;
        EXPECT_EQ(m_boxes.boxes()[0].ownerAtShow, &login);
        EXPECT_TRUE(okButton(login).isEnabled()) << "result " << code;
        EXPECT_EQ(status(login), QString::fromUtf8("客服电话：000-0000"));
        EXPECT_FALSE(login.loggedIn());
        // After a refusal the window stays open with OK enabled, so the same typed credentials can
        // be sent again in the next round.
        EXPECT_TRUE(login.isVisible());
    }
}

// No fault is injected: the refusal comes from the back office's own check of the password 654321,
// and 123456 is accepted.
TEST_F(LoginTest, WrongPasswordFromTheServerItself) {
    E2E::ServerProcess server(":memory:");
    LoginDlg& login = openLogin(server.port());
    type(login, "cashier", "654321");
    pressOk(login);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"密码不正确!"});
    // While waiting the window says it is logging in, with OK disabled; a second try succeeds.
    type(login, "cashier", "123456");
    // onOk is called without waiting, so the in-between state can be read before the reply
    // arrives.
    login.onOk();
    EXPECT_EQ(status(login), QString::fromUtf8("正在登陆......"));
    EXPECT_FALSE(okButton(login).isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !login.isVisible(); }));
    EXPECT_TRUE(login.loggedIn());
}

TEST_F(LoginTest, ASuccessfulLoginFillsSessionAndCredentials) {
    E2E::ServerProcess server(":memory:");
    LoginDlg& login = openLogin(server.port());
    type(login, "cashier", "123456");
    pressOk(login);
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.lastText().toStdString();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_TRUE(login.loggedIn());
    const Protocol::SessionInfo& session = m_app->session();
    EXPECT_EQ(session.merchantCode, "M0001");
    EXPECT_EQ(session.shopCode, "S01");
    EXPECT_NE(session.storeService, 0);
    EXPECT_EQ(m_app->credentials().userName, "cashier");
    // Worked example: the stored digest is the MD5 hex of "cashier" followed by the MD5 hex of
    // "123456", i.e. the user name salts the hashed password.
    EXPECT_EQ(m_app->credentials().passwordDigest,
              WexoCommon::Md5Hex("cashier" + WexoCommon::Md5Hex("123456")));
    EXPECT_EQ(m_app->credentials().loginType, 2);
    EXPECT_EQ(m_app->uploadHost(), "127.0.0.1:8080");
    EXPECT_EQ(m_app->uploadUrl(), "/upload");
    // LOGIN went out once, on the login service.
    ASSERT_EQ(m_sink.sent.size(), 1u);
    EXPECT_EQ(m_sink.sent[0].service, 200);
    EXPECT_EQ(m_sink.sent[0].command, 1);
}

// No back office is needed: reply bodies are handed straight to the reply handler.
TEST_F(LoginTest, RepliesThatDoNotParseShowTheParseMessage) {
    LoginDlg& login = openLogin(1);
    type(login, "cashier", "123456");
    // A one-byte 0 says "logged in" but carries no session; a longer reply that ends early fails too.
    Protocol::SessionInfo full;
    full.merchantCode = "M0001";
    // BodyOf gives the serialized reply; dropping its last byte leaves a reply that ends one byte
    // early.
    std::vector<uint8_t> cut = BodyOf(full);
    cut.resize(cut.size() - 1);
    const std::vector<std::vector<uint8_t>> bodies{{0}, cut, {}};
    for (const std::vector<uint8_t>& body : bodies) {
        m_boxes.clear();
        login.onLoginReply(body.data(), body.size());
        ASSERT_EQ(boxTexts(), std::vector<std::string>{"登录包解析失败!"}) << body.size();
        EXPECT_FALSE(login.loggedIn());
        EXPECT_TRUE(okButton(login).isEnabled());
        // A failed parse leaves the session untouched, so nothing half-filled survives.
        EXPECT_TRUE(m_app->session().merchantCode.empty());
    }
}

TEST_F(LoginTest, UnusableNetworksAndUnreachableServers) {
    // No server listens on the port of the entry.
    {
        LoginDlg& login = openLogin(1);
        type(login, "cashier", "123456");
        login.onOk();
        EXPECT_EQ(boxTexts(), std::vector<std::string>{"连接网络失败!"});
        EXPECT_TRUE(okButton(login).isEnabled());
        EXPECT_EQ(status(login), QString::fromUtf8("客服电话：000-0000"));
    }
    // The entry lacks the photo upload address.
    m_boxes.clear();
    // isp.xml is rewritten after the window exists; OK reads it again, so the changed entry is
    // refused as a network choice.
    writeIsp(1, false);
    m_app->loginDialog().onOk();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"网络选择错误!"});
    // isp.xml is gone by the time OK is pressed.
    m_boxes.clear();
    std::filesystem::remove(m_folder / "isp.xml");
    m_app->loginDialog().onOk();
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"网络选择错误!"});
    // None of the three attempts sent a packet: the first could not connect and the other two
    // stopped at the network choice.
    EXPECT_TRUE(m_sink.sent.empty());
}

TEST_F(LoginTest, ALostConnectionSaysSoAndTheNextOkReconnects) {
    auto server = std::make_unique<E2E::ServerProcess>(":memory:");
    const uint16_t port = server->port();
    LoginDlg& login = openLogin(port);
    type(login, "cashier", "123456");
    // A first, refused login opens the connection that the kill below then breaks.
    ASSERT_TRUE(server->injectFault("LOGIN", "result=2"));
    pressOk(login);
    ASSERT_EQ(boxTexts(), std::vector<std::string>{"密码不正确!"});

    m_boxes.clear();
    server->kill();
    // The loss is noticed asynchronously, so the test waits for its box; that box has no owner
    // window.
    ASSERT_TRUE(waitUntil([&] { return !m_boxes.boxes().empty(); }));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"网络不通"});
    EXPECT_EQ(m_boxes.boxes()[0].ownerAtShow, nullptr);
    EXPECT_TRUE(login.isVisible());

    // The new back office takes the same port, so the entry in isp.xml still reaches it and the
    // next OK reconnects.
    server = std::make_unique<E2E::ServerProcess>(":memory:",
                                                  std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(server->running());
    m_boxes.clear();
    pressOk(login);
    EXPECT_TRUE(login.loggedIn()) << m_boxes.lastText().toStdString();
}

TEST_F(LoginTest, ABackOfficeGoneWhileTheReplyIsAwaitedLeavesTheWindowUsable) {
    auto server = std::make_unique<E2E::ServerProcess>(":memory:");
    const uint16_t port = server->port();
    LoginDlg& login = openLogin(port);
    type(login, "cashier", "123456");
    // The delay holds the reply back for ten minutes, far longer than the test, so the window
    // stays in its waiting state until the kill.
    ASSERT_TRUE(server->injectFault("LOGIN", "delay=600000"));  // the reply never comes
    login.onOk();
    EXPECT_FALSE(okButton(login).isEnabled());
    EXPECT_EQ(status(login), QString::fromUtf8("正在登陆......"));

    server->kill();
    ASSERT_TRUE(waitUntil([&] { return !m_boxes.boxes().empty(); }));
    // Events keep running for a short while after the first box, so a second box would be caught
    // by the exact comparison below.
    processEventsFor(std::chrono::milliseconds(50));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"网络不通"});
    EXPECT_TRUE(okButton(login).isEnabled());
    EXPECT_EQ(status(login), QString::fromUtf8("客服电话：000-0000"));
    EXPECT_FALSE(login.loggedIn());

    server = std::make_unique<E2E::ServerProcess>(":memory:",
                                                  std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(server->running());
    m_boxes.clear();
    pressOk(login);
    EXPECT_TRUE(login.loggedIn()) << m_boxes.lastText().toStdString();
    // The reconnect and login show no box at all.
    EXPECT_TRUE(m_boxes.boxes().empty());
}

TEST_F(LoginTest, CancelEndsWithoutLogin) {
    LoginDlg& login = openLogin(1);
    // Cancelling needs no back office and leaves the login undone.
    login.reject();
    EXPECT_EQ(login.result(), QDialog::Rejected);
    EXPECT_FALSE(login.loggedIn());
}

}  // namespace
