// Draws one cell of the coloured list: background and text colours by the list's rules, the column's
// alignment, check boxes and pictures.
#pragma once

#include <QStyledItemDelegate>

namespace WexoWidgets {

class CListCtrlCl;

class ListCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ListCellDelegate(CListCtrlCl& list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintText(QPainter& painter, const QRect& rect, int column, const QString& text, int lines) const;
    void paintCheckBox(QPainter& painter, const QRect& rect, const QString& text, bool checked) const;

    CListCtrlCl& m_list;
};

}  // namespace WexoWidgets
