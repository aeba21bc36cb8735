// The coloured list's rules without painting: which colour a cell takes, row heights, check states,
// check-box and tick geometry, picture fitting and the header gradient.
#include <gtest/gtest.h>

#include "widgets/ListCellRules.h"

using namespace WexoWidgets;

namespace {

// Each colour is distinct, so an expected result shows which rule or palette entry supplied it;
// kBase and kDefaultText are what a cell with no rule falls back to.
constexpr QRgb kBase = qRgb(255, 255, 255);
constexpr QRgb kColumn = qRgb(10, 10, 10);
constexpr QRgb kCell = qRgb(20, 20, 20);
constexpr QRgb kCellLater = qRgb(30, 30, 30);
constexpr QRgb kSelectionBack = qRgb(0, 0, 200);
constexpr QRgb kSelectionText = qRgb(250, 250, 0);
constexpr QRgb kCurrentBack = qRgb(0, 200, 0);
constexpr QRgb kCurrentText = qRgb(200, 0, 0);
constexpr QRgb kDefaultText = qRgb(1, 2, 3);
constexpr QRgb kColumnText = qRgb(40, 40, 40);
constexpr QRgb kCellText = qRgb(50, 50, 50);

// The current cell is fixed at row 2, column 1, so cases can sit on it, beside it in the same row,
// or away from it. `highlight` sets whether a selected row takes the selection colours.
ListColours listColours(bool highlight) {
    ListColours colours;
    colours.background = kBase;
    colours.text = kDefaultText;
    colours.selectionBackground = kSelectionBack;
    colours.selectionText = kSelectionText;
    colours.currentBackground = kCurrentBack;
    colours.currentText = kCurrentText;
    colours.highlightSelection = highlight;
    colours.currentRow = 2;
    colours.currentColumn = 1;
    return colours;
}

// Column 1 has a background and a text colour; cell (row 1, column 1) has both too, and a second
// background added later that is never found.
ListCellRules colouredRules() {
    ListCellRules rules;
    rules.addColumnBackground(1, kColumn);
    rules.addCellBackground(1, 1, kCell);
    // The same cell gets a second background. The table below expects kCell for (1,1), so the
    // entry added first is the one found.
    rules.addCellBackground(1, 1, kCellLater);
    rules.addColumnText(1, kColumnText);
    rules.addCellText(1, 1, kCellText);
    return rules;
}

}  // namespace

// Worked cases. Cell (2,1) unselected keeps column 1's kColumn background but takes kCurrentText.
// With highlight off, a selected ordinary cell keeps its own colours, yet the current cell still
// takes both current colours. Cell (0,0) has no rule and gets the palette's colours.
TEST(ListCellRules, CellColoursFollowTheFirstMatchAndTheSelectionRules) {
    struct Case {
        const char* what;
        int row;
        int column;
        bool selected;
        bool highlight;
        CellColours expected;
    };
    const Case cases[] = {
        {"plain cell", 0, 0, false, true, {kBase, kDefaultText}},
        {"column colours", 0, 1, false, true, {kColumn, kColumnText}},
        {"cell over column, first entry wins", 1, 1, false, true, {kCell, kCellText}},
        {"selected row with highlight", 1, 1, true, true, {kSelectionBack, kSelectionText}},
        {"selected row without highlight keeps cell colours", 1, 1, true, false, {kCell, kCellText}},
        {"current cell of a selected row", 2, 1, true, true, {kCurrentBack, kCurrentText}},
        {"current cell, selected, highlight off", 2, 1, true, false, {kCurrentBack, kCurrentText}},
        {"current cell of an unselected row keeps its background",
         2,
         1,
         false,
         true,
         {kColumn, kCurrentText}},
        {"other cell of the current row", 2, 0, true, true, {kSelectionBack, kSelectionText}},
    };
    // The rules are built once; the palette is rebuilt per case because `highlight` varies.
    const ListCellRules rules = colouredRules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // `c.selected` says whether the whole row is selected; the current cell comes from the
        // palette, not from the arguments.
        EXPECT_EQ(resolveCellColours(rules, listColours(c.highlight), c.row, c.column, c.selected),
                  c.expected);
    }
}

// Clearing cell backgrounds drops both entries for (1,1), so a newly added kCellLater is now
// found. The column background and the cell text colour survive.
TEST(ListCellRules, ClearingCellBackgroundsLetsANewColourShowAndKeepsColumns) {
    ListCellRules rules = colouredRules();
    rules.clearCellBackgrounds();
    EXPECT_EQ(rules.cellBackground(1, 1), std::nullopt);
    rules.addCellBackground(1, 1, kCellLater);
    EXPECT_EQ(rules.cellBackground(1, 1), kCellLater);
    EXPECT_EQ(rules.columnBackground(1), kColumn);
    EXPECT_EQ(rules.cellText(1, 1), kCellText);
}

// An unset check reads 0. setCheck overwrites in place, and clearChecks returns every cell to 0.
TEST(ListCellRules, ChecksRowHeightsAndPicturesUpdateInPlace) {
    ListCellRules rules;
    EXPECT_EQ(rules.check(0, 0), 0);
    rules.setCheck(0, 0, 1);
    rules.setCheck(3, 0, 1);
    rules.setCheck(0, 0, 0);
    EXPECT_EQ(rules.check(0, 0), 0);
    EXPECT_EQ(rules.check(3, 0), 1);
    rules.clearChecks();
    EXPECT_EQ(rules.check(3, 0), 0);

    // Setting a row height twice keeps the last value, 60.
    rules.setRowHeight(2, 40);
    rules.setRowHeight(2, 60);
    EXPECT_EQ(rules.rowHeight(2), 60);
    // Row 2 has its own height. Unset row 1 takes the third argument, 22. When that argument is 0,
    // row 1 gets the fourth, 18.
    EXPECT_EQ(resolveRowHeight(rules, 2, 22, 18), 60);
    EXPECT_EQ(resolveRowHeight(rules, 1, 22, 18), 22);
    EXPECT_EQ(resolveRowHeight(rules, 1, 0, 18), 18);

    // The two images differ in size, so the size read back shows the second replaced the first.
    QImage first(4, 4, QImage::Format_RGB32);
    QImage second(8, 2, QImage::Format_RGB32);
    rules.setPicture(1, 2, first);
    rules.setPicture(1, 2, second);
    ASSERT_NE(rules.picture(1, 2), nullptr);
    EXPECT_EQ(rules.picture(1, 2)->size(), QSize(8, 2));
    rules.clearPictures();
    EXPECT_EQ(rules.picture(1, 2), nullptr);
}

// Column 0 gets type 1 and then 5 but stays CheckBox, so the first type recorded wins. Untyped
// column 1 is Text, and type 5 on column 2 gives Picture.
TEST(ListCellRules, ColumnTypesPickTheCellKindAndTheFirstTypeWins) {
    ListCellRules rules;
    rules.addColumnType(0, 1);
    rules.addColumnType(2, 5);
    rules.addColumnType(0, 5);
    EXPECT_EQ(rules.cellKind(0), CellKind::CheckBox);
    EXPECT_EQ(rules.cellKind(1), CellKind::Text);
    EXPECT_EQ(rules.cellKind(2), CellKind::Picture);
}

// The codes are the characters '0' to '2'. An unknown code such as '7' reads back as Centre.
TEST(ListCellRules, AlignmentCodes) {
    EXPECT_EQ(alignmentCode(ColumnAlign::Left), '0');
    EXPECT_EQ(alignmentCode(ColumnAlign::Centre), '1');
    EXPECT_EQ(alignmentCode(ColumnAlign::Right), '2');
    EXPECT_EQ(alignmentOfCode('0'), ColumnAlign::Left);
    EXPECT_EQ(alignmentOfCode('2'), ColumnAlign::Right);
    EXPECT_EQ(alignmentOfCode('1'), ColumnAlign::Centre);
    EXPECT_EQ(alignmentOfCode('7'), ColumnAlign::Centre);
}

// Worked numbers: a 30-pixel cell with one 12-pixel line gives (30 − 12) / 2 = 9. Two lines take
// 26 pixels, so (40 − 26) / 2 = 7. Three lines need more than 20 pixels, and the negative offset
// is clamped to 0.
TEST(ListCellRules, TextBlockIsCentredAndNeverAboveTheCell) {
    EXPECT_EQ(centredTextOffset(30, 1, 12, 2), 9);
    EXPECT_EQ(centredTextOffset(40, 2, 12, 2), 7);  // 2 × 12 + 2 = 26
    EXPECT_EQ(centredTextOffset(20, 3, 12, 2), 0);
}

// The cell is 61 wide at x = 100. Centred, the 15-pixel box starts at 100 + (61 − 15) / 2 = 123.
// With text beside it, the box sits 9 pixels in, at 109. In both cases it is at the cell's top.
TEST(ListCellRules, CheckBoxSitsLeftWithTextAndCentredWithout) {
    const QRect cell(100, 50, 61, 20);
    EXPECT_EQ(checkBoxRect(cell, true), QRect(109, 50, 15, 15));
    EXPECT_EQ(checkBoxRect(cell, false), QRect(123, 50, 15, 15));
    // The seven tick points go x = 9 down to 3, with y rising from 3 to 6 and falling back, and
    // the test fixes this exact sequence.
    const std::vector<QPoint> ticks = tickStrokeTops();
    const std::vector<QPoint> expected{QPoint(9, 3), QPoint(8, 4), QPoint(7, 5), QPoint(6, 6),
                                       QPoint(5, 5), QPoint(4, 4), QPoint(3, 3)};
    EXPECT_EQ(ticks, expected);
}

// 100×50 into 40×40 fits the width by 0.4, giving 40×20. For 50×100, fitting the width would make
// it 80 tall, so the height limits it to 20×40. A zero width yields 0×0.
TEST(ListCellRules, PictureFitsTheWidthFirstThenTheHeight) {
    EXPECT_EQ(fittedPictureSize(QSize(100, 50), QSize(40, 40)), QSize(40, 20));
    EXPECT_EQ(fittedPictureSize(QSize(50, 100), QSize(40, 40)), QSize(20, 40));
    EXPECT_EQ(fittedPictureSize(QSize(0, 10), QSize(40, 40)), QSize(0, 0));
}

// Each channel drops by step × row and stops at 0. Row 1: 171 − 8 = 163, 199 − 8 = 191, 235 − 8 =
// 227. Row 22 subtracts 176: red clamps to 0, giving 23 and 59. A step of 0 never changes the
// colour.
TEST(ListCellRules, HeaderGradientStepsDownPerRowAndStopsAtZero) {
    const QRgb start = qRgb(171, 199, 235);
    EXPECT_EQ(headerRowColour(start, 8, 0), start);
    EXPECT_EQ(headerRowColour(start, 8, 1), qRgb(163, 191, 227));
    EXPECT_EQ(headerRowColour(start, 8, 22), qRgb(0, 23, 59));
    EXPECT_EQ(headerRowColour(qRgb(255, 127, 0), 0, 30), qRgb(255, 127, 0));
    // 25 × 1.5 = 37.5 and the fraction is dropped, giving 37.
    EXPECT_EQ(scaledHeaderHeight(25, 1.5), 37);
    EXPECT_EQ(scaledHeaderHeight(25, 1.0), 25);
}
