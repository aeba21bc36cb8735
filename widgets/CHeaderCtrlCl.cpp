/*
 * Paints the list header itself: each valid section, and any strip right of the last section, gets
 * a gradient built one pixel row at a time from headerRowColour, and the section title is drawn
 * over it in the header font and text colour with its column's alignment. The setters store their
 * value and ask for a repaint, or for new geometry when the height or font changes, since sizeHint
 * scales the platform height by the factor. Column alignments are kept as a string of
 * one-character codes that the list inserts and removes along with its columns.
 */
#include "widgets/CHeaderCtrlCl.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

#include "widgets/DialogLook.h"

namespace WexoWidgets {

namespace {

constexpr int kTextInset = 3;

}  // namespace

CHeaderCtrlCl::CHeaderCtrlCl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setFont(songtiFont(15, false));
    setHighlightSections(false);
    setSectionsClickable(false);
    setDefaultAlignment(Qt::AlignCenter);
}

void CHeaderCtrlCl::SetHeaderColour(int r, int g, int b, int gradientStep) {
    m_startColour = qRgb(r, g, b);
    m_gradientStep = gradientStep;
    viewport()->update();
}

void CHeaderCtrlCl::SetHeaderHeight(double factor) {
    m_heightFactor = factor;
    updateGeometry();
    // geometriesChanged makes the owning view lay out the header and its viewport again, so a new
    // height shows at once rather than on the next resize.
    emit geometriesChanged();
}

void CHeaderCtrlCl::SetHeaderFont(int height, int width) {
    setFont(songtiFont(height, false, width));
    updateGeometry();
    emit geometriesChanged();
}

void CHeaderCtrlCl::SetHeaderTextColour(const QColor& colour) {
    m_textColour = colour;
    viewport()->update();
}

void CHeaderCtrlCl::insertAlignment(int column, ColumnAlign align) {
    // Out-of-range columns are clamped, e.g. with three codes a column of 7 inserts at 3, the same
    // clamping InsertColumn applies to the columns.
    const int at = std::clamp(column, 0, static_cast<int>(m_alignmentCodes.size()));
    m_alignmentCodes.insert(at, QChar(alignmentCode(align)));
}

void CHeaderCtrlCl::removeAlignment(int column) {
    if (column >= 0 && column < m_alignmentCodes.size()) m_alignmentCodes.remove(column, 1);
}

ColumnAlign CHeaderCtrlCl::alignment(int column) const {
    // A column without a code is centred, as the constructor's default alignment is.
    if (column < 0 || column >= m_alignmentCodes.size()) return ColumnAlign::Centre;
    return alignmentOfCode(m_alignmentCodes.at(column).toLatin1());
}

int CHeaderCtrlCl::platformHeight() const {
    return QHeaderView::sizeHint().height();
}

QSize CHeaderCtrlCl::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(scaledHeaderHeight(size.height(), m_heightFactor));
    return size;
}

void CHeaderCtrlCl::paintGradient(QPainter& painter, const QRect& rect) const {
    // y counts from the section's own top, so every section starts at the start colour and darkens
    // by the same steps.
    for (int y = 0; y < rect.height(); ++y) {
        painter.fillRect(QRect(rect.left(), rect.top() + y, rect.width(), 1),
                         QColor::fromRgb(headerRowColour(m_startColour, m_gradientStep, y)));
    }
}

void CHeaderCtrlCl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    painter->save();
    paintGradient(*painter, rect);

    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    const QFontMetrics metrics(font());
    // The text rectangle is one line high and centred vertically, e.g. a 30-pixel section with an
    // 18-pixel font height puts its top 6 pixels down.
    QRect textRect(rect.left(), rect.top() + (rect.height() - metrics.height()) / 2, rect.width(),
                   metrics.height());
    Qt::Alignment horizontal = Qt::AlignHCenter;
    switch (alignment(logicalIndex)) {
        case ColumnAlign::Left:
            horizontal = Qt::AlignLeft;
            textRect.adjust(kTextInset, 0, 0, 0);
            break;
        case ColumnAlign::Right:
            horizontal = Qt::AlignRight;
            textRect.adjust(0, 0, -kTextInset, 0);
            break;
        case ColumnAlign::Centre:
            break;
    }
    painter->setFont(font());
    painter->setPen(m_textColour);
    // Clipping to the section stops a long title from drawing into the next section.
    painter->setClipRect(rect);
    painter->drawText(textRect, horizontal | Qt::AlignTop | Qt::TextSingleLine, text);
    painter->restore();
}

void CHeaderCtrlCl::paintEvent(QPaintEvent* event) {
    QHeaderView::paintEvent(event);
    // end is where the last section ends in viewport coordinates; when it falls short of the
    // viewport's width the remainder gets the same gradient, so no unpainted strip is left, and
    // std::max keeps the fill from starting left of the viewport.
    const int end = length() - offset();
    if (end >= viewport()->width()) return;
    const int left = std::max(0, end);
    QPainter painter(viewport());
    paintGradient(painter, QRect(left, 0, viewport()->width() - left, viewport()->height()));
}

}  // namespace WexoWidgets
