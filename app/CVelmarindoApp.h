// The application object: owns everything that lives for a whole run of the cashier (the connection, the
// hand-over of its events to the window thread, the reply dispatcher, the codec, the send path with its one
// send buffer, the credentials and session, the start-up lists, the dialogs and the main window), runs
// login, mode chooser and main window, and handles the replies that belong to no window. Every window
// reaches it through CVelmarindoApp::current() or by reference.
#pragma once

#include <QDialog>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/LoginCredentials.h"
#include "app/ShellSettings.h"
#include "common/Settings.h"
#include "common/WexoSock.h"
#include "platform/SingleInstanceLock.h"
#include "protocol/PackProtocol.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "widgets/MessageBoxService.h"
#include "widgets/WindowThreadRelay.h"

namespace App {

class CClientDlg;
class CLogoDlg;
class ConnectionSupervisor;
class LoginDlg;
class WindowSuite;

// cashierMode values.
namespace CashierMode {
inline constexpr int kNone = -1;  // no main window yet (login or mode chooser showing)
inline constexpr int kMembershipConsole = 0;
inline constexpr int kSupermarket = 1;
inline constexpr int kInventoryTouch = 2;
inline constexpr int kServiceTouch = 3;
}  // namespace CashierMode

struct AppOptions {
    // The folder whose isp.xml and user.ini the connection reads at every connect.
    std::string connectionFolder = ".";
    // Where message boxes go (not owned); null: real message boxes.
    WexoWidgets::MessageBoxService* messageBoxes = nullptr;
    // Where requests go instead of the connection (not owned); null: the connection.
    Protocol::PacketSink* packetSink = nullptr;
    // The windows of the layers above (not owned); null: plain windows in their place.
    WindowSuite* windows = nullptr;
    ShellSettings settings = ShellSettings::fromEnvironment();
};

class CVelmarindoApp final : public Protocol::PacketSink,
                             public Protocol::SendFailureReporter,
                             public Protocol::ReplyHandler,
                             public Protocol::ConnectionEvents {
public:
    // Construct on the window thread, with the QApplication in place. The instance constructed last is the
    // current one until it is destroyed.
    explicit CVelmarindoApp(AppOptions options = {});
    ~CVelmarindoApp() override;
    CVelmarindoApp(const CVelmarindoApp&) = delete;
    CVelmarindoApp& operator=(const CVelmarindoApp&) = delete;

    // The application object of this run, or null before one exists.
    [[nodiscard]] static CVelmarindoApp* current();

    // One cashier per user: takes the single-instance lock, or shows "该程序已经运行" and ends the process
    // with exit code 0 when another instance holds it. A lock that cannot be taken for another reason does
    // not stop the cashier.
    void initInstance();

    // Login, mode chooser, start-up requests, business dialogs and the main window of the chosen mode.
    // True when a main window ran and closed; false when the user gave up at login or at the chooser.
    [[nodiscard]] bool run();

    // Sends GET_MERCHANT_LOGIN_IPS when the session requires the address check and GET_POINTS_RULES when
    // it uses points rules. The replies are handled here.
    void sendStartupRequests();

    // The one connection and what surrounds it.
    [[nodiscard]] WexoCommon::CWexoSock& connection() { return *m_connection; }
    [[nodiscard]] WexoWidgets::WindowThreadRelay& notify() { return *m_notify; }
    [[nodiscard]] Protocol::ReplyDispatcher& dispatcher() { return m_dispatcher; }
    [[nodiscard]] const Protocol::PackProtocol& protocol() const { return m_protocol; }
    [[nodiscard]] Protocol::RequestSender& sender() { return m_sender; }

    // Packs one request with the session's headers into the send buffer and hands it to the connection.
    // A failure shows the sender's message in a box owned by `owner` (may be null).
    template <Protocol::Command C>
    Protocol::SendResult send(QWidget* owner, uint32_t selector,
                              const typename Protocol::CommandTraits<C>::Request& body,
                              const Protocol::SenderMessages& messages) {
        const QPointer<QWidget> previous = m_failureOwner;
        m_failureOwner = owner;
        const Protocol::SendResult result = m_sender.send<C>(m_session, selector, body, messages);
        m_failureOwner = previous;
        return result;
    }

    [[nodiscard]] LoginCredentials& credentials() { return m_credentials; }
    [[nodiscard]] Protocol::SessionInfo& session() { return m_session; }
    [[nodiscard]] int cashierMode() const { return m_cashierMode; }
    void setCashierMode(int mode) { m_cashierMode = mode; }
    [[nodiscard]] std::string& uploadHost() { return m_uploadHost; }
    [[nodiscard]] std::string& uploadUrl() { return m_uploadUrl; }
    // The copies of pelgo.ini that the front-desk windows read when they open.
    [[nodiscard]] WexoCommon::PelgoSettings& terminalSettings() { return m_terminalSettings; }
    [[nodiscard]] Protocol::KeepAliveValues keepAliveValues() const { return m_dispatcher.keepAliveValues(); }
    [[nodiscard]] const std::vector<Protocol::PointsRule>& pointsRules() const { return m_pointsRules; }
    [[nodiscard]] const std::vector<Protocol::LoginAddressEntry>& allowedLoginAddresses() const {
        return m_allowedLoginAddresses;
    }
    [[nodiscard]] WexoWidgets::MessageBoxService& messageBoxes() { return *m_messageBoxes; }
    [[nodiscard]] const ShellSettings& settings() const { return m_settings; }
    [[nodiscard]] WindowSuite* windows() const { return m_windows; }

    // The windows of the run (created on first use where they are ours).
    [[nodiscard]] LoginDlg& loginDialog();
    [[nodiscard]] CClientDlg& modeChooser();
    // The console while mode 0 runs, else null.
    [[nodiscard]] CLogoDlg* consoleWindow() const { return m_consoleWindow.get(); }
    // The main window of the chosen mode while it exists, else null.
    [[nodiscard]] QDialog* mainWindow() const { return m_mainWindow; }

    // The business dialogs: one instance per reply target, owned here. A dialog that is also a
    // ReplyHandler gets the replies of its target.
    void adoptDialog(Protocol::ReplyTarget target, std::unique_ptr<QDialog> dialog);
    [[nodiscard]] QDialog* dialog(Protocol::ReplyTarget target) const;

    // The main window's supervisor receives connection losses while a mode runs; it stops when the
    // supervisor is destroyed. A loss that came while the mode chooser was open is handed to the first
    // supervisor.
    void setSupervisor(ConnectionSupervisor* supervisor);
    // The supervisor has connected again: the start-up requests held back by a loss at the chooser go out.
    void onReconnected();

    // Replies addressed to the application object.
    void onLoginAddressesReply(const uint8_t* body, size_t length);
    void onPointsRulesReply(const uint8_t* body, size_t length);

    // PacketSink
    [[nodiscard]] bool Send(const uint8_t* data, size_t length) override;
    // SendFailureReporter
    void reportSendFailure(const std::string& text) override;
    // ReplyHandler (GET_MERCHANT_LOGIN_IPS, GET_POINTS_RULES)
    void onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) override;
    // ConnectionEvents
    void onLoginAddressCheck(const std::string& address) override;
    void onConnectionLost() override;

private:
    void runMainWindow();

    WindowSuite* m_windows;
    ShellSettings m_settings;
    Protocol::PacketSink* m_packetSink;
    std::unique_ptr<WexoWidgets::MessageBoxService> m_ownMessageBoxes;
    WexoWidgets::MessageBoxService* m_messageBoxes;
    std::unique_ptr<Platform::SingleInstanceLock> m_instanceLock;

    Protocol::ReplyDispatcher m_dispatcher;
    std::unique_ptr<WexoWidgets::WindowThreadRelay> m_notify;
    std::unique_ptr<WexoCommon::CWexoSock> m_connection;
    Protocol::PackProtocol m_protocol;
    Protocol::RequestSender m_sender;
    QPointer<QWidget> m_failureOwner;

    LoginCredentials m_credentials;
    Protocol::SessionInfo m_session;
    int m_cashierMode = CashierMode::kNone;
    std::string m_uploadHost;
    std::string m_uploadUrl;
    WexoCommon::PelgoSettings m_terminalSettings;
    std::vector<Protocol::PointsRule> m_pointsRules;
    std::vector<Protocol::LoginAddressEntry> m_allowedLoginAddresses;
    bool m_addressCheckPending = false;

    std::array<std::unique_ptr<QDialog>, Protocol::kReplyTargetCount> m_dialogs;
    std::unique_ptr<LoginDlg> m_loginDialog;
    std::unique_ptr<CClientDlg> m_modeChooser;
    std::unique_ptr<CLogoDlg> m_consoleWindow;
    std::unique_ptr<QDialog> m_otherMainWindow;
    QPointer<QDialog> m_mainWindow;
    QPointer<ConnectionSupervisor> m_supervisor;
    bool m_lossWaitingForSupervisor = false;
    bool m_startupRequestsWaiting = false;
};

}  // namespace App
