/*
 * Sets up and drives the owner-drawn item list of the member dialogs. setUpItemList adds the
 * columns, sets the look and tints rows, then sizes the columns through fitItemListColumns, which
 * callers repeat when the list's width changes. appendItemRow, tickOnly and emptyItemList then
 * change the rows and ticks.
 */
#include "member/ItemList.h"

#include <QScrollBar>

namespace Member {
namespace {

constexpr QRgb kEvenRowTint = qRgb(255, 236, 139);
constexpr QRgb kOddRowTint = qRgb(240, 255, 240);
constexpr int kTickColumn = 0;

}  // namespace

void setUpItemList(WexoWidgets::CListCtrlCl& list, const std::vector<ItemListColumn>& columns,
                   int tintedRows) {
    for (size_t column = 0; column < columns.size(); ++column)
        list.InsertColumn(int(column), QString::fromUtf8(columns[column].title), columns[column].align, 80);
    list.SetColumnType(kTickColumn, WexoWidgets::kCheckBoxColumnType);
    list.setToggleChecksOnClick(false);
    list.SetFontSize(kItemListFontHeight, 0);
    list.SetHeaderFont(kItemListFontHeight, 0);
    list.SetRowHeight(kItemListRowHeight);
    list.setShowGrid(true);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setSelectionMode(QAbstractItemView::SingleSelection);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tinting is set per cell by index for the first tintedRows rows only. SetCellBkColour takes
    // the column before the row.
    for (int row = 0; row < tintedRows; ++row)
        for (int column = 0; column < int(columns.size()); ++column)
            list.SetCellBkColour(column, row, QColor::fromRgb(row % 2 == 0 ? kEvenRowTint : kOddRowTint));
    fitItemListColumns(list, columns);
}

void fitItemListColumns(WexoWidgets::CListCtrlCl& list, const std::vector<ItemListColumn>& columns) {
    const int width = list.viewport()->width();
    for (size_t column = 0; column < columns.size(); ++column)
        list.setColumnWidth(int(column), width * columns[column].percent / 100);
}

void appendItemRow(WexoWidgets::CListCtrlCl& list, const std::vector<std::string>& texts) {
    QStringList row;
    for (const std::string& text : texts) row << QString::fromStdString(text);
    (void)list.appendRow(row);
}

void tickOnly(WexoWidgets::CListCtrlCl& list, int row) {
    // Clearing every tick first keeps at most one row ticked.
    list.ClearChecks();
    list.SetCheck(row, kTickColumn, 1);
    list.selectRow(row);
}

void emptyItemList(WexoWidgets::CListCtrlCl& list) {
    // Ticks are cleared along with the rows, so none are left on an empty list.
    list.ClearChecks();
    list.clearRows();
}

}  // namespace Member
