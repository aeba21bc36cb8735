// Helpers shared by the widget tests: screenshots and pixel checks on grabbed images.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

namespace WidgetsTest {

// Saves the widget's image as <screenshot folder>/<name>.png; false when it cannot be written.
bool saveScreenshot(QWidget& widget, const QString& name);

// The widget's image at one device pixel per logical pixel.
QImage grabImage(QWidget& widget);

// The colour of the pixel at `point` of `image`, without alpha.
QColor pixelAt(const QImage& image, QPoint point);

// How many pixels inside `area` are at most `tolerance` away from `colour` in each component.
int countPixels(const QImage& image, const QRect& area, QColor colour, int tolerance = 40);

// The rectangle of `child` in the coordinates of its ancestor `root`.
QRect rectIn(const QWidget& root, const QWidget& child);

// Shows the window and waits until it is exposed and active.
bool showAndActivate(QWidget& window);

}  // namespace WidgetsTest
