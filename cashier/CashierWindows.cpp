#include "cashier/CashierWindows.h"

#include "app/CVelmarindoApp.h"
#include "app/ConnectionSupervisor.h"
#include "sales/CVelmarindoDlg.h"

namespace Cashier {
namespace {

std::unique_ptr<QDialog> createSalesWindow(App::CVelmarindoApp& app, App::WindowSuite& suite) {
    Sales::SalesWindowHooks hooks;
    hooks.businessDialog = [&app](Protocol::ReplyTarget target) { return app.dialog(target); };
    hooks.settingsDialog = [&app, &suite](QWidget* owner) { return suite.createSettingsDialog(app, owner); };
    hooks.backOfficeUrl = App::BackOfficeLoginUrl(app.settings(), app.uploadHost());
    auto window = std::make_unique<Sales::CVelmarindoDlg>(Sales::SalesWindowServices{
        app.session(), app.sender(), app.dispatcher(), app.messageBoxes(), app.terminalSettings(), hooks});
    Sales::CVelmarindoDlg* sales = window.get();
    // Owned by the window; hands it each connection loss before the reconnect question.
    new App::ConnectionSupervisor(app, *sales, [sales] { sales->onConnectionLost(); });
    return window;
}

}  // namespace

void CashierWindows::constructBusinessDialogs(App::CVelmarindoApp&) {}

std::unique_ptr<QDialog> CashierWindows::createMainWindow(int cashierMode, App::CVelmarindoApp& app) {
    if (cashierMode == App::CashierMode::kSupermarket) return createSalesWindow(app, *this);
    return nullptr;
}

std::unique_ptr<QDialog> CashierWindows::createSettingsDialog(App::CVelmarindoApp&, QWidget*) {
    return nullptr;
}

}  // namespace Cashier
