// Widget tests run real widgets on the offscreen platform, with the shipped font aliases.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "widgets/FontAliases.h"

namespace {

// The offscreen platform's notes about what it cannot do (raise, grab the keyboard, ...) are left out.
void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) return;
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietOffscreenNotes);
    (void)WexoWidgets::installFontAliases();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests start a fresh copy of the program, so the child has its own QApplication.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
