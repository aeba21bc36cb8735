/*
 * Builds the cashier's windows for the application: the business dialogs, adopted by the
 * application under their reply targets; the front-desk main window, picked by cashier mode; and
 * the settings and reprint dialogs made on request. Each window receives a bundle of services
 * taken from the application's accessors, and many of these are lambdas holding a reference to the
 * application, so it must outlive the windows. Connection loss and return are forwarded to every
 * adopted dialog that is a BookingDialog. On loss only, the staff list is told as well. The lookup
 * window is adopted before the member dialogs because their services hold a reference to it.
 */
#include "cashier/CashierWindows.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/CVelmarindoApp.h"
#include "app/ConnectionSupervisor.h"
#include "common/Settings.h"
#include "member/BookingDialog.h"
#include "member/BookingJournal.h"
#include "member/BookingPrompts.h"
#include "member/CAddMemDlg.h"
#include "member/CAddScoreDlg.h"
#include "member/CCourCsumDlg.h"
#include "member/CInMoneyDlg.h"
#include "member/CMemCsumDlg.h"
#include "member/CMemScoreDlg.h"
#include "member/CPackageCsumDlg.h"
#include "member/CPackageOrderDlg.h"
#include "member/CQueryMemberInfo.h"
#include "member/CSignIn.h"
#include "member/CStaffQueryDlg.h"
#include "member/CTimesBuyDlg.h"
#include "member/CTimesCsumDlg.h"
#include "sales/CItemCsumDlg.h"
#include "sales/CPayDlg.h"
#include "sales/CReprintDlg.h"
#include "sales/CServiceTouchDlg.h"
#include "sales/CStorageInDlg.h"
#include "sales/CStorageTouchDlg.h"
#include "sales/CSysConfig.h"
#include "sales/CVelmarindoDlg.h"

namespace Cashier {
namespace {

using Protocol::ReplyTarget;

// The dialog and factory hooks look things up on each call. The back-office URL and cashier name
// are computed once, when the hooks are built.
Sales::SalesWindowHooks frontDeskHooks(App::CVelmarindoApp& app, App::WindowSuite& suite) {
    Sales::SalesWindowHooks hooks;
    hooks.businessDialog = [&app](ReplyTarget target) { return app.dialog(target); };
    hooks.settingsDialog = [&app, &suite](QWidget* owner) { return suite.createSettingsDialog(app, owner); };
    hooks.reprintDialog = [&app, &suite](QWidget* owner) { return suite.createReprintDialog(app, owner); };
    hooks.backOfficeUrl = App::BackOfficeLoginUrl(app.settings(), app.uploadHost());
    hooks.cashierName = app.credentials().userName;
    return hooks;
}

// A front-desk main window with the application's connection supervisor attached (owned by the window): it
// hands the window each connection loss, then the booking dialogs (checkout, stock-in, ...) through the suite.
template <class Window>
std::unique_ptr<QDialog> createFrontDeskWindow(App::CVelmarindoApp& app, App::WindowSuite& suite) {
    auto window = std::make_unique<Window>(Sales::SalesWindowServices{
        app.session(), app.sender(), app.dispatcher(), app.messageBoxes(), app.terminalSettings(),
        frontDeskHooks(app, suite)});
    Window& shown = *window;
    // `shown` is taken before the unique_ptr is returned, and moving the pointer does not move the
    // window, so the lambda keeps calling back into this same window.
    new App::ConnectionSupervisor(app, shown, [&shown] { shown.onConnectionLost(); });
    return window;
}

// The reference is taken before the move into adoptDialog, because `lookup` is empty afterwards.
// Every member dialog's services refer to this window.
Member::CQueryMemberInfo& adoptLookupWindow(App::CVelmarindoApp& app) {
    Member::LookupWindowServices services{app.session(), app.sender(), app.messageBoxes(),
                                          [&app] { return app.uploadHost(); },
                                          [&app] { return app.cashierMode(); }};
    auto lookup = std::make_unique<Member::CQueryMemberInfo>(std::move(services));
    Member::CQueryMemberInfo& window = *lookup;
    app.adoptDialog(ReplyTarget::CQueryMemberInfo, std::move(lookup));
    return window;
}

// Asks the application for the dialog under every target from 0 to kReplyTargetCount - 1. The
// dynamic_cast skips empty targets and dialogs that are not booking dialogs.
std::vector<Member::BookingDialog*> bookingDialogs(const App::CVelmarindoApp& app) {
    std::vector<Member::BookingDialog*> dialogs;
    for (size_t target = 0; target < Protocol::kReplyTargetCount; ++target) {
        if (auto* dialog = dynamic_cast<Member::BookingDialog*>(app.dialog(static_cast<ReplyTarget>(target))))
            dialogs.push_back(dialog);
    }
    return dialogs;
}

}  // namespace

void CashierWindows::connectionLost(App::CVelmarindoApp& app) {
    for (Member::BookingDialog* dialog : bookingDialogs(app)) dialog->onConnectionLost();
    // The staff list waits for the pages it asked for.
    if (auto* staff = dynamic_cast<Member::CStaffQueryDlg*>(app.dialog(ReplyTarget::CStaffQueryDlg)))
        staff->onConnectionLost();
}

// Unlike connectionLost, this does not reach the staff list.
void CashierWindows::connectionBack(App::CVelmarindoApp& app) {
    for (Member::BookingDialog* dialog : bookingDialogs(app)) dialog->onConnectionBack();
}

// The result of the listing is discarded. The journal is read from the program's journal folder.
void CashierWindows::listUnresolvedBookings(App::CVelmarindoApp& app, QWidget* owner) {
    (void)Member::listUnresolvedBookings(
        app.messageBoxes(), owner, Member::BookingJournal(Member::BookingJournal::programJournalFolder()));
}

void CashierWindows::constructBusinessDialogs(App::CVelmarindoApp& app) {
    Member::CQueryMemberInfo& lookup = adoptLookupWindow(app);
    // A factory rather than a single value: each call builds a fresh bundle, so every dialog gets
    // its own copy. keepAliveValues and uploadUrl are set after the brace initialisation.
    const auto services = [&app, &lookup] {
        Member::MemberDialogServices services{app.session(),
                                              app.sender(),
                                              app.messageBoxes(),
                                              lookup,
                                              app.credentials().userName,
                                              app.pointsRules(),
                                              app.terminalSettings(),
                                              [&app] { return app.uploadHost(); },
                                              [&app] { return app.cashierMode(); }};
        services.keepAliveValues = [&app] { return app.keepAliveValues(); };
        services.uploadUrl = [&app] { return app.uploadUrl(); };
        return services;
    };
    app.adoptDialog(ReplyTarget::CMemCsumDlg, std::make_unique<Member::CMemCsumDlg>(services()));
    app.adoptDialog(ReplyTarget::CPayDlg, std::make_unique<Sales::CPayDlg>(services()));
    app.adoptDialog(ReplyTarget::CStorageInDlg,
                    std::make_unique<Sales::CStorageInDlg>(
                        Sales::StorageInServices{app.session(), app.sender(), app.messageBoxes()}));
    app.adoptDialog(ReplyTarget::CStaffQueryDlg,
                    std::make_unique<Member::CStaffQueryDlg>(
                        Member::StaffListServices{app.session(), app.sender(), app.messageBoxes()}));
    app.adoptDialog(ReplyTarget::CItemCsumDlg, std::make_unique<Sales::CItemCsumDlg>(services()));
    // The raw pointer is registered with the dispatcher for each of the dialog's extra reply
    // targets while the unique_ptr still holds it. The object keeps its address after it is moved
    // into the application.
    auto registration = std::make_unique<Member::CAddMemDlg>(services());
    for (ReplyTarget target : Member::CAddMemDlg::replyTargets())
        app.dispatcher().registerHandler(target, registration.get());
    app.adoptDialog(ReplyTarget::CAddMemDlg, std::move(registration));
    app.adoptDialog(ReplyTarget::CInMoneyDlg, std::make_unique<Member::CInMoneyDlg>(services()));
    app.adoptDialog(ReplyTarget::CAddScoreDlg, std::make_unique<Member::CAddScoreDlg>(services()));
    app.adoptDialog(ReplyTarget::CMemScoreDlg, std::make_unique<Member::CMemScoreDlg>(services()));
    app.adoptDialog(ReplyTarget::CSignIn, std::make_unique<Member::CSignIn>(services()));
    app.adoptDialog(ReplyTarget::CPackageOrderDlg, std::make_unique<Member::CPackageOrderDlg>(services()));
    app.adoptDialog(ReplyTarget::CPackageCsumDlg, std::make_unique<Member::CPackageCsumDlg>(services()));
    app.adoptDialog(ReplyTarget::CTimesBuyDlg, std::make_unique<Member::CTimesBuyDlg>(services()));
    app.adoptDialog(ReplyTarget::CCourCsumDlg, std::make_unique<Member::CCourCsumDlg>(services()));
    Member::MemberDialogServices punchCardServices = services();
    // The staff list is looked up when the hook is called; if none is adopted, nothing happens. It
    // was adopted under CStaffQueryDlg above, before this dialog.
    punchCardServices.openStaffList = [&app](Member::StaffListOpener& opener, int line) {
        if (auto* staffList = dynamic_cast<Member::CStaffQueryDlg*>(app.dialog(ReplyTarget::CStaffQueryDlg)))
            (void)staffList->openFor(opener, line);
    };
    app.adoptDialog(ReplyTarget::CTimesCsumDlg,
                    std::make_unique<Member::CTimesCsumDlg>(std::move(punchCardServices)));
}

// Any mode other than the three front-desk modes yields nullptr, which the caller has to handle.
std::unique_ptr<QDialog> CashierWindows::createMainWindow(int cashierMode, App::CVelmarindoApp& app) {
    if (cashierMode == App::CashierMode::kSupermarket)
        return createFrontDeskWindow<Sales::CVelmarindoDlg>(app, *this);
    if (cashierMode == App::CashierMode::kInventoryTouch)
        return createFrontDeskWindow<Sales::CStorageTouchDlg>(app, *this);
    if (cashierMode == App::CashierMode::kServiceTouch)
        return createFrontDeskWindow<Sales::CServiceTouchDlg>(app, *this);
    return nullptr;
}

std::unique_ptr<QDialog> CashierWindows::createSettingsDialog(App::CVelmarindoApp& app, QWidget* owner) {
    // pelgo.ini lives in the working folder, where the windows read it.
    std::optional<std::string> folder;
    // folder stays empty when no pelgo.ini path is known. Otherwise it is the path's parent; for
    // example, "work/pelgo.ini" gives "work".
    if (const std::optional<std::string> path = WexoCommon::PelgoIniPath())
        folder = std::filesystem::path(*path).parent_path().string();
    return std::make_unique<Sales::CSysConfig>(app.messageBoxes(), folder, app.terminalSettings(), owner);
}

std::unique_ptr<QDialog> CashierWindows::createReprintDialog(App::CVelmarindoApp& app, QWidget* owner) {
    return std::make_unique<Sales::CReprintDlg>(app.messageBoxes(), app.terminalSettings(), owner);
}

}  // namespace Cashier
