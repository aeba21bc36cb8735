/*
 * Builds the member menu of a front-desk window and runs its commands. The constructor creates the
 * QMenu with the window as parent, styles it, and adds one action per item that keeps allows, with
 * the command stored as the action's data. dropDownAt shows the menu and passes the choice to run.
 * Back office, settings, reprint and exit are handled directly. Every other command is looked up
 * in items and opens the business dialog that hooks.businessDialog returns for its target. A hook
 * that is empty or returns null leads to the notAvailable message.
 */
#include "sales/SalesMemberMenu.h"

#include <QDesktopServices>
#include <QUrl>

#include <algorithm>

#include "widgets/DialogLook.h"

namespace Sales {
namespace {

constexpr QRgb kItemColour = qRgb(50, 205, 50);
constexpr QRgb kHighlightColour = qRgb(0, 192, 192);
constexpr int kItemWidth = 160;
constexpr int kItemHeight = 50;
constexpr int kFontHeight = 30;

QString rgb(QRgb colour) {
    return QStringLiteral("rgb(%1,%2,%3)").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
}

}  // namespace

using namespace WexoWidgets::MemberMenuCommand;

SalesMemberMenu::SalesMemberMenu(QWidget& window, const Protocol::SessionInfo& session,
                                 const SalesWindowHooks& hooks, WexoWidgets::MessageBoxService& messageBoxes)
    : QObject(&window),
      m_window(window),
      m_session(session),
      m_hooks(hooks),
      m_messageBoxes(messageBoxes),
      m_menu(new QMenu(&window)) {
    m_menu->setFont(WexoWidgets::songtiFont(kFontHeight));
    // The first arg fills %1 and %2 with the colours, then %3 and %4 get the width and height. The
    // width is reduced by the 12-pixel left padding, so 148 + 12 gives the 160-pixel item.
    m_menu->setStyleSheet(
        QStringLiteral("QMenu { background-color: %1; border: 1px solid rgb(0,100,0); padding: 0px; }"
                       " QMenu::item { color: white; background-color: %1; min-width: %3px; max-width: %3px;"
                       " min-height: %4px; max-height: %4px; padding: 0px 0px 0px 12px; }"
                       " QMenu::item:selected { background-color: %2; }")
            .arg(rgb(kItemColour), rgb(kHighlightColour))
            .arg(kItemWidth - 12)
            .arg(kItemHeight));
    // The actions are fixed when the menu is built. run checks keeps again against m_session each
    // time a command runs.
    for (const WexoWidgets::MemberMenuItem& item : items()) {
        if (!keeps(item.command, session)) continue;
        QAction* action = m_menu->addAction(QString::fromUtf8(item.caption));
        action->setData(item.command);
    }
}

const std::vector<WexoWidgets::MemberMenuItem>& SalesMemberMenu::items() {
    return WexoWidgets::MemberMenu();
}

bool SalesMemberMenu::keeps(int command, const Protocol::SessionInfo& session) {
    // Member consumption is the checkout's at the front desk.
    return command != kMemberConsume && WexoWidgets::MemberMenuAllows(command, session);
}

void SalesMemberMenu::dropDownAt(QWidget& button) {
    const QPoint at = button.mapToGlobal(QPoint(0, kDropOffset));
    // exec blocks until the menu closes and returns null when it is dismissed, in which case
    // nothing runs.
    if (QAction* chosen = m_menu->exec(at)) run(chosen->data().toInt());
}

void SalesMemberMenu::notAvailable() {
    m_messageBoxes.information(&m_window, QString::fromUtf8(kNotAvailable));
}

void SalesMemberMenu::openSettings() {
    openOwned(m_hooks.settingsDialog);
}

// The dialog belongs to the unique_ptr and is destroyed when exec returns.
void SalesMemberMenu::openOwned(const std::function<std::unique_ptr<QDialog>(QWidget*)>& make) {
    std::unique_ptr<QDialog> dialog;
    if (make) dialog = make(&m_window);
    if (!dialog) return notAvailable();
    dialog->exec();
}

void SalesMemberMenu::run(int command) {
    switch (command) {
        case kBackOffice:
            // An empty URL opens nothing and shows the not-available message instead.
            if (m_hooks.backOfficeUrl.empty()) return notAvailable();
            QDesktopServices::openUrl(QUrl(QString::fromStdString(m_hooks.backOfficeUrl)));
            return;
        case kSettings:
            return openSettings();
        case kReprint:
            return openOwned(m_hooks.reprintDialog);
        case kExit:
            m_window.close();
            return;
        default:
            break;
    }
    const auto& all = items();
    const auto item = std::find_if(all.begin(), all.end(), [command](const WexoWidgets::MemberMenuItem& entry) {
        return entry.command == command;
    });
    // A command with no item, no dialog target, or no right under the current session is ignored
    // without a message.
    if (item == all.end() || !item->dialog || !keeps(command, m_session)) return;
    // This dialog comes from the application and is not owned here, so it is only executed, never
    // deleted.
    QDialog* dialog = m_hooks.businessDialog ? m_hooks.businessDialog(*item->dialog) : nullptr;
    if (dialog == nullptr) return notAvailable();
    dialog->exec();
}

}  // namespace Sales
