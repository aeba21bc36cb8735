// A drop-down list of several columns: the list shows a table, the edit one chosen column of the current
// row.
#pragma once

#include <QComboBox>
#include <QStringList>

#include <vector>

namespace WexoWidgets {

// Makes `box` a drop-down of columns with the given widths in pixels, showing `shownColumn` in its edit.
void setUpMultiColumnBox(QComboBox& box, const std::vector<int>& columnWidths, int shownColumn = 0);
// Replaces the rows (each one text per column) and selects the first row, or none when there is none.
void setMultiColumnRows(QComboBox& box, const std::vector<QStringList>& rows);
// The text of a cell of the drop-down's rows.
[[nodiscard]] QString multiColumnText(const QComboBox& box, int row, int column);

}  // namespace WexoWidgets
