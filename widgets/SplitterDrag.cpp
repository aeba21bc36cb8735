/*
 * Filters the bar's mouse events. A left press starts a drag at the pointer's global coordinate,
 * each move while dragging reports the change since the last event, and any release ends the drag.
 */
#include "widgets/SplitterDrag.h"

#include <QMouseEvent>

namespace WexoWidgets {

SplitterDrag::SplitterDrag(QWidget& bar, Qt::Orientation orientation, std::function<void(int)> moved)
    : QObject(&bar), m_orientation(orientation), m_moved(std::move(moved)) {
    bar.setCursor(orientation == Qt::Horizontal ? Qt::SplitHCursor : Qt::SplitVCursor);
    bar.installEventFilter(this);
}

bool SplitterDrag::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = mouse->globalPosition();
    // Global coordinates keep the delta right while the layout moves the bar itself during the
    // drag.
    const int position = static_cast<int>(m_orientation == Qt::Horizontal ? at.x() : at.y());
    if (type == QEvent::MouseButtonPress) {
        m_dragging = mouse->button() == Qt::LeftButton;
        m_last = position;
    } else if (type == QEvent::MouseMove && m_dragging) {
        const int delta = position - m_last;
        m_last = position;
        if (delta != 0 && m_moved) m_moved(delta);
    } else if (type == QEvent::MouseButtonRelease) {
        m_dragging = false;
    }
    // Returning true consumes every press, move and release on the bar.
    return true;
}

}  // namespace WexoWidgets
