/*
 * Turns a combo box into a drop-down whose pop-up is a table without headers or grid, over a
 * standard item model with one column per width. The edit shows one column of the current row.
 */
#include "widgets/MultiColumnBox.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>

namespace WexoWidgets {

void setUpMultiColumnBox(QComboBox& box, const std::vector<int>& columnWidths, int shownColumn) {
    auto* view = new QTableView(&box);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    box.setModel(new QStandardItemModel(0, int(columnWidths.size()), &box));
    box.setView(view);
    box.setModelColumn(shownColumn);
    int width = 0;
    for (size_t column = 0; column < columnWidths.size(); ++column) {
        view->setColumnWidth(int(column), columnWidths[column]);
        width += columnWidths[column];
    }
    // The pop-up is at least as wide as all the columns together plus 4; widths 60 and 100 give
    // 164.
    view->setMinimumWidth(width + 4);
}

void setMultiColumnRows(QComboBox& box, const std::vector<QStringList>& rows) {
    // Requires that setUpMultiColumnBox set the box up first, so that its model is a
    // QStandardItemModel.
    auto* model = static_cast<QStandardItemModel*>(box.model());
    model->removeRows(0, model->rowCount());
    for (const QStringList& texts : rows) {
        QList<QStandardItem*> row;
        for (const QString& text : texts) row << new QStandardItem(text);
        model->appendRow(row);
    }
    box.setCurrentIndex(model->rowCount() > 0 ? 0 : -1);
}

QString multiColumnText(const QComboBox& box, int row, int column) {
    return box.model()->index(row, column).data().toString();
}

}  // namespace WexoWidgets
