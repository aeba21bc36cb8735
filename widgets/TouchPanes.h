// The panes of the touch cashiers: a left column beside two tile grids, the category grid above the item
// grid, with a splitter bar between the column and the grids and one between the grids, and a row of tiles
// under the grids. The cashier drags the bars; the sizes stay within limits of the window's size.
#pragma once

#include <QRect>

namespace WexoWidgets {

inline constexpr int kTouchSplitterWidth = 6;

// The rectangle between these edges; empty (not negative) when they cross.
[[nodiscard]] QRect Span(int left, int top, int right, int bottom);

// The right side of a touch window whose left column is `leftWidth` wide, 10 pixels in from the window's
// edges and 55 below its top.
struct TouchGridsLayout {
    QRect columnSplitter, categoryGrid, gridSplitter, itemGrid;
    QRect tileRow;  // under the grids, as wide as they are
};
[[nodiscard]] TouchGridsLayout LayOutTouchGrids(int width, int height, int leftWidth, int categoryHeight);

class TouchPaneSizes {
public:
    struct Limits {
        int minimumPane;      // the left column and what is right of it, at least
        int minimumCategory;  // the category grid's height, at least
        int roomBelowCategory;
    };

    explicit TouchPaneSizes(Limits limits) : m_limits(limits) {}

    // The sizes for a window of this size: the opening sizes until the first fit, then as dragged, each
    // within the limits.
    void fit(int width, int height, int openingLeft, int openingCategory);
    void dragColumn(int dx) { m_leftWidth += dx; }
    void dragGrids(int dy) { m_categoryHeight += dy; }

    [[nodiscard]] int leftWidth() const { return m_leftWidth; }
    [[nodiscard]] int categoryHeight() const { return m_categoryHeight; }

private:
    Limits m_limits;
    int m_leftWidth = 0;
    int m_categoryHeight = 0;
};

}  // namespace WexoWidgets
