// The windows with a tree on the left, a splitter bar and a list on the right (product query, staff list),
// and the count label with ">>>>" above the list's right end. Pixels from the window's outer rectangle.
#pragma once

#include <QRect>

namespace WexoWidgets {

struct TreeListLayout {
    QRect tree, splitter, list, nextPage, countLabel;
};

inline constexpr int kTreeListInitialTreeWidth = 200;

// Tree from (5, 40) with the given width, down to height − 45; the 5-pixel splitter right of it; the list
// from there to width − 10; ">>>>" 50 wide at the list's right end from y = 18 to 38; the count label 200
// wide just left of it.
[[nodiscard]] TreeListLayout LayoutTreeAndList(int width, int height, int treeWidth);

// The tree width after the splitter was dragged by `dx` in a window `width` wide: tree and list keep at
// least 60 pixels each.
[[nodiscard]] int DraggedTreeWidth(int treeWidth, int dx, int width);

}  // namespace WexoWidgets
