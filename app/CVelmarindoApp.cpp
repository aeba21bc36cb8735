/*
 * Implements the application object's run sequence and its replies. The constructor routes the
 * connection's arrivals through a WindowThreadRelay into the dispatcher, registers itself for
 * application replies and connection events, and becomes current(). The destructor undoes these
 * steps before dropping the windows. run() goes through login, mode chooser, start-up requests,
 * business dialogs and main window. A connection loss is routed by phase: a message and the login
 * dialog before a mode is chosen, or the supervisor during a mode. When no supervisor exists yet,
 * a flag holds the loss until setSupervisor hands it over.
 */
#include "app/CVelmarindoApp.h"

#include <QApplication>

#include "app/CClientDlg.h"
#include "app/CLogoDlg.h"
#include "app/ConnectionSupervisor.h"
#include "app/LoginDlg.h"
#include "app/PlaceholderMainWindow.h"
#include "app/ProcessExit.h"
#include "app/WindowSuite.h"
#include "widgets/QtMessageBoxService.h"

// The pictures and icons of the shell, compiled into this static library.
static void initialiseAppResources() {
    // Q_INIT_RESOURCE has to be expanded outside any namespace, which is why this function sits at
    // file scope.
    Q_INIT_RESOURCE(app);
}

namespace App {
namespace {

// The application object of this run: the one accessor behind CVelmarindoApp::current().
CVelmarindoApp* g_current = nullptr;

// These are bit masks. The first is tested through session.hasOption, the second directly against
// session.featureFlags.
constexpr uint32_t kAddressCheckOption = 0x8000;
constexpr uint32_t kPointsRulesFeature = 0x8000000;

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

}  // namespace

// The members are initialised in declaration order. m_ownMessageBoxes exists before m_messageBoxes
// takes its pointer, and m_dispatcher exists before the relay's lambdas capture it.
CVelmarindoApp::CVelmarindoApp(AppOptions options)
    : m_windows(options.windows),
      m_settings(std::move(options.settings)),
      m_packetSink(options.packetSink),
      m_ownMessageBoxes(options.messageBoxes ? nullptr
                                             : std::make_unique<WexoWidgets::QtMessageBoxService>()),
      m_messageBoxes(options.messageBoxes ? options.messageBoxes : m_ownMessageBoxes.get()),
      m_notify(std::make_unique<WexoWidgets::WindowThreadRelay>(
          [this](const uint8_t* data, size_t length) { m_dispatcher.dispatch(data, length); },
          [this] { m_dispatcher.connectionLost(); })),
      m_connection(std::make_unique<WexoCommon::CWexoSock>(options.connectionFolder)),
      m_sender(*this, m_protocol, *this) {
    initialiseAppResources();
    m_notify->watchArrivals(m_connection.get());
    m_dispatcher.setEvents(this);
    m_dispatcher.registerHandler(Protocol::ReplyTarget::Application, this);
    // The instance constructed last becomes current, replacing any earlier one.
    g_current = this;
}

CVelmarindoApp::~CVelmarindoApp() {
    // The connection is closed and arrivals are detached first, so no event reaches the dispatcher
    // while the object is being torn down.
    m_connection->Close();
    m_notify->watchArrivals(nullptr);
    m_dispatcher.setEvents(nullptr);
    m_dispatcher.registerHandler(Protocol::ReplyTarget::Application, nullptr);
    // Windows first: they unregister from the dispatcher while it still exists.
    m_consoleWindow.reset();
    m_otherMainWindow.reset();
    m_modeChooser.reset();
    m_loginDialog.reset();
    for (auto& dialog : m_dialogs) dialog.reset();
    // Clears the global only if a later instance has not already replaced it.
    if (g_current == this) g_current = nullptr;
}

CVelmarindoApp* CVelmarindoApp::current() {
    return g_current;
}

void CVelmarindoApp::initInstance() {
    // A second call does nothing once a lock object exists, including one whose acquire failed for
    // a reason other than HeldElsewhere.
    if (m_instanceLock) return;
    m_instanceLock = std::make_unique<Platform::SingleInstanceLock>(Platform::DefaultInstanceLockPath());
    if (m_instanceLock->acquire() == Platform::SingleInstanceLock::Result::HeldElsewhere) {
        m_messageBoxes->warning(nullptr, text("该程序已经运行"));
        EndProcessNow(0);
    }
}

bool CVelmarindoApp::run() {
    // Each run starts with no mode, so connection losses during login and the chooser take the
    // kNone path.
    m_cashierMode = CashierMode::kNone;
    LoginDlg& login = loginDialog();
    login.exec();
    // The exec result is ignored; loggedIn() alone decides whether the run continues.
    if (!login.loggedIn()) return false;
    if (modeChooser().exec() != QDialog::Accepted) return false;
    // A connection lost at the chooser is taken up again by the main window first.
    m_startupRequestsWaiting = m_lossWaitingForSupervisor;
    // When a loss is still waiting for a supervisor, these requests are held back and
    // onReconnected sends them once the supervisor reconnects.
    if (!m_startupRequestsWaiting) sendStartupRequests();
    if (m_windows) m_windows->constructBusinessDialogs(*this);
    runMainWindow();
    return true;
}

void CVelmarindoApp::sendStartupRequests() {
    // The address check is skipped only when ipCheckExempt is exactly 1.
    if (m_session.hasOption(kAddressCheckOption) && m_session.ipCheckExempt != 1) {
        Protocol::GetMerchantLoginIpsRequest request;
        request.merchantCode = m_session.merchantCode;
        request.shopCode = m_session.shopCode;
        (void)send<Protocol::Command::GetMerchantLoginIps>(
            nullptr, 0, request, {"发送获取商户登录IP协议打包出错了!", "获取商户登录IP包发送失败!"});
    }
    if (m_session.featureFlags & kPointsRulesFeature) {
        Protocol::GetPointsRulesRequest request;
        request.merchantCode = m_session.merchantCode;
        request.shopCode = m_session.shopCode;
        (void)send<Protocol::Command::GetPointsRules>(
            nullptr, 0, request, {"发送获取积分规则协议打包出错了!", "获取积分规则包发送失败!"});
    }
}

void CVelmarindoApp::runMainWindow() {
    // Mode 0 gets the console; modes 1 to 3 get the WindowSuite's window or, failing that, a
    // PlaceholderMainWindow. kNone or any other value gets no main window, yet run() still returns
    // true.
    if (m_cashierMode == CashierMode::kMembershipConsole) {
        m_consoleWindow = std::make_unique<CLogoDlg>(*this);
        m_mainWindow = m_consoleWindow.get();
    } else if (m_cashierMode >= CashierMode::kSupermarket && m_cashierMode <= CashierMode::kServiceTouch) {
        if (m_windows) m_otherMainWindow = m_windows->createMainWindow(m_cashierMode, *this);
        if (!m_otherMainWindow)
            m_otherMainWindow = std::make_unique<PlaceholderMainWindow>(*this, m_cashierMode);
        m_mainWindow = m_otherMainWindow.get();
    }
    if (m_mainWindow) m_mainWindow->exec();
}

LoginDlg& CVelmarindoApp::loginDialog() {
    // Created on first use and kept for the rest of the run, so later calls return the same
    // dialog.
    if (!m_loginDialog) m_loginDialog = std::make_unique<LoginDlg>(*this);
    return *m_loginDialog;
}

CClientDlg& CVelmarindoApp::modeChooser() {
    if (!m_modeChooser) m_modeChooser = std::make_unique<CClientDlg>(*this);
    return *m_modeChooser;
}

void CVelmarindoApp::adoptDialog(Protocol::ReplyTarget target, std::unique_ptr<QDialog> dialog) {
    // The target is used directly as the index. A dialog that is not a ReplyHandler registers
    // null, so the target receives no replies. Any dialog already in the slot is destroyed when it
    // is replaced.
    auto& slot = m_dialogs[static_cast<size_t>(target)];
    auto* handler = dynamic_cast<Protocol::ReplyHandler*>(dialog.get());
    m_dispatcher.registerHandler(target, handler);
    slot = std::move(dialog);
}

QDialog* CVelmarindoApp::dialog(Protocol::ReplyTarget target) const {
    return m_dialogs[static_cast<size_t>(target)].get();
}

void CVelmarindoApp::setSupervisor(ConnectionSupervisor* supervisor) {
    m_supervisor = supervisor;
    // A loss recorded before any supervisor existed is handed over once, and the flag is cleared
    // so it is not posted twice.
    if (supervisor && m_lossWaitingForSupervisor) {
        m_lossWaitingForSupervisor = false;
        supervisor->postConnectionLost();
    }
}

void CVelmarindoApp::onReconnected() {
    // One-shot: only the requests held back in run() are sent, and only on the first reconnect.
    if (!m_startupRequestsWaiting) return;
    m_startupRequestsWaiting = false;
    sendStartupRequests();
}

void CVelmarindoApp::onLoginAddressesReply(const uint8_t* body, size_t length) {
    Protocol::GetMerchantLoginIpsReply reply;
    int capacity = 100;
    if (m_protocol.ParseGetMerchantLoginIpsReply(body, length, &reply, capacity) != Protocol::kCodecOk) {
        m_messageBoxes->information(nullptr, text("获取商户登录IP包解析失败!"));
        return;
    }
    // Entries are appended, so repeated replies accumulate, duplicates included.
    m_allowedLoginAddresses.insert(m_allowedLoginAddresses.end(), reply.addresses.items.begin(),
                                   reply.addresses.items.end());
    // Set before sending, so the IP_CHECK answer is accepted by onLoginAddressCheck.
    m_addressCheckPending = true;
    (void)m_sender.sendIpCheck();
}

void CVelmarindoApp::onPointsRulesReply(const uint8_t* body, size_t length) {
    Protocol::GetPointsRulesReply reply;
    int capacity = 100;
    if (m_protocol.ParseGetPointsRulesReply(body, length, &reply, capacity) != Protocol::kCodecOk) {
        m_messageBoxes->information(nullptr, text("获取积分规则包解析失败!"));
        return;
    }
    m_pointsRules.insert(m_pointsRules.end(), reply.rules.items.begin(), reply.rules.items.end());
}

bool CVelmarindoApp::Send(const uint8_t* data, size_t length) {
    // A PacketSink given in the options replaces the connection entirely.
    if (m_packetSink) return m_packetSink->Send(data, length);
    return m_connection->Send(data, length);
}

void CVelmarindoApp::reportSendFailure(const std::string& failure) {
    // m_failureOwner is set only for the duration of send<>. Being a QPointer, it reads null if
    // the owner has been destroyed.
    m_messageBoxes->information(m_failureOwner.data(), QString::fromStdString(failure));
}

void CVelmarindoApp::onReply(Protocol::Command command, uint32_t, const uint8_t* body, size_t length) {
    if (command == Protocol::Command::GetMerchantLoginIps) onLoginAddressesReply(body, length);
    if (command == Protocol::Command::GetPointsRules) onPointsRulesReply(body, length);
}

void CVelmarindoApp::onLoginAddressCheck(const std::string& address) {
    // Only the answer to our own IP_CHECK is judged.
    if (!m_addressCheckPending) return;
    m_addressCheckPending = false;
    // Exact string comparison. With an empty list, every address fails and the process ends with
    // exit code 0.
    for (const Protocol::LoginAddressEntry& entry : m_allowedLoginAddresses) {
        if (entry.address == address) return;
    }
    m_messageBoxes->information(nullptr, text("非法IP登录!"));
    EndProcessNow(0);
}

void CVelmarindoApp::onConnectionLost() {
    if (m_cashierMode == CashierMode::kNone) {
        m_messageBoxes->information(nullptr, text("网络不通"));
        // While the login waits, its window becomes usable again; once it has ended (the mode chooser is
        // open), the main window that follows asks to reconnect as soon as it runs.
        if (m_loginDialog && m_loginDialog->loggedIn())
            m_lossWaitingForSupervisor = true;
        else if (m_loginDialog)
            m_loginDialog->onConnectionLost();
    } else if (m_supervisor) {
        m_supervisor->postConnectionLost();
    } else {
        // A mode is running but no supervisor has registered, as with a main window that creates
        // none. The loss waits here for setSupervisor.
        m_lossWaitingForSupervisor = true;
    }
}

}  // namespace App
