// Connection supervision on the main windows: the keep-alive, the loss notice before and after the mode
// chooser, and the reconnect question with both answers.
#include <chrono>
#include <thread>

#include "app/CLogoDlg.h"
#include "app/ConnectionSupervisor.h"
#include "app/PlaceholderMainWindow.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "tests/app/AppTestSupport.h"

using namespace AppTest;
using App::ConnectionSupervisor;
using WexoWidgets::MessageAnswer;

namespace {

// The exact question text that every reconnect question must carry, checked in two tests below.
const std::string kQuestion = "网络与已服务器断开，确定重新连接网络，取消关闭系统？";

// Adds a real main window, and the ConnectionSupervisor inside it, to the shell fixture so the
// tests can drive loss and reconnect on a window that is actually open.
class SupervisionTest : public ShellTest {
protected:
    // A main window of the given mode, connected to a server on `port`.
    QDialog& openMainWindow(int mode, uint16_t port) {
        writeIsp(port);
        App::CVelmarindoApp& app = makeApp(true);
        // The connection must initialise before the window is built, because the supervisor and
        // the reconnect question act on this connection.
        EXPECT_TRUE(app.connection().Init("local", &app.notify(), "TABLE_DATA_SERVER_IP",
                                          "TABLE_DATA_SERVER_PORT", 150));
        app.setCashierMode(mode);
        // The membership console has its own dialog class; every other mode gets the placeholder
        // window, so each mode still has a supervisor.
        if (mode == App::CashierMode::kMembershipConsole)
            m_window = std::make_unique<App::CLogoDlg>(app);
        else
            m_window = std::make_unique<App::PlaceholderMainWindow>(app, mode);
        m_window->show();
        return *m_window;
    }
    // Found as a child of the window and dereferenced without a check, so it is only valid while
    // m_window holds an open main window.
    ConnectionSupervisor& supervisor() { return *m_window->findChild<ConnectionSupervisor*>(); }
    void TearDown() override {
        // The window is destroyed before the shell's teardown because it was built on the app that
        // the shell fixture made.
        m_window.reset();
        ShellTest::TearDown();
    }
    std::unique_ptr<QDialog> m_window;
};

TEST_F(SupervisionTest, EveryMainWindowSendsAKeepAliveEveryThirtySeconds) {
    // Port 1 has no listener, so no mode's window ever really connects; only the timer and the
    // packet handed to the sink are checked.
    for (int mode : {0, 1, 2, 3}) {
        m_sink.sent.clear();
        openMainWindow(mode, 1);
        m_sink.forward = nullptr;
        const QTimer& timer = supervisor().keepAliveTimer();
        EXPECT_TRUE(timer.isActive()) << mode;
        EXPECT_EQ(timer.interval(), 30000) << mode;
        // Called directly instead of waiting 30 seconds; `sent` was cleared for this mode, so
        // exactly one packet is expected.
        supervisor().sendKeepAlive();
        ASSERT_EQ(m_sink.sent.size(), 1u);
        // Byte-for-byte match of the keep-alive packet that goes to the sink.
        EXPECT_EQ(m_sink.sent[0].bytes, (std::vector<uint8_t>{0, 0, 0, 6, 0, 6}));
    }
}

TEST_F(SupervisionTest, ALossBeforeTheModeIsChosenOnlySaysSo) {
    App::CVelmarindoApp& app = makeApp();
    app.notify().postLoss();
    ASSERT_TRUE(waitUntil([&] { return !m_boxes.boxes().empty(); }));
    // Extra time for a second box to appear, so the exact one-element list also proves that no
    // question follows the notice.
    processEventsFor(std::chrono::milliseconds(50));
    ASSERT_EQ(boxTexts(), std::vector<std::string>{"网络不通"});
    EXPECT_FALSE(m_boxes.boxes()[0].isQuestion);
    // No main window exists yet, so the notice has no owner and is not a question.
    EXPECT_EQ(m_boxes.boxes()[0].ownerAtShow, nullptr);
}

TEST_F(SupervisionTest, AFailedReconnectSaysSoAndAsksAgain) {
    QDialog& console = openMainWindow(0, 1);  // nothing listens there
    // Each Ok retries against port 1, which fails, so the boxes alternate: question, failure,
    // question, failure, question (five boxes for two answers).
    m_boxes.scriptAnswers({MessageAnswer::Ok, MessageAnswer::Ok});
    m_app->onConnectionLost();
    EXPECT_TRUE(m_boxes.boxes().empty()) << "the question is posted, not shown at once";
    ASSERT_TRUE(waitUntil([&] { return m_boxes.boxes().size() >= 5; }));
    const auto& boxes = m_boxes.boxes();
    for (size_t i : {0u, 2u, 4u}) {
        EXPECT_TRUE(boxes[i].isQuestion);
        EXPECT_EQ(boxes[i].text.toStdString(), kQuestion);
        EXPECT_EQ(boxes[i].caption.toStdString(), "确定要重新连接网络");
        EXPECT_EQ(boxes[i].buttons, WexoWidgets::MessageButtons::OkCancel);
        EXPECT_EQ(boxes[i].ownerAtShow, &console);
    }
    for (size_t i : {1u, 3u}) {
        EXPECT_FALSE(boxes[i].isQuestion);
        EXPECT_EQ(boxes[i].text.toStdString(), "连接网络失败!");
        EXPECT_EQ(boxes[i].ownerAtShow, &console);
    }
    m_window.reset();  // stops the questions
}

TEST_F(SupervisionTest, OkReconnectsToTheServerWithoutLoggingInAgain) {
    auto server = std::make_unique<E2E::ServerProcess>(":memory:");
    const uint16_t port = server->port();
    openMainWindow(0, port);
    ASSERT_TRUE(m_app->connection().Connect());
    // The server goes away and comes back on the same port before the user answers.
    server->kill();
    // Waited for without running the event loop: the loss, and the question it asks, wait for it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (m_app->connection().IsConnected() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(m_app->connection().IsConnected());
    // The loop above never ran the event loop, so the posted question cannot have been shown yet.
    EXPECT_TRUE(m_boxes.boxes().empty());
    server = std::make_unique<E2E::ServerProcess>(":memory:",
                                                  std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(server->running());
    m_boxes.scriptAnswers({MessageAnswer::Ok});
    ASSERT_TRUE(waitUntil([&] { return !m_boxes.boxes().empty(); }));
    // Time for the reconnect that Ok triggers to finish, and for any further box to show up, so
    // the one-element list below is exact.
    processEventsFor(std::chrono::milliseconds(300));
    ASSERT_EQ(boxTexts(), std::vector<std::string>{kQuestion});
    EXPECT_TRUE(m_app->connection().IsConnected());
    // The sink saw no commands at all, so the reconnect reused the session and did not log in
    // again.
    EXPECT_EQ(m_sink.commands(), std::vector<uint16_t>{}) << "no LOGIN after a reconnect";
    // The keep-alive reaches the new connection and its reply is stored.
    supervisor().sendKeepAlive();
    // The keep-alive reply is stored once the values differ from a default-constructed
    // KeepAliveValues.
    EXPECT_TRUE(waitUntil([&] { return m_app->keepAliveValues() != Protocol::KeepAliveValues{}; }));
}

TEST_F(SupervisionTest, CancelEndsTheProcessWithExitCodeZero) {
    // Each EXPECT_EXIT block runs in a child process, so the exit that Cancel causes ends only
    // that child, with code 0.
    EXPECT_EXIT(
        {
            openMainWindow(0, 1);
            m_boxes.scriptAnswers({MessageAnswer::Cancel});
            supervisor().askToReconnect();
        },
        ::testing::ExitedWithCode(0), "");
    // Closing the question box counts as Cancel too.
    EXPECT_EXIT(
        {
            openMainWindow(1, 1);
            m_boxes.scriptAnswers({MessageAnswer::No});
            supervisor().askToReconnect();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
