/*
 * Keeps a main window's connection alive and restores it. A timer sends a keep-alive every
 * kKeepAliveIntervalMs, and each reported loss is queued to askToReconnect. That method notifies
 * the window and the WindowSuite, then asks the user. The answer either reconnects, ends the
 * process, or leads to a new attempt. The supervisor is parented to the window and registers
 * itself with the application object as soon as it is constructed.
 */
#include "app/ConnectionSupervisor.h"

#include "app/CVelmarindoApp.h"
#include "app/ProcessExit.h"
#include "app/WindowSuite.h"

namespace App {

using WexoWidgets::MessageAnswer;
using WexoWidgets::MessageButtons;

ConnectionSupervisor::ConnectionSupervisor(CVelmarindoApp& app, QWidget& window,
                                           std::function<void()> windowLost)
    : QObject(&window), m_app(app), m_window(window), m_windowLost(std::move(windowLost)) {
    m_keepAlive.setInterval(kKeepAliveIntervalMs);
    connect(&m_keepAlive, &QTimer::timeout, this, &ConnectionSupervisor::sendKeepAlive);
    m_keepAlive.start();
    m_app.setSupervisor(this);
}

ConnectionSupervisor::~ConnectionSupervisor() = default;

void ConnectionSupervisor::postConnectionLost() {
    // Queued, so the caller returns before the question box appears and the dialog runs from the
    // event loop.
    QMetaObject::invokeMethod(this, &ConnectionSupervisor::askToReconnect, Qt::QueuedConnection);
}

void ConnectionSupervisor::askToReconnect() {
    if (m_windowLost) m_windowLost();
    if (m_app.windows()) m_app.windows()->connectionLost(m_app);
    const MessageAnswer answer =
        m_app.messageBoxes().question(&m_window, QString::fromUtf8(kReconnectQuestion),
                                      QString::fromUtf8(kReconnectCaption), MessageButtons::OkCancel);
    // Any answer but Ok ends the process with exit code 0.
    if (answer != MessageAnswer::Ok) EndProcessNow(0);
    if (m_app.connection().Connect()) {
        // The start-up requests held back by a loss at the chooser go out before the WindowSuite
        // hears that the connection is back.
        m_app.onReconnected();
        if (m_app.windows()) m_app.windows()->connectionBack(m_app);
        return;
    }
    m_app.messageBoxes().information(&m_window, QString::fromUtf8(kReconnectFailed));
    // A failed connect shows a message and queues another question, repeating until a connect
    // succeeds or the user cancels.
    postConnectionLost();
}

void ConnectionSupervisor::sendKeepAlive() {
    (void)m_app.sender().sendKeepAlive();
}

}  // namespace App
