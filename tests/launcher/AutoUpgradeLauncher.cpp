// The launcher as `update` runs it, with the update window's "升级" pressed as soon as it can be and message
// boxes written to standard error instead of shown; the hand-over prints "handed over". For tests that kill a
// launcher in the middle of an update.
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

#include "launcher/CUpdateApp.h"
#include "launcher/CUpdateDlg.h"
#include "widgets/FontAliases.h"
#include "widgets/MessageBoxRecorder.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)WexoWidgets::installFontAliases();
    QApplication application(argc, argv);
    WexoWidgets::MessageBoxRecorder boxes;
    Launcher::CUpdateApp launcher(boxes, [](const std::string&) {
        std::puts("handed over");
        return 0;
    });
    QTimer pressUpgrade;
    pressUpgrade.setInterval(5);
    QObject::connect(&pressUpgrade, &QTimer::timeout, [&] {
        Launcher::CUpdateDlg* window = launcher.updateWindow();
        if (window && window->isVisible() && window->upgradeButton().isEnabled()) window->upgradeButton().click();
    });
    pressUpgrade.start();
    const int status = launcher.run();
    for (const QString& text : boxes.texts()) std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    return status;
}
