// The launcher as `update` runs it (it starts Qt itself when it has a window to show, and ends it before the
// hand-over), with the update window's "升级" pressed as soon as it can be and message boxes written to
// standard error instead of shown. The hand-over starts a Qt application of its own, as the cashier does,
// and prints "handed over". For tests that kill a launcher in the middle of an update.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "launcher/CUpdateApp.h"
#include "launcher/CUpdateDlg.h"
#include "widgets/MessageBoxRecorder.h"

namespace {

Launcher::CUpdateApp* g_launcher = nullptr;

// Runs whenever a Qt application is constructed: presses "升级" once the window is up.
void pressUpgradeWhenShown() {
    auto* pressUpgrade = new QTimer(QCoreApplication::instance());
    pressUpgrade->setInterval(5);
    QObject::connect(pressUpgrade, &QTimer::timeout, [] {
        Launcher::CUpdateDlg* window = g_launcher ? g_launcher->updateWindow() : nullptr;
        if (window && window->isVisible() && window->upgradeButton().isEnabled()) window->upgradeButton().click();
    });
    pressUpgrade->start();
}
Q_COREAPP_STARTUP_FUNCTION(pressUpgradeWhenShown)

int handOver(const std::string&) {
    static int argc = 1;
    static char name[] = "cashier";
    static char* argv[] = {name, nullptr};
    QApplication cashier(argc, argv);
    QPushButton window(QStringLiteral("cashier"));
    window.show();
    QCoreApplication::processEvents();
    std::puts("handed over");
    return 0;
}

}  // namespace

int main() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WexoWidgets::MessageBoxRecorder boxes;
    Launcher::CUpdateApp launcher(boxes, handOver);
    g_launcher = &launcher;
    const int status = launcher.run();
    for (const QString& text : boxes.texts()) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return status;
}
