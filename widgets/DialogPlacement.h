// Where a dialog opens: centred over the window it belongs to.
#pragma once

#include <QWidget>

namespace WexoWidgets {

// Moves `dialog` so that its frame is centred over the frame of `owner`'s window (over the primary
// screen's available area when there is no owner), then `shiftLeft` pixels to the left.
void centreOver(QWidget& dialog, const QWidget* owner, int shiftLeft = 0);

}  // namespace WexoWidgets
