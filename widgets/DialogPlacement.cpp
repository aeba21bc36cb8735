/*
 * Centres a dialog over its owner's top-level window frame, not the owner widget itself, or over
 * the primary screen's usable area, then shifts it left.
 */
#include "widgets/DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace WexoWidgets {

void centreOver(QWidget& dialog, const QWidget* owner, int shiftLeft) {
    const QRect area =
        owner ? owner->window()->frameGeometry() : QGuiApplication::primaryScreen()->availableGeometry();
    QRect frame = dialog.frameGeometry();
    frame.moveCenter(area.center());
    dialog.move(frame.topLeft() - QPoint(shiftLeft, 0));
}

}  // namespace WexoWidgets
