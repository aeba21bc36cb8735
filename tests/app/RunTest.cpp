// A whole run of the application object against the reference back office: login, mode chooser,
// start-up requests and the main window, with the user's actions played from a timer.
#include <QLineEdit>
#include <QPushButton>

#include "app/CClientDlg.h"
#include "app/CLogoDlg.h"
#include "app/ConsoleMenu.h"
#include "app/LoginDlg.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "tests/app/AppTestSupport.h"
#include "widgets/ControlIds.h"

using namespace AppTest;
using WexoWidgets::findControl;

namespace {

// Fixture whose back office member is started before SetUp runs; SetUp points isp.xml at it and
// builds the application, which each test then runs with a UiDriver playing the user's steps.
class RunTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // If the back office failed to start, the assertion ends the test before isp.xml or the
        // application is made.
        ASSERT_TRUE(m_server.running());
        writeIsp(m_server.port());
        makeApp(true);
    }
    // The step reports false while the login window is hidden or its OK is disabled, as during a
    // pending reply; it reports true once the credentials are typed and OK is pressed.
    UiDriver::Step logIn(const char* password = "123456") {
        return [this, password] {
            App::LoginDlg& login = m_app->loginDialog();
            if (!login.isVisible() || !findControl<QPushButton>(login, App::LoginDlg::kOk)->isEnabled())
                return false;
            findControl<QLineEdit>(login, App::LoginDlg::kUserName)->setText("cashier");
            findControl<QLineEdit>(login, App::LoginDlg::kPassword)->setText(password);
            login.onOk();
            return true;
        };
    }
    // The step succeeds only when the chooser is visible and accepts the label id.
    UiDriver::Step choose(int labelId) {
        return [this, labelId] {
            App::CClientDlg& chooser = m_app->modeChooser();
            return chooser.isVisible() && chooser.onLabelClicked(labelId);
        };
    }
    E2E::ServerProcess m_server{":memory:"};
};

TEST_F(RunTest, CancellingTheLoginEndsTheRunWithoutTheChooser) {
    bool chooserSeen = false;
    // The first step cancels the login; the second records whether the chooser ever became
    // visible, and the short wait after the run gives it time to appear.
    UiDriver driver({[&] {
                         if (!m_app->loginDialog().isVisible()) return false;
                         m_app->loginDialog().reject();
                         return true;
                     },
                     [&] { return chooserSeen = m_app->modeChooser().isVisible(); }});
    EXPECT_FALSE(m_app->run());
    processEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(chooserSeen);
    EXPECT_TRUE(m_sink.sent.empty());
}

TEST_F(RunTest, CancellingTheChooserEndsTheRunBeforeAnyStartUpRequest) {
    UiDriver driver({logIn(), [&] {
                         if (!m_app->modeChooser().isVisible()) return false;
                         m_app->modeChooser().close();
                         return true;
                     }});
    EXPECT_FALSE(m_app->run());
    EXPECT_EQ(m_sink.commands(), std::vector<uint16_t>{1});  // LOGIN only
    EXPECT_EQ(m_app->mainWindow(), nullptr);
}

TEST_F(RunTest, AChosenModeRunsItsWindowAfterThePointsRulesWereAskedFor) {
    // Label 1234 selects the supermarket mode, as the mode check after the run shows.
    UiDriver driver({logIn(), choose(1234), [&] {
                         // The demo merchant uses points rules: they arrive while the window runs.
                         QDialog* window = m_app->mainWindow();
                         if (window == nullptr || !window->isVisible() || m_app->pointsRules().size() < 2)
                             return false;
                         window->close();
                         return true;
                     }});
    EXPECT_TRUE(m_app->run());
    EXPECT_EQ(m_app->cashierMode(), App::CashierMode::kSupermarket);
    // LOGIN then 112, the points rules request; the demo merchant triggers no address check.
    EXPECT_EQ(m_sink.commands(), (std::vector<uint16_t>{1, 112}));
    ASSERT_EQ(m_app->pointsRules().size(), 2u);
    EXPECT_EQ(m_app->pointsRules()[0].ruleName, "每10元积1分");
    EXPECT_TRUE(m_boxes.boxes().empty()) << m_boxes.lastText().toStdString();
}

TEST_F(RunTest, AConnectionLostAtTheChooserIsTakenUpByTheMainWindowAtOnce) {
    // A back office on a database file, which keeps the login across its restart.
    const std::string database = (m_folder / "back-office.db").string();
    // This back office replaces the fixture's for the whole run, because isp.xml is rewritten to
    // its port before any step.
    auto server = std::make_unique<E2E::ServerProcess>(database);
    ASSERT_TRUE(server->running());
    const uint16_t port = server->port();
    writeIsp(port);
    // The steps are: log in, kill the back office once the chooser shows, wait for the network
    // box, restart on the same port, choose the mode, then close the main window once both points
    // rules have arrived.
    UiDriver driver({logIn(),
                     [&] {
                         if (!m_app->modeChooser().isVisible()) return false;
                         server->kill();
                         return true;
                     },
                     [&] { return !m_boxes.boxes().empty(); },
                     [&] {
                         server = std::make_unique<E2E::ServerProcess>(
                             database, std::vector<std::string>{"--port", std::to_string(port)});
                         return true;
                     },
                     choose(1234), [&] {
                         // The question was answered OK; the points rules come over the new connection.
                         QDialog* window = m_app->mainWindow();
                         if (window == nullptr || !window->isVisible() || m_app->pointsRules().size() < 2)
                             return false;
                         window->close();
                         return true;
                     }});
    EXPECT_TRUE(m_app->run());
    // The back office restarted by the steps is still up when the run ends.
    EXPECT_TRUE(server->running());
    ASSERT_EQ(boxTexts(), (std::vector<std::string>{"网络不通", "网络与已服务器断开，确定重新连接网络，取消关闭系统？"}));
    EXPECT_EQ(m_boxes.boxes()[1].ownerAtShow, m_app->mainWindow());
    // No request went out on the dead connection: the points rules were asked for once, after the reconnect.
    EXPECT_EQ(m_sink.commands(), (std::vector<uint16_t>{1, 112}));
}

TEST_F(RunTest, TheConsoleRunsModeZeroUntilItsExitCommand) {
    // The first login uses a wrong password and is refused; the second step waits for OK to be
    // enabled again before retrying. Label 1232 opens the console, which serves as the main
    // window.
    UiDriver driver({logIn("000000"), logIn(), choose(1232), [&] {
                         App::CLogoDlg* console = m_app->consoleWindow();
                         if (console == nullptr || !console->isVisible()) return false;
                         console->onMenuCommand(App::ConsoleCommand::kExit);
                         return true;
                     }});
    EXPECT_TRUE(m_app->run());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"密码不正确!"});
    EXPECT_EQ(static_cast<QDialog*>(m_app->consoleWindow()), m_app->mainWindow());
}

}  // namespace
