/*
 * Sets up the single QApplication that widget tests need, on the offscreen platform unless another
 * is already chosen. Two small helpers go with it: one turns UTF-8 text into a QString, and one
 * returns the whole standard output of a shell command.
 */
#include "testkit/widgets/WidgetTestSupport.h"

#include <QApplication>

#include <cstdio>

#include "widgets/FontAliases.h"

namespace TestSupport {

void EnsureWidgetApplication() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    (void)WexoWidgets::installFontAliases();
    // argc and argv are static because QApplication keeps references to them for as long as it
    // lives.
    static int argc = 1;
    static char name[] = "widget-test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        ::pclose(pipe);
    }
    return output;
}

}  // namespace TestSupport
