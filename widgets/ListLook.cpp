/*
 * Gives list cells an alternating even/odd tint row by row, and keeps column widths at set
 * percentages of the viewport width: ColumnShares filters the viewport's events and reapplies the
 * shares on each resize.
 */
#include "widgets/ListLook.h"

#include <QEvent>

namespace WexoWidgets {

void TintAlternateRows(CListCtrlCl& list, int rows) {
    for (int row = 0; row < rows; ++row) {
        const QColor tint = QColor::fromRgb(row % 2 == 0 ? kEvenRowTint : kOddRowTint);
        // The column count is read for each row, so columns inserted after this call get no tint.
        for (int column = 0; column < list.columnCount(); ++column) list.SetCellBkColour(column, row, tint);
    }
}

ColumnShares::ColumnShares(CListCtrlCl& list, std::vector<double> percents)
    : QObject(&list), m_list(list), m_viewport(list.viewport()), m_percents(std::move(percents)) {
    m_viewport->installEventFilter(this);
    apply();
}

void ColumnShares::setPercents(std::vector<double> percents) {
    m_percents = std::move(percents);
    apply();
}

void ColumnShares::apply() {
    const int client = m_list.viewport()->width();
    // The cast truncates: a 333-pixel viewport with a share of 50 gives a column of 166.
    for (size_t column = 0; column < m_percents.size(); ++column)
        m_list.setColumnWidth(static_cast<int>(column), static_cast<int>(client * m_percents[column] / 100));
}

bool ColumnShares::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::Resize) apply();
    return QObject::eventFilter(watched, event);
}

}  // namespace WexoWidgets
