/*
 * Dialogs register themselves in a process-wide set, Attach links one under a host, and every move
 * or resize runs onGeometryChanged, which snaps the window to its host through snapToHost and then
 * carries its own snapped dialogs along with followHost. Moves made by the code itself set
 * m_placing, so the events they raise do not snap again. The left-button handlers drag the window
 * by its client area.
 */
#include "widgets/MagnetDialog.h"

#include <QMouseEvent>

#include <algorithm>
#include <unordered_set>

namespace WexoWidgets {

namespace {

// Every CMagnetDialog alive, so that Attach can refuse a pointer to one already destroyed. Window thread
// only.
std::unordered_set<const CMagnetDialog*>& livingDialogs() {
    static std::unordered_set<const CMagnetDialog*> dialogs;
    return dialogs;
}

MagnetRect toMagnetRect(const QRect& rect) {
    // Right and bottom are left plus width and top plus height, one past the last pixel, unlike
    // QRect::right() and bottom().
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// Sets a flag for the lifetime of the scope and restores its earlier value.
class FlagScope {
public:
    // Keeping the earlier value means a nested scope leaves the flag still set when it ends.
    explicit FlagScope(bool& flag) : m_flag(flag), m_old(flag) { flag = true; }
    ~FlagScope() { m_flag = m_old; }

private:
    bool& m_flag;
    bool m_old;
};

}  // namespace

CMagnetDialog::CMagnetDialog(QWidget* parent, Qt::WindowFlags flags) : QDialog(parent, flags) {
    livingDialogs().insert(this);
}

CMagnetDialog::~CMagnetDialog() {
    livingDialogs().erase(this);
    if (m_host) m_host->forgetAttached(this);
    m_host = nullptr;
    // Clears the host link of every attached dialog still alive, so none of them refers to this
    // one once it is gone.
    for (const QPointer<CMagnetDialog>& dialog : m_attached)
        if (dialog) dialog->m_host = nullptr;
}

bool CMagnetDialog::Attach(CMagnetDialog* host) {
    if (!host || host == m_host || !livingDialogs().contains(host)) return false;
    // Walks up from host through its hosts; meeting this dialog there would close a loop.
    for (CMagnetDialog* above = host; above; above = above->m_host)
        if (above == this) return false;
    if (m_host) m_host->forgetAttached(this);
    if (std::find(host->m_attached.begin(), host->m_attached.end(), this) == host->m_attached.end())
        host->m_attached.emplace_back(this);
    m_host = host;
    return true;
}

std::vector<CMagnetDialog*> CMagnetDialog::attached() const {
    std::vector<CMagnetDialog*> living;
    for (const QPointer<CMagnetDialog>& dialog : m_attached)
        if (dialog) living.push_back(dialog);
    return living;
}

MagnetRect CMagnetDialog::windowRect() const {
    return toMagnetRect(frameGeometry());
}

void CMagnetDialog::moveEvent(QMoveEvent* event) {
    onGeometryChanged();
    QDialog::moveEvent(event);
}

void CMagnetDialog::resizeEvent(QResizeEvent* event) {
    onGeometryChanged();
    QDialog::resizeEvent(event);
}

void CMagnetDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_dragGrip = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QDialog::mousePressEvent(event);
}

void CMagnetDialog::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragGrip && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragGrip);
    QDialog::mouseMoveEvent(event);
}

void CMagnetDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragGrip.reset();
    QDialog::mouseReleaseEvent(event);
}

// Qt reports a change after the window has taken it; a snapped proposal is corrected at once, so the window
// ends where it would have been placed had the proposal been adjusted beforehand.
void CMagnetDialog::onGeometryChanged() {
    const MagnetRect proposed = windowRect();
    if (m_lastRect == proposed) return;  // the second notice of one change
    // No snapping during our own placements or while the host is minimized; on the first change
    // seen, the proposal also serves as the current rectangle.
    if (!m_placing && m_host && !m_host->isMinimized()) {
        const MagnetRect current = m_lastRect.value_or(proposed);
        if (std::optional<SnapResult> snap = snapToHost(m_host->windowRect(), current, proposed)) {
            // A result whose placement is unsnapped still replaces the old placement, so the
            // dialog stops following its host; only a nullopt keeps the old one.
            m_placement = snap->placement;
            if (snap->rect != proposed) placeWithoutSnapping(snap->rect);
        }
    }
    // Read again rather than reusing proposed, since the window may just have been placed
    // elsewhere.
    m_lastRect = windowRect();
    moveAttached();
}

void CMagnetDialog::moveAttached() {
    const MagnetRect hostRect = windowRect();
    const std::vector<QPointer<CMagnetDialog>> attached = m_attached;  // following may change the list
    for (const QPointer<CMagnetDialog>& dialog : attached) {
        if (!dialog || !dialog->m_placement.snapped) continue;
        dialog->placeWithoutSnapping(followHost(hostRect, dialog->windowRect(), dialog->m_placement));
    }
}

void CMagnetDialog::placeWithoutSnapping(const MagnetRect& rect) {
    FlagScope placing(m_placing);
    const MagnetRect now = windowRect();
    if (rect == now) return;
    if (rect.width() == now.width() && rect.height() == now.height()) {
        move(rect.left, rect.top);  // the position of a window includes its frame
        return;
    }
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    // setGeometry takes the client area, so the frame's margins are taken off: a frame at
    // (100,100) of 420×340 with a client at (108,131) of 404×301 gives margins 8 and 31 and extra
    // size 16 and 39, and rect (200,50)-(620,450) becomes setGeometry(208,81,404,361).
    const int frameLeft = client.left() - frame.left();
    const int frameTop = client.top() - frame.top();
    const int frameWidth = frame.width() - client.width();
    const int frameHeight = frame.height() - client.height();
    setGeometry(rect.left + frameLeft, rect.top + frameTop, rect.width() - frameWidth,
                rect.height() - frameHeight);
}

void CMagnetDialog::forgetAttached(CMagnetDialog* dialog) {
    // Also drops entries whose dialog no longer exists.
    std::erase_if(m_attached,
                  [dialog](const QPointer<CMagnetDialog>& entry) { return !entry || entry == dialog; });
}

}  // namespace WexoWidgets
