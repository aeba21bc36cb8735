// The member menu (menu 170) of the front-desk main windows: built once with the items the session's
// rights keep (member consumption is checkout's there), drawn in bold "宋体" 30 with white text on
// RGB(50,205,50), the highlighted item RGB(0,192,192), items 160 × 50. Its commands open the membership
// dialogs modally, the back office's page in the browser, the settings dialog, the reprint dialog, or close
// the window.
#pragma once

#include <QMenu>
#include <QObject>
#include <QWidget>

#include <vector>

#include "protocol/messages/SessionMessages.h"
#include "sales/SalesWindowServices.h"
#include "widgets/MemberMenu.h"
#include "widgets/MessageBoxService.h"

namespace Sales {

class SalesMemberMenu final : public QObject {
    Q_OBJECT
public:
    static constexpr char kNotAvailable[] = "该功能尚未开放";
    static constexpr int kDropOffset = 50;

    // Lives as long as `window` (its parent); `hooks` must outlive it.
    SalesMemberMenu(QWidget& window, const Protocol::SessionInfo& session, const SalesWindowHooks& hooks,
                    WexoWidgets::MessageBoxService& messageBoxes);

    // Each action carries its command as data.
    [[nodiscard]] QMenu& menu() const { return *m_menu; }
    // Drops the menu down at `button`'s left edge, 50 pixels below its top, and runs the chosen command.
    void dropDownAt(QWidget& button);
    // One command of the menu; a command the menu does not keep does nothing.
    void run(int command);
    // The system settings dialog, modal.
    void openSettings();
    // "该功能尚未开放", owned by the window.
    void notAvailable();

    [[nodiscard]] static const std::vector<WexoWidgets::MemberMenuItem>& items();
    [[nodiscard]] static bool keeps(int command, const Protocol::SessionInfo& session);

private:
    // A dialog the hook makes, modal; "该功能尚未开放" without one.
    void openOwned(const std::function<std::unique_ptr<QDialog>(QWidget*)>& make);

    QWidget& m_window;
    const Protocol::SessionInfo& m_session;
    const SalesWindowHooks& m_hooks;
    WexoWidgets::MessageBoxService& m_messageBoxes;
    QMenu* m_menu;
};

}  // namespace Sales
