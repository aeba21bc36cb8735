// What every member dialog uses from the application and does not own; each must outlive the dialogs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "platform/PrintDevice.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/SessionMessages.h"
#include "widgets/MessageBoxService.h"

namespace Member {

class CQueryMemberInfo;

struct MemberDialogServices {
    const Protocol::SessionInfo& session;
    Protocol::RequestSender& sender;
    WexoWidgets::MessageBoxService& messageBoxes;
    // The application's one member lookup window.
    CQueryMemberInfo& lookup;
    // The logged-in user name: the operator of requests and the cashier on receipts.
    const std::string& userName;
    // The points rules fetched after login.
    const std::vector<Protocol::PointsRule>& pointsRules;
    // The application's copy of pelgo.ini, which only the sales window and the settings dialog change. A
    // member dialog reads the file into its own copy each time it opens (PRINT and the receipt PDF folder).
    const WexoCommon::PelgoSettings& terminalSettings;
    // The photo host (UPLOAD_HOST of the network chosen at login).
    std::function<std::string()> uploadHost = {};
    // The application's cashier mode.
    std::function<int()> cashierMode = {};
    // The receipt printer; empty: the system's printer.
    std::function<std::unique_ptr<Platform::PrintDevice>()> makePrinter = {};
    // The journal of bookings; empty: "journal" in the current directory when the dialog is made.
    std::string journalFolder = {};
    // The object path of the photo upload on the photo host (UPLOAD_URL of the network chosen at login).
    std::function<std::string()> uploadUrl = {};
};

}  // namespace Member
