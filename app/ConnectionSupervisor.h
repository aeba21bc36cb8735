// What every main window does for the connection: a keep-alive packet every 30 seconds while the window
// exists, and the reconnect question when the connection is lost. A main window owns one supervisor; while
// it lives, the application object hands it each connection loss.
#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace App {

class CVelmarindoApp;

class ConnectionSupervisor final : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeepAliveIntervalMs = 30000;
    static constexpr char kReconnectQuestion[] = "网络与已服务器断开，确定重新连接网络，取消关闭系统？";
    static constexpr char kReconnectCaption[] = "确定要重新连接网络";
    static constexpr char kReconnectFailed[] = "连接网络失败!";

    // Starts the keep-alive timer and becomes the application's receiver of connection losses.
    // `windowLost`, when given, runs on the window's thread before the reconnect question, so the window
    // can give up on replies that will never come.
    ConnectionSupervisor(CVelmarindoApp& app, QWidget& window, std::function<void()> windowLost = {});
    ~ConnectionSupervisor() override;

    // Queues the reconnect question on the window's thread (it runs from the event loop, never at once).
    void postConnectionLost();
    // Tells the window and the window suite, then the reconnect question: anything but OK ends the process
    // with exit code 0; OK reconnects and tells the application (CVelmarindoApp::onReconnected) and the
    // window suite that the connection is back; a failed reconnect shows "连接网络失败!" and queues the
    // question again. A reconnect does not log in again (the back office goes on with the session).
    void askToReconnect();
    // One keep-alive control packet; the result is not examined.
    void sendKeepAlive();

    [[nodiscard]] const QTimer& keepAliveTimer() const { return m_keepAlive; }

private:
    CVelmarindoApp& m_app;
    QWidget& m_window;
    std::function<void()> m_windowLost;
    QTimer m_keepAlive;
};

}  // namespace App
