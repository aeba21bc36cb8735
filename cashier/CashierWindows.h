// The windows of the front desk and the membership services, put together for the application shell:
// the sales window for cashier mode 1, the inventory touch cashier for mode 2, the service counter for
// mode 3 and the business dialogs every mode opens.
#pragma once

#include "app/WindowSuite.h"

namespace Cashier {

class CashierWindows final : public App::WindowSuite {
public:
    void constructBusinessDialogs(App::CVelmarindoApp& app) override;
    [[nodiscard]] std::unique_ptr<QDialog> createMainWindow(int cashierMode, App::CVelmarindoApp& app) override;
    [[nodiscard]] std::unique_ptr<QDialog> createSettingsDialog(App::CVelmarindoApp& app, QWidget* owner) override;
    [[nodiscard]] std::unique_ptr<QDialog> createReprintDialog(App::CVelmarindoApp& app, QWidget* owner) override;
    // Every business dialog that books is told.
    void connectionLost(App::CVelmarindoApp& app) override;
    void connectionBack(App::CVelmarindoApp& app) override;
    // The journal of the program folder.
    void listUnresolvedBookings(App::CVelmarindoApp& app, QWidget* owner) override;
};

}  // namespace Cashier
