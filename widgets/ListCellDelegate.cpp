/*
 * Paints each cell of a CListCtrlCl from the list's own rules, using only the text from the item
 * data. paint resolves the colours through resolveCellColours, fills the background and centres
 * the text block vertically. By the column's kind, it then draws text, a check box with optional
 * text, or the cell's picture. One-line texts are laid out once and cached per font in m_laidOut,
 * and sizeHint measures with the same cell font that paint uses.
 */
#include "widgets/ListCellDelegate.h"

#include <QtWidgets/qdrawutil.h>
#include <QPainter>

#include <algorithm>

#include "widgets/CListCtrlCl.h"

namespace WexoWidgets {

namespace {

constexpr int kTextGapAfterBox = 4;

Qt::Alignment horizontalAlignment(ColumnAlign align) {
    switch (align) {
        case ColumnAlign::Left:
            return Qt::AlignLeft;
        case ColumnAlign::Right:
            return Qt::AlignRight;
        case ColumnAlign::Centre:
            return Qt::AlignHCenter;
    }
    // Reached only for a value outside the three enumerators.
    return Qt::AlignHCenter;
}

}  // namespace

ListCellDelegate::ListCellDelegate(CListCtrlCl& list) : QStyledItemDelegate(&list), m_list(list) {}

void ListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const int row = index.row();
    const int column = index.column();
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const CellColours colours =
        resolveCellColours(m_list.cellRules(), m_list.colours(), row, column, selected);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = option.rect;

    // save and restore keep this cell's clip, font, pen and render hint from reaching the next
    // cell painted.
    painter->save();
    painter->setClipRect(cell);
    painter->fillRect(cell, QColor::fromRgb(colours.background));
    painter->setFont(m_list.cellFont());
    painter->setPen(QColor::fromRgb(colours.text));

    const QFontMetrics metrics(m_list.cellFont());
    const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
    // For a 24-pixel cell and one 16-pixel line, the offset is 4. Text taller than the cell starts
    // at the top, and a negative leading counts as 0.
    const int offset =
        centredTextOffset(cell.height(), lines, metrics.height(), std::max(0, metrics.leading()));
    // The rect moves one pixel in from the left and down by the offset. The right and bottom edges
    // stay the cell's, and the clip keeps drawing inside.
    const QRect shifted = cell.adjusted(1, offset, 0, 0);

    switch (m_list.cellRules().cellKind(column)) {
        case CellKind::Text:
            paintText(*painter, shifted, column, text, lines);
            break;
        case CellKind::CheckBox:
            paintCheckBox(*painter, shifted, text, m_list.cellRules().check(row, column) != 0);
            break;
        case CellKind::Picture:
            if (const QImage* picture = m_list.cellRules().picture(row, column)) {
                const QSize size = fittedPictureSize(picture->size(), cell.size());
                painter->setRenderHint(QPainter::SmoothPixmapTransform);
                // Pictures ignore the offset: they start at the cell's top-left, scaled to fit
                // with their aspect kept. A picture cell with no picture shows only its
                // background.
                painter->drawImage(QRect(cell.topLeft(), size), *picture);
            }
            break;
    }
    painter->restore();
}

void ListCellDelegate::paintText(QPainter& painter, const QRect& rect, int column, const QString& text,
                                 int lines) const {
    const Qt::Alignment align = horizontalAlignment(m_list.header().alignment(column)) | Qt::AlignTop;
    if (lines > 1) {
        // Several lines are wrapped and drawn directly, without the cache.
        painter.drawText(rect, static_cast<int>(align) | Qt::TextWordWrap, text);
        return;
    }
    // One line: laid out once and drawn from the cache (the list repaints every visible cell whenever a
    // row is added).
    const QStaticText& line = laidOut(text, painter.font());
    const qreal width = line.size().width();
    qreal x = rect.left();
    // QRect::right() is one less than left plus width, hence the +1. With width 100 from x 0, a
    // 40-wide text starts at 60 when right-aligned and at 30 when centred.
    if (align & Qt::AlignRight) x = rect.right() + 1 - width;
    if (align & Qt::AlignHCenter) x = rect.left() + (rect.width() - width) / 2;
    painter.drawStaticText(QPointF(x, rect.top()), line);
}

const QStaticText& ListCellDelegate::laidOut(const QString& text, const QFont& font) const {
    constexpr qsizetype kMaxKept = 4096;
    // The cache is emptied whenever the font changes or it holds 4096 texts, which bounds its
    // size. The returned reference must be used before the next call, because that call may clear
    // or grow the hash.
    if (font != m_laidOutFont || m_laidOut.size() >= kMaxKept) {
        m_laidOut.clear();
        m_laidOutFont = font;
    }
    auto found = m_laidOut.find(text);
    if (found == m_laidOut.end()) {
        QStaticText line(text);
        line.setTextFormat(Qt::PlainText);
        line.setPerformanceHint(QStaticText::AggressiveCaching);
        line.prepare(QTransform(), font);
        found = m_laidOut.insert(text, line);
    }
    return *found;
}

void ListCellDelegate::paintCheckBox(QPainter& painter, const QRect& rect, const QString& text,
                                     bool checked) const {
    // The text pen is kept because the tick strokes switch the pen to black, and the text must
    // still be drawn in the cell's colour.
    const QPen textPen = painter.pen();
    const QRect box = checkBoxRect(rect, !text.isEmpty());
    const QPalette& palette = m_list.palette();
    painter.fillRect(box, palette.color(QPalette::Highlight));
    // Draws a sunken panel with a 2-pixel shade over the palette's highlight colour.
    qDrawShadePanel(&painter, box, palette, true, 2);
    if (checked) {
        painter.setPen(Qt::black);
        for (const QPoint& top : tickStrokeTops()) {
            const QPoint at = box.topLeft() + top;
            // Each stroke is three pixels tall, starting at its top point.
            painter.drawLine(at, at + QPoint(0, 2));
        }
    }
    if (!text.isEmpty()) {
        const QRect textRect(box.right() + 1 + kTextGapAfterBox, rect.top(),
                             std::max(0, rect.right() - box.right() - kTextGapAfterBox), rect.height());
        painter.setPen(textPen);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
}

QSize ListCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem withFont(option);
    // Measuring in the list's cell font rather than the option's keeps row sizes in line with what
    // paint draws.
    withFont.font = m_list.cellFont();
    return QStyledItemDelegate::sizeHint(withFont, index);
}

}  // namespace WexoWidgets
