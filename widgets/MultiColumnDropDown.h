// A drop-down list of several columns: a combo box whose pop-up is a table without headers, one column
// of which is the text the box shows. Rows are replaced as a whole.
#pragma once

#include <QComboBox>
#include <QStringList>

#include <vector>

namespace WexoWidgets {

// Sets `box` up with columns of the given widths in pixels, showing column `shownColumn`, rows `rowHeight`
// pixels high.
void setUpMultiColumnDropDown(QComboBox& box, const std::vector<int>& widths, int shownColumn, int rowHeight);

// Replaces the rows (one text per column each) and selects the first row, or none when there is none.
void fillMultiColumnDropDown(QComboBox& box, const std::vector<QStringList>& rows);

// The text of column `column` of row `row`; empty when there is none.
[[nodiscard]] QString dropDownText(const QComboBox& box, int row, int column);

}  // namespace WexoWidgets
