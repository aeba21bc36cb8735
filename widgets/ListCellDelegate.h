// Draws one cell of the coloured list: background and text colours by the list's rules, the column's
// alignment, check boxes and pictures.
#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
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
    // The laid-out form of a one-line text in the list's cell font, kept while the font stays the same.
    [[nodiscard]] const QStaticText& laidOut(const QString& text, const QFont& font) const;

    CListCtrlCl& m_list;
    mutable QHash<QString, QStaticText> m_laidOut;
    mutable QFont m_laidOutFont;
};

}  // namespace WexoWidgets
