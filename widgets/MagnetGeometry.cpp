/*
 * snapToHost copies the proposal into a Proposal, lets the side test and then the top/bottom test
 * adjust it, and returns the adjusted rectangle with the placement they recorded. followHost later
 * rebuilds a snapped dialog's rectangle from that placement and the host's rectangle alone.
 */
#include "widgets/MagnetGeometry.h"

#include <cstdlib>

namespace WexoWidgets {

namespace {

bool within(int a, int b) {
    // Strict comparison: edges 10 apart are out of reach, edges 9 apart within it.
    return std::abs(a - b) < kSnapThreshold;
}

// Position and size as the window is about to take them; each adjustment works on the earlier ones.
struct Proposal {
    int x, y, cx, cy;
    bool resizing;

    void setLeftKeepingRight(int left) {
        // While resizing, the right edge stays put: x 100, cx 200 and left 105 give cx 195. While
        // moving, only x changes.
        if (resizing) cx = x + cx - left;
        x = left;
    }
    void setTopKeepingBottom(int top) {
        if (resizing) cy = y + cy - top;
        y = top;
    }
    void setRight(int right) {
        // When not resizing, the whole window shifts and keeps its size; when resizing, only the
        // size changes.
        if (resizing)
            cx = right - x;
        else
            x = right - cx;
    }
    void setBottom(int bottom) {
        if (resizing)
            cy = bottom - y;
        else
            y = bottom - cy;
    }
};

// Against the host's left or right edge; tests use the proposal N as given.
void snapBeside(const MagnetRect& h, const MagnetRect& n, Proposal& p, MagnetPlacement& placement) {
    // Only when the vertical spans overlap: the dialog's top must lie below h.top minus its height
    // and above h.bottom.
    if (!(h.top - n.height() < n.top && n.top < h.bottom)) return;
    if (within(n.right, h.left)) {
        placement.side = MagnetSide::Left;
        p.setRight(h.left);
    } else if (within(n.left, h.right)) {
        placement.side = MagnetSide::Right;
        p.setLeftKeepingRight(h.right);
    } else {
        return;
    }
    placement.snapped = true;
    if (within(n.top, h.top)) p.setTopKeepingBottom(h.top);
    if (within(n.bottom, h.bottom)) p.setBottom(h.bottom);
    // Taken from p after any top or bottom alignment, so an aligned top gives an offset of 0.
    placement.offset = p.y - h.top;
}

// Against the host's top or bottom edge.
void snapAboveOrBelow(const MagnetRect& h, const MagnetRect& n, Proposal& p, MagnetPlacement& placement) {
    if (!(h.left - n.width() < n.left && n.left < h.right)) return;
    if (within(n.bottom, h.top)) {
        placement.side = MagnetSide::Top;
        p.setBottom(h.top);
    } else if (within(n.top, h.bottom)) {
        placement.side = MagnetSide::Bottom;
        p.setTopKeepingBottom(h.bottom);
    } else {
        return;
    }
    placement.snapped = true;
    if (within(n.left, h.left)) p.setLeftKeepingRight(h.left);
    if (within(n.right, h.right)) p.setRight(h.right);
    placement.offset = p.x - h.left;
}

}  // namespace

std::optional<SnapResult> snapToHost(const MagnetRect& host, const MagnetRect& current,
                                     const MagnetRect& proposed) {
    if (proposed.isAllZero() && !current.isAllZero()) return std::nullopt;
    const bool resizing = proposed.width() != current.width() || proposed.height() != current.height();
    Proposal p{proposed.left, proposed.top, proposed.width(), proposed.height(), resizing};
    MagnetPlacement placement;
    snapBeside(host, proposed, p, placement);
    // Runs second: when both tests match, its side and offset replace those from snapBeside, while
    // both adjustments of p stay.
    snapAboveOrBelow(host, proposed, p, placement);
    // With no edge in reach, p is unchanged, so the proposal comes back with an unsnapped
    // placement.
    return SnapResult{{p.x, p.y, p.x + p.cx, p.y + p.cy}, placement};
}

MagnetRect followHost(const MagnetRect& host, const MagnetRect& window, const MagnetPlacement& placement) {
    if (!placement.snapped) return window;
    const int width = window.width();
    const int height = window.height();
    int left = window.left;
    int top = window.top;
    switch (placement.side) {
        case MagnetSide::Left:
            left = host.left - width;
            top = host.top + placement.offset;
            break;
        case MagnetSide::Right:
            // Example: host right 500, host top 100 and offset 20 place the dialog at left 500,
            // top 120.
            left = host.right;
            top = host.top + placement.offset;
            break;
        case MagnetSide::Top:
            left = host.left + placement.offset;
            top = host.top - height;
            break;
        case MagnetSide::Bottom:
            left = host.left + placement.offset;
            top = host.bottom;
            break;
        case MagnetSide::None:
            break;
    }
    return {left, top, left + width, top + height};
}

}  // namespace WexoWidgets
