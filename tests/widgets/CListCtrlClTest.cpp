// The coloured list as a widget: ticking check cells by click, row heights, the header's height factor
// and gradient, and the colours that reach the screen.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "WidgetsTestSupport.h"
#include "widgets/CListCtrlCl.h"

using namespace WexoWidgets;
using namespace WidgetsTest;

namespace {

// A list of four columns (a check column first) and `rows` rows, shown.
class ListFixture : public testing::Test {
protected:
    // SetColumnType(0, 1) makes column 0 the check column, and its cells hold empty text. Each
    // row's name and price come from its index; for example row 2 shows 商品2 at 2.50.
    void SetUp() override {
        m_list.resize(520, 260);
        m_list.InsertColumn(0, QStringLiteral("选择"), ColumnAlign::Left, 80);
        m_list.InsertColumn(1, QStringLiteral("商品名称"), ColumnAlign::Left, 160);
        m_list.InsertColumn(2, QStringLiteral("零售价格"), ColumnAlign::Right, 100);
        m_list.InsertColumn(3, QStringLiteral("数量"), ColumnAlign::Centre, 80);
        m_list.SetColumnType(0, 1);
        for (int row = 0; row < 4; ++row) {
            m_list.appendRow(
                {QString(), QStringLiteral("商品%1").arg(row), QStringLiteral("%1.50").arg(row), "1"});
        }
        // Cell rectangles, clicks and grabbed pixels all need the list shown and laid out.
        ASSERT_TRUE(showAndActivate(m_list));
    }

    QPoint cellCentre(int row, int column) {
        return m_list.visualRect(m_list.model()->index(row, column)).center();
    }
    // visualRect is in viewport coordinates. Translating by the viewport's offset inside the list
    // gives coordinates in a grab of the whole list, below its header.
    QRect cellRect(int row, int column) {
        const QRect inViewport = m_list.visualRect(m_list.model()->index(row, column));
        return inViewport.translated(m_list.viewport()->mapTo(&m_list, QPoint(0, 0)));
    }
    // The cell rectangle after the list's text offset, where check boxes sit.
    QRect shiftedCellRect(int row, int column) {
        const QRect cell = cellRect(row, column);
        const QFontMetrics metrics(m_list.cellFont());
        // The left edge moves in by one pixel, and the top edge moves down by centredTextOffset,
        // computed from the cell height and the cell font's height and leading.
        return cell.adjusted(
            1, centredTextOffset(cell.height(), 1, metrics.height(), std::max(0, metrics.leading())), 0, 0);
    }
    void click(int row, int column) {
        // Clicks go to the viewport, in the viewport coordinates that cellCentre returns.
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    }

    CListCtrlCl m_list;
};

}  // namespace

// Two clicks in check column 0 give 1 and then 0. The click in column 1 changes nothing and emits
// no signal, so two signals are counted, the first carrying row 1 and column 0. With toggling off,
// a click still emits checkCellClicked but leaves the check at 0.
TEST_F(ListFixture, ClickInACheckCellTogglesItAndReportsTheCell) {
    QSignalSpy clicked(&m_list, &CListCtrlCl::checkCellClicked);
    click(1, 0);
    EXPECT_EQ(m_list.GetCheck(1, 0), 1);
    click(1, 0);
    EXPECT_EQ(m_list.GetCheck(1, 0), 0);
    click(2, 1);  // not a check column
    EXPECT_EQ(m_list.GetCheck(2, 1), 0);
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked.at(0), (QList<QVariant>{1, 0}));

    m_list.setToggleChecksOnClick(false);
    click(3, 0);
    EXPECT_EQ(m_list.GetCheck(3, 0), 0);
    EXPECT_EQ(clicked.size(), 3);
}

TEST_F(ListFixture, CheckedCellsDrawATickAndUncheckedOnesDoNot) {
    m_list.SetCheck(0, 0, 1);
    const QImage image = grabImage(m_list);
    // Both boxes are shrunk by two pixels on each side so only their insides are counted. Box 1
    // must be entirely highlight colour with no black, and box 0 must hold at least 14 black
    // pixels.
    const QRect box0 = checkBoxRect(shiftedCellRect(0, 0), false).adjusted(2, 2, -2, -2);
    const QRect box1 = checkBoxRect(shiftedCellRect(1, 0), false).adjusted(2, 2, -2, -2);
    // The box is filled with the highlight colour; the tick is black.
    EXPECT_GE(countPixels(image, box1, m_list.palette().color(QPalette::Highlight), 10),
              box1.width() * box1.height());
    EXPECT_EQ(countPixels(image, box1, Qt::black, 10), 0);
    EXPECT_GE(countPixels(image, box0, Qt::black, 10), 14);  // seven strokes of up to three pixels
}

// Column 3 becomes a picture column. Row 1 is set to 60 high, so the 160×40 picture scaled to the
// 80-pixel column width fits as 80×20 at the cell's top-left corner.
TEST_F(ListFixture, PictureCellsDrawTheirPictureScaledAtTheCellCorner) {
    m_list.SetColumnType(3, 2);
    m_list.SetRowHeightOf(1, 60);
    QImage wide(160, 40, QImage::Format_RGB32);
    wide.fill(Qt::red);
    m_list.SetCellPicture(1, 3, wide);  // 80 wide: scaled to 80 × 20
    QImage tall(10, 100, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    m_list.SetCellPicture(0, 3, tall);  // too tall for the width: fitted to the row's height
    const QImage image = grabImage(m_list);

    const QRect wideCell = cellRect(1, 3);
    EXPECT_EQ(countPixels(image, wideCell, Qt::red, 10), 80 * 20);
    EXPECT_EQ(pixelAt(image, wideCell.topLeft()), QColor(Qt::red));
    const QRect tallCell = cellRect(0, 3);
    const int height = tallCell.height();
    // At the column width the 10×100 picture would be 80×800, so it is fitted to the cell height h
    // instead: h/10 wide and h×(h/10) blue pixels. For example, a 30-pixel row gives 3×30 = 90.
    EXPECT_EQ(countPixels(image, tallCell, Qt::blue, 10), (height / 10) * height);
    // The cell's text is not drawn in a picture column.
    EXPECT_EQ(countPixels(image, cellRect(2, 3), Qt::black, 60), 0);
}

// Precedence is the row's own height, then the list default from SetRowHeight, then the platform
// height when that default is 0.
TEST_F(ListFixture, RowHeightsComeFromTheRowThenTheDefaultThenThePlatform) {
    const int platform = m_list.platformRowHeight();
    EXPECT_EQ(m_list.rowHeight(0), platform);
    m_list.SetRowHeight(30);
    m_list.SetRowHeightOf(2, 64);
    EXPECT_EQ(m_list.rowHeight(0), 30);
    EXPECT_EQ(m_list.rowHeight(2), 64);
    const int added = m_list.appendRow({QString(), QStringLiteral("新")});
    // A row appended after SetRowHeight takes the default of 30.
    EXPECT_EQ(m_list.rowHeight(added), 30);
    m_list.SetRowHeightOf(2, 40);
    EXPECT_EQ(m_list.rowHeight(2), 40);
    // Setting one row's height leaves the others' own heights alone.
    m_list.SetRowHeightOf(added, 50);
    EXPECT_EQ(m_list.rowHeight(2), 40);
    EXPECT_EQ(m_list.rowHeight(added), 50);
    m_list.SetRowHeight(0);
    EXPECT_EQ(m_list.rowHeight(0), platform);
    EXPECT_EQ(m_list.rowHeight(2), 40);
    // Heights stay with the row index when rows before it go.
    m_list.removeRow(0);
    EXPECT_EQ(m_list.rowHeight(2), 40);
    // Index 1 has no height of its own, and the default was reset to 0, so it falls back to the
    // platform height.
    EXPECT_EQ(m_list.rowHeight(1), platform);
}

// SetHeaderHeight scales the platform header height, truncated to int; for example a platform
// height of 25 gives 37.
TEST_F(ListFixture, HeaderHeightFactorAndGradient) {
    CHeaderCtrlCl& header = m_list.header();
    const int platform = header.platformHeight();
    ASSERT_GT(platform, 10);
    m_list.SetHeaderHeight(1.5);
    // The base colour is 171,199,235, and headerRowColour takes the same fourth argument, 8. Row 0
    // shows the base colour, and at y = 2 each channel is 16 below it.
    m_list.SetHeaderColour(171, 199, 235, 8);
    // processEvents lets the header apply its new height before it is measured.
    QApplication::processEvents();
    EXPECT_EQ(header.height(), static_cast<int>(platform * 1.5));

    const QImage image = grabImage(header);
    for (int x : {5, 100, 300, 500}) {  // the last one is right of the last column
        SCOPED_TRACE(x);
        EXPECT_EQ(pixelAt(image, QPoint(x, 0)), QColor(171, 199, 235));
        EXPECT_EQ(pixelAt(image, QPoint(x, 2)), QColor(155, 183, 219));
        EXPECT_EQ(pixelAt(image, QPoint(x, image.height() - 1)).red(),
                  qRed(headerRowColour(qRgb(171, 199, 235), 8, image.height() - 1)));
    }
    // The list's rows start below the taller header.
    EXPECT_GE(m_list.viewport()->mapTo(&m_list, QPoint(0, 0)).y(), header.height());
}

// SetCellBkColour takes the column first: (1, 2) colours row 2, column 1, as corner(2, 1) shows.
TEST_F(ListFixture, PaintedCellsShowCellOverColumnAndTheSelectionRules) {
    const QColor column(200, 230, 200);
    const QColor cell(255, 237, 139);
    const QColor selection(10, 36, 106);
    m_list.SetColumnBkColour(1, column);
    m_list.SetCellBkColour(1, 2, cell);
    m_list.SetCellBkColour(1, 2, Qt::red);  // never found
    m_list.SetSelectionColours(Qt::white, selection, Qt::yellow, Qt::darkGreen);

    // Each call grabs a fresh image, so every check sees the list after the state change before
    // it. The sampled point is two pixels in and one down from the cell's top-left corner.
    const auto corner = [&](int row, int columnIndex) {
        return pixelAt(grabImage(m_list), cellRect(row, columnIndex).topLeft() + QPoint(2, 1));
    };
    EXPECT_EQ(corner(1, 1), column);
    // On row 2 the cell colour is drawn over column 1's colour, and the later red for the same
    // cell did not replace it.
    EXPECT_EQ(corner(2, 1), cell);
    EXPECT_EQ(corner(2, 2), m_list.palette().color(QPalette::Base));

    // With the row selected, the selection background wins. With highlighting off, the cell colour
    // shows again, and the current cell takes the last selection colour, dark green.
    m_list.selectRow(2);
    EXPECT_EQ(corner(2, 1), selection);
    m_list.SetHighlightSelection(false);
    EXPECT_EQ(corner(2, 1), cell);
    m_list.SetCurrentCell(2, 1);
    EXPECT_EQ(corner(2, 1), QColor(Qt::darkGreen));

    // Once the cell colours are cleared, a new red entry takes effect. Highlighting is still off
    // and there is no current cell, so the red shows.
    m_list.ClearCellBkColours();
    m_list.SetCellBkColour(1, 2, Qt::red);
    m_list.SetCurrentCell(-1, -1);
    EXPECT_EQ(corner(2, 1), QColor(Qt::red));
}

// Builds a sample list of its own and saves a screenshot. Rows alternate between two backgrounds,
// and row 3 is 44 high for its two-line note.
TEST(CListCtrlCl, SampleListScreenshotDrawsChineseText) {
    CListCtrlCl list;
    list.resize(560, 240);
    list.SetHeaderHeight(1.5);
    list.SetHeaderFont(16, 0);
    list.SetHeaderTextColour(Qt::white);
    list.SetHeaderColour(255, 127, 0, 0);
    list.SetRowHeight(22);
    list.SetFontSize(17, 0);
    list.setShowGrid(true);
    list.InsertColumn(0, QStringLiteral("选择"), ColumnAlign::Left, 70);
    list.InsertColumn(1, QStringLiteral("商品名称"), ColumnAlign::Left, 180);
    list.InsertColumn(2, QStringLiteral("零售价格"), ColumnAlign::Right, 100);
    list.InsertColumn(3, QStringLiteral("会员价格"), ColumnAlign::Right, 100);
    list.InsertColumn(4, QStringLiteral("说明"), ColumnAlign::Centre, 100);
    list.SetColumnType(0, 1);
    const QStringList names{QStringLiteral("红烧牛肉面"), QStringLiteral("农夫山泉550毫升"),
                            QStringLiteral("洗剪吹套餐"), QStringLiteral("会员年卡")};
    for (int row = 0; row < names.size(); ++row) {
        list.appendRow({QString::number(row + 1), names.at(row), QStringLiteral("%1.00").arg(5 * (row + 1)),
                        QStringLiteral("%1.50").arg(4 * (row + 1)),
                        row == 3 ? QStringLiteral("两行\n说明") : QString()});
        for (int column = 0; column < 5; ++column) {
            // Here too the column comes first, so every cell of the row is coloured.
            list.SetCellBkColour(column, row, row % 2 == 0 ? QColor(255, 237, 139) : QColor(240, 255, 240));
        }
    }
    list.SetRowHeightOf(3, 44);
    list.SetCheck(1, 0, 1);
    list.selectRow(2);
    ASSERT_TRUE(showAndActivate(list));
    ASSERT_TRUE(saveScreenshot(list, QStringLiteral("coloured_list")));

    // The header titles draw white glyphs on the orange header.
    const QImage header = grabImage(list.header());
    // The rectangle covers the header title of column 1, which starts at x = 70 and is 180 wide.
    EXPECT_GT(countPixels(header, QRect(70, 0, 180, header.height()), Qt::white, 60), 40);
}
