/*
 * Builds the console window: a frameless, top-most tool window sized to its picture, moved by
 * left-dragging and driven by a right-click menu. The constructor creates the
 * ConnectionSupervisor, which registers itself with the application object. It then builds the
 * BannerMenu from the commands the session allows and caches a business dialog for each console
 * command that names one. Menu choices arrive in onMenuCommand, which handles back office,
 * settings, reprint and exit itself and passes other commands to the cached dialogs. The first
 * show queues the listing of unresolved bookings.
 */
#include "app/CLogoDlg.h"

#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include "app/BannerMenu.h"
#include "app/CVelmarindoApp.h"
#include "app/ConnectionSupervisor.h"
#include "app/ConsoleMenu.h"
#include "app/StartupTrace.h"
#include "app/WindowSuite.h"
#include "ui_CLogoDlg.h"
#include "widgets/ControlIds.h"

namespace App {

CLogoDlg::CLogoDlg(CVelmarindoApp& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_form(std::make_unique<Ui::CLogoDlg>()) {
    (void)WexoWidgets::loadDialogForm(*m_form, *this, {kHiddenOk});
    m_picture = QPixmap(QStringLiteral(":/app/console.png"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Together with the transparent clear in paintEvent, this lets the picture's alpha channel
    // show the desktop behind it.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(m_picture.size());

    // The supervisor takes this window as its QObject parent, so it is destroyed with the window.
    m_supervisor = new ConnectionSupervisor(m_app, *this);
    buildMenu();
    // This walks the full ConsoleMenu, not the session-filtered one, so a command whose item the
    // rights removed still gets an entry. A null dialog is stored too; onMenuCommand reports it as
    // not available.
    for (const ConsoleMenuItem& item : ConsoleMenu()) {
        if (item.dialog) m_dialogs[item.command] = m_app.dialog(*item.dialog);
    }
    // For a 1920×1080 screen at (0,0) and a picture 300 wide, the window goes to (1620, 100).
    move(topRightPlacement(QGuiApplication::primaryScreen()->geometry(), size()));
}

CLogoDlg::~CLogoDlg() = default;

void CLogoDlg::buildMenu() {
    m_menu = new BannerMenu(QString::fromUtf8(kBannerText), this);
    for (const ConsoleMenuItem& item : ConsoleMenuFor(m_app.session())) {
        QAction* action = m_menu->addAction(QString::fromUtf8(item.caption));
        // The command id is carried as data; the triggered handler below reads it back with
        // toInt().
        action->setData(item.command);
    }
    connect(m_menu, &QMenu::triggered, this,
            [this](QAction* action) { onMenuCommand(action->data().toInt()); });
}

QMenu& CLogoDlg::popupMenu() {
    return *m_menu;
}

QAction* CLogoDlg::menuAction(int command) const {
    // Linear search over the menu's actions, returning the first whose data matches.
    for (QAction* action : m_menu->actions()) {
        if (action->data().toInt() == command) return action;
    }
    return nullptr;
}

void CLogoDlg::onMenuCommand(int command) {
    const auto notAvailable = [this] {
        m_app.messageBoxes().information(this, QString::fromUtf8(kNotAvailable));
    };
    switch (command) {
        case ConsoleCommand::kBackOffice: {
            const std::string url = BackOfficeLoginUrl(m_app.settings(), m_app.uploadHost());
            QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
            return;
        }
        case ConsoleCommand::kSettings:
        case ConsoleCommand::kReprint: {
            // These dialogs are created for each use and destroyed when the unique_ptr leaves this
            // block after exec returns. With no WindowSuite, or a null dialog, the user gets the
            // not-available message instead.
            std::unique_ptr<QDialog> dialog;
            if (WindowSuite* windows = m_app.windows())
                dialog = command == ConsoleCommand::kSettings ? windows->createSettingsDialog(m_app, this)
                                                              : windows->createReprintDialog(m_app, this);
            if (dialog)
                dialog->exec();
            else
                notAvailable();
            return;
        }
        case ConsoleCommand::kExit:
            close();
            return;
        default:
            break;
    }
    // A command with no entry does nothing. An entry whose dialog is null shows the not-available
    // message.
    const auto found = m_dialogs.find(command);
    if (found == m_dialogs.end()) return;
    if (found->second)
        found->second->exec();
    else
        notAvailable();
}

QPoint CLogoDlg::topRightPlacement(const QRect& screen, const QSize& size) {
    return {screen.x() + screen.width() - size.width(), screen.y() + kTopOffset};
}

void CLogoDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the pixels instead of blending, so the clear really leaves them
    // transparent. SourceOver then blends the picture by its own alpha.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(0, 0, m_picture);
}

void CLogoDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    // Moving the window as if its caption had been grabbed; by hand where the system cannot.
    if (windowHandle() && windowHandle()->startSystemMove()) return;
    m_dragging = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CLogoDlg::mouseMoveEvent(QMouseEvent* event) {
    // Also checks that the left button is still held, so a move that arrives after a missed
    // release does not drag the window.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
}

void CLogoDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragging = false;
}

void CLogoDlg::contextMenuEvent(QContextMenuEvent* event) {
    // exec blocks until the menu closes. A chosen action reaches onMenuCommand through the
    // triggered connection made in buildMenu.
    m_menu->exec(event->globalPos());
}

void CLogoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_traced) {
        m_traced = true;
        TraceWindowShown("console");
        // Once the window is up: the bookings a crash or a restart left unresolved.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (WindowSuite* windows = m_app.windows()) windows->listUnresolvedBookings(m_app, this);
            },
            Qt::QueuedConnection);
    }
}

}  // namespace App
