/*
 * Sets up a combo box whose pop-up is a table without headers or grid, over a standard item model.
 * It fills the model with read-only rows and reads cells back with bounds checks.
 * setUpMultiColumnDropDown must run first, because without its standard item model filling does
 * nothing.
 */
#include "widgets/MultiColumnDropDown.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <numeric>

namespace WexoWidgets {

void setUpMultiColumnDropDown(QComboBox& box, const std::vector<int>& widths, int shownColumn, int rowHeight) {
    auto* view = new QTableView(&box);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    box.setModel(new QStandardItemModel(0, int(widths.size()), &box));
    box.setView(view);
    box.setModelColumn(shownColumn);
    for (size_t column = 0; column < widths.size(); ++column) view->setColumnWidth(int(column), widths[column]);
    // The minimum pop-up width is the sum of the widths plus 4, so 50 and 70 give 124. The row
    // height is raised to at least 1 pixel.
    view->setMinimumWidth(std::accumulate(widths.begin(), widths.end(), 0) + 4);
    view->verticalHeader()->setDefaultSectionSize(std::max(1, rowHeight));
}

void fillMultiColumnDropDown(QComboBox& box, const std::vector<QStringList>& rows) {
    auto* model = qobject_cast<QStandardItemModel*>(box.model());
    // A box that was not given a standard item model is left as it is.
    if (model == nullptr) return;
    model->removeRows(0, model->rowCount());
    for (const QStringList& texts : rows) {
        QList<QStandardItem*> row;
        for (const QString& text : texts) {
            auto* item = new QStandardItem(text);
            item->setEditable(false);
            row << item;
        }
        model->appendRow(row);
    }
    box.setCurrentIndex(rows.empty() ? -1 : 0);
}

QString dropDownText(const QComboBox& box, int row, int column) {
    const QAbstractItemModel* model = box.model();
    // An out-of-range row or column gives an empty text instead of reading an invalid index.
    if (model == nullptr || row < 0 || row >= model->rowCount() || column < 0 || column >= model->columnCount())
        return {};
    return model->index(row, column).data().toString();
}

}  // namespace WexoWidgets
