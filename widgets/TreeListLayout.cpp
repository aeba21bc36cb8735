/*
 * Computes the rectangles of the tree-and-list windows and clamps the tree width while the
 * splitter is dragged.
 */
#include "widgets/TreeListLayout.h"

#include <algorithm>

namespace WexoWidgets {
namespace {

constexpr int kSplitterWidth = 5;
constexpr int kMinimumPaneWidth = 60;

}  // namespace

TreeListLayout LayoutTreeAndList(int width, int height, int treeWidth) {
    const int top = 40;
    // Keeps the panes' height from going negative in very short windows.
    const int bottom = std::max(top, height - 45);
    const int right = width - 10;
    TreeListLayout layout;
    // The tree width is used as given here; DraggedTreeWidth is what keeps it in range.
    layout.tree = QRect(5, top, treeWidth, bottom - top);
    layout.splitter = QRect(layout.tree.x() + treeWidth, top, kSplitterWidth, bottom - top);
    const int listLeft = layout.splitter.x() + kSplitterWidth;
    layout.list = QRect(listLeft, top, std::max(0, right - listLeft), bottom - top);
    layout.nextPage = QRect(right - 50, 18, 50, 20);
    layout.countLabel = QRect(right - 50 - 200, 18, 200, 20);
    return layout;
}

int DraggedTreeWidth(int treeWidth, int dx, int width) {
    // Example: in an 800-wide window the widest tree is 720, which leaves the list 60 pixels.
    const int widest = std::max(kMinimumPaneWidth, width - 15 - kSplitterWidth - kMinimumPaneWidth);
    return std::clamp(treeWidth + dx, kMinimumPaneWidth, widest);
}

}  // namespace WexoWidgets
