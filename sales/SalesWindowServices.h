// What the front-desk main windows (the sales window, the inventory touch cashier) use and do not own.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "common/Settings.h"
#include "protocol/Commands.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/SessionMessages.h"
#include "widgets/MessageBoxService.h"

namespace Sales {

// What the windows open that belongs to others. A member left empty (or returning null) makes its command
// say "该功能尚未开放".
struct SalesWindowHooks {
    // The business dialog the application keeps for a reply target (membership dialogs, stock-in,
    // checkout).
    std::function<QDialog*(Protocol::ReplyTarget)> businessDialog;
    // A new system settings dialog owned by `owner`'s caller.
    std::function<std::unique_ptr<QDialog>(QWidget* owner)> settingsDialog;
    // A new "重打小票" dialog owned by `owner`'s caller.
    std::function<std::unique_ptr<QDialog>(QWidget* owner)> reprintDialog;
    // The back office's login page, opened in the default browser by "后台管理".
    std::string backOfficeUrl;
    // The support phone number at the end of the help text.
    std::string supportPhone = "400-000-0000";
    // The logged-in user: the cashier on receipts.
    std::string cashierName;
    // The journal of bookings listed when the window opens; empty: "journal" in the program folder.
    std::string journalFolder;
};

// Everything a window uses and does not own; each must outlive the window.
struct SalesWindowServices {
    const Protocol::SessionInfo& session;
    Protocol::RequestSender& sender;
    Protocol::ReplyDispatcher& dispatcher;
    WexoWidgets::MessageBoxService& messageBoxes;
    // The application's copies of pelgo.ini: read from the file when the window opens, read again at
    // every use (the settings dialog may change them).
    WexoCommon::PelgoSettings& terminalSettings;
    SalesWindowHooks hooks = {};
};

}  // namespace Sales
