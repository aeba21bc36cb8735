/*
 * Implements the image helpers that widget tests use to grab a widget, read and count its pixels,
 * find a child's rectangle in an ancestor's coordinates, and wait for a window to be shown and
 * active. grabImage converts every grab to RGB32, so pixelAt and countPixels read opaque colours
 * the same way whatever format the grab produced.
 */
#include "WidgetsTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

#include <cstdlib>

namespace WidgetsTest {

bool saveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
    if (!QDir().mkpath(folder)) return false;
    return grabImage(widget).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QImage grabImage(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QColor pixelAt(const QImage& image, QPoint point) {
    return QColor::fromRgb(image.pixel(point));
}

int countPixels(const QImage& image, const QRect& area, QColor colour, int tolerance) {
    int count = 0;
    // Clipping the area to the image keeps every pixel() call in range; an area wholly outside the
    // image gives an empty rectangle and a count of 0.
    const QRect bounded = area.intersected(image.rect());
    for (int y = bounded.top(); y <= bounded.bottom(); ++y) {
        for (int x = bounded.left(); x <= bounded.right(); ++x) {
            const QColor pixel = QColor::fromRgb(image.pixel(x, y));
            // A pixel counts only when all three components are within tolerance, e.g. with the
            // default 40, (200,100,50) matches (230,80,60) but not (241,100,50).
            if (std::abs(pixel.red() - colour.red()) <= tolerance &&
                std::abs(pixel.green() - colour.green()) <= tolerance &&
                std::abs(pixel.blue() - colour.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

QRect rectIn(const QWidget& root, const QWidget& child) {
    return QRect(child.mapTo(&root, QPoint(0, 0)), child.size());
}

bool showAndActivate(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    // The exposure wait runs first and the active wait only if it succeeded; either one timing out
    // makes the result false.
    return QTest::qWaitForWindowExposed(&window) && QTest::qWaitForWindowActive(&window);
}

}  // namespace WidgetsTest
