#include "app/StartCashier.h"

#include <QApplication>

#include <clocale>

#include "app/CVelmarindoApp.h"
#include "widgets/FontAliases.h"

namespace App {

bool StartCashier(const std::string& connectionFolder, WindowSuite* windows) {
    if (QApplication::instance() == nullptr) {
        (void)WexoWidgets::installFontAliases();
        static int argc = 1;
        static char name[] = "velmarindo";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends, like everything the run creates.
        new QApplication(argc, argv);
    }
    // QApplication takes the numeric locale from the environment; every "%0.2f" on receipts, displays and in
    // request digests must use a dot whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    CVelmarindoApp* app = CVelmarindoApp::current();
    if (app == nullptr) {
        AppOptions options;
        options.connectionFolder = connectionFolder;
        options.windows = windows;
        // The one application object of the process; never torn down, the process ends soon after the run.
        app = new CVelmarindoApp(std::move(options));
    }
    app->initInstance();
    const bool ran = app->run();
    // Nothing else is torn down; the connection's thread is stopped so that it cannot deliver into a process
    // that is ending.
    app->connection().Close();
    return ran;
}

}  // namespace App
