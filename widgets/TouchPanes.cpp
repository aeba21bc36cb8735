/*
 * Computes where the touch cashier's splitters, grids and tile row go, and holds the pane sizes
 * the cashier drags, clamped to the window.
 */
#include "widgets/TouchPanes.h"

#include <algorithm>

namespace WexoWidgets {

QRect Span(int left, int top, int right, int bottom) {
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Example with width 1024, height 768, left column 300 and category height 200: the column
// splitter is at x 310, the grids start at x 316, the category grid spans y 55 to 255, and the
// grid splitter spans y 255 to 261. The item grid then runs from y 261 to 693, and the tile row
// from 698 to 758.
TouchGridsLayout LayOutTouchGrids(int width, int height, int leftWidth, int categoryHeight) {
    TouchGridsLayout layout;
    const int right = width - 10, bottom = height - 10, top = 55;
    const int leftRight = 10 + leftWidth;
    layout.columnSplitter = Span(leftRight, top, leftRight + kTouchSplitterWidth, bottom);
    const int gridsLeft = leftRight + kTouchSplitterWidth;
    const int tileRowTop = bottom - 60;
    layout.categoryGrid = Span(gridsLeft, top, right, top + categoryHeight);
    layout.gridSplitter =
        Span(gridsLeft, top + categoryHeight, right, top + categoryHeight + kTouchSplitterWidth);
    layout.itemGrid = Span(gridsLeft, layout.gridSplitter.bottom() + 1, right, tileRowTop - 5);
    layout.tileRow = Span(gridsLeft, tileRowTop, right, bottom);
    return layout;
}

void TouchPaneSizes::fit(int width, int height, int openingLeft, int openingCategory) {
    // Zero marks a size never set, so the opening sizes apply only until the first fit.
    if (m_leftWidth == 0) m_leftWidth = openingLeft;
    if (m_categoryHeight == 0) m_categoryHeight = openingCategory;
    const int pane = m_limits.minimumPane;
    const int category = m_limits.minimumCategory;
    // The std::max keeps the upper bound at least the lower one, which std::clamp requires.
    // Example: pane 150 and width 800 allow 150 to 620; at width 250 the bound is 150.
    m_leftWidth = std::clamp(m_leftWidth, pane, std::max(pane, width - 30 - pane));
    m_categoryHeight =
        std::clamp(m_categoryHeight, category, std::max(category, height - m_limits.roomBelowCategory));
}

}  // namespace WexoWidgets
