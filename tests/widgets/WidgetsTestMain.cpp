// Widget tests need a QApplication; they run on the offscreen platform with the shipped font alias.
#include <gtest/gtest.h>

#include <QApplication>

#include "widgets/FontAliases.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!WexoWidgets::installFontAliases()) qWarning("the font alias could not be installed");
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Velmarindo收银客户端"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
