// Dialog base whose instances can be attached to another one, their host: an attached dialog brought within
// reach of one of the host's outer edges snaps against it and from then on follows the host when the host
// moves or changes size. Any of them can be dragged by pressing the left button anywhere in its client area.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointer>

#include <optional>
#include <vector>

#include "widgets/MagnetGeometry.h"

namespace WexoWidgets {

class CMagnetDialog : public QDialog {
    Q_OBJECT

public:
    explicit CMagnetDialog(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~CMagnetDialog() override;

    // Makes `host` this dialog's host: leaves the attached list of the current host and joins the end of
    // `host`'s. False, changing nothing, when `host` is already the host, is null, is not a living
    // CMagnetDialog, is this dialog or is attached (directly or through others) to this dialog.
    [[nodiscard]] bool Attach(CMagnetDialog* host);

    CMagnetDialog* host() const { return m_host; }
    // The living dialogs attached to this one, in the order they were attached.
    std::vector<CMagnetDialog*> attached() const;
    const MagnetPlacement& placement() const { return m_placement; }
    bool isSnapped() const { return m_placement.snapped; }
    MagnetSide side() const { return m_placement.side; }
    int offset() const { return m_placement.offset; }

    // The window rectangle, frame included, in screen coordinates.
    MagnetRect windowRect() const;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void onGeometryChanged();
    void moveAttached();
    // Gives the window `rect` (frame included) without snapping it.
    void placeWithoutSnapping(const MagnetRect& rect);
    void forgetAttached(CMagnetDialog* dialog);

    QPointer<CMagnetDialog> m_host;
    std::vector<QPointer<CMagnetDialog>> m_attached;
    MagnetPlacement m_placement;
    std::optional<MagnetRect> m_lastRect;  // the rectangle after the last change this dialog handled
    bool m_placing = false;                // a move of our own: no snapping
    std::optional<QPoint> m_dragGrip;      // cursor position relative to the window's top left while dragging
};

}  // namespace WexoWidgets
