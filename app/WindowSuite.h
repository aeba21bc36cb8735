// The windows that live in the layers above the application shell (front desk, membership services).
// The library's entry point hands the application object one suite; a build without a layer's windows
// passes none, and the shell then shows a plain window in their place.
#pragma once

#include <QDialog>

#include <memory>

namespace App {

class CVelmarindoApp;

class WindowSuite {
public:
    virtual ~WindowSuite() = default;
    // Constructs (without showing) the business dialogs and hands each to app.adoptDialog().
    virtual void constructBusinessDialogs(CVelmarindoApp& app) = 0;
    // The main window of cashier mode 1, 2 or 3, or null when this build has none for the mode.
    [[nodiscard]] virtual std::unique_ptr<QDialog> createMainWindow(int cashierMode, CVelmarindoApp& app) = 0;
    // A new system settings dialog, or null when this build has none.
    [[nodiscard]] virtual std::unique_ptr<QDialog> createSettingsDialog(CVelmarindoApp& app,
                                                                        QWidget* owner) = 0;
    // A new "重打小票" dialog, or null when this build has none.
    [[nodiscard]] virtual std::unique_ptr<QDialog> createReprintDialog(CVelmarindoApp& app, QWidget* owner) {
        (void)app;
        (void)owner;
        return nullptr;
    }
    // The connection was lost (before the reconnect question), and is back after a reconnect: the business
    // dialogs settle the bookings whose answers were lost with it. Nothing by default.
    virtual void connectionLost(CVelmarindoApp& app) { (void)app; }
    virtual void connectionBack(CVelmarindoApp& app) { (void)app; }
    // Once a main window without a listing of its own (the membership console) is up: lists the bookings a
    // crash or a restart left unresolved, with `owner` as the boxes' owner. Nothing by default.
    virtual void listUnresolvedBookings(CVelmarindoApp& app, QWidget* owner) {
        (void)app;
        (void)owner;
    }
};

}  // namespace App
