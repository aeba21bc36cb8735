// A splitter bar: a plain widget between two panes that the user drags with the left mouse button. The
// window keeps the pane sizes and lays itself out; the bar only reports how far it was dragged.
#pragma once

#include <QObject>
#include <QWidget>

#include <functional>

namespace WexoWidgets {

class SplitterDrag final : public QObject {
    Q_OBJECT
public:
    // Lives as long as `bar` (its parent). While the left button is down on the bar, every mouse move
    // calls `moved` with the distance along `orientation` since the previous call (x for Horizontal, y
    // for Vertical); the bar's mouse events go no further.
    SplitterDrag(QWidget& bar, Qt::Orientation orientation, std::function<void(int delta)> moved);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Qt::Orientation m_orientation;
    std::function<void(int)> m_moved;
    int m_last = 0;
    bool m_dragging = false;
};

}  // namespace WexoWidgets
