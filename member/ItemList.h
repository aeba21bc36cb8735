// The list of a member's items in the package, punch-card and course dialogs: the owner-drawn list with a
// tick column "序号" first, font 15, rows 25 high, grid lines, whole-row selection and rows tinted
// alternately; columns take shares of the list's width. A tick in the first column chooses a row; the
// dialog decides what a tick does, so clicks do not toggle ticks by themselves.
#pragma once

#include <string>
#include <vector>

#include "widgets/CListCtrlCl.h"

namespace Member {

struct ItemListColumn {
    const char* title;
    WexoWidgets::ColumnAlign align;
    int percent;  // of the list's client width
};

inline constexpr int kItemListFontHeight = 15;
inline constexpr int kItemListRowHeight = 25;

// Sets the list up with `columns` and tints its first `tintedRows` rows: even rows RGB(255,236,139), odd
// rows RGB(240,255,240).
void setUpItemList(WexoWidgets::CListCtrlCl& list, const std::vector<ItemListColumn>& columns,
                   int tintedRows);
// Gives the columns their shares of the list's client width again.
void fitItemListColumns(WexoWidgets::CListCtrlCl& list, const std::vector<ItemListColumn>& columns);
// Appends a row of texts.
void appendItemRow(WexoWidgets::CListCtrlCl& list, const std::vector<std::string>& texts);
// Ticks `row` in the first column and unticks every other row.
void tickOnly(WexoWidgets::CListCtrlCl& list, int row);
// Empties the list: no rows, no ticks.
void emptyItemList(WexoWidgets::CListCtrlCl& list);

}  // namespace Member
