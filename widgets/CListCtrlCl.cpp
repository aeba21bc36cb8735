/*
 * A table widget with the gradient header, where cell and column colours, check marks, pictures,
 * column kinds and per-row heights are kept in m_rules and m_colours rather than on the items.
 * Each setter that changes them repaints the viewport; height changes go through applyRowHeights,
 * which the model's row signals also run, because per-row heights are keyed by row index.
 * InsertColumn keeps the header's alignment codes in step with the columns and the columnsRemoved
 * handler drops them again. A click on a check-box column may toggle the check and then emits
 * checkCellClicked.
 */
#include "widgets/CListCtrlCl.h"

#include <QScrollBar>

#include <QEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>

#include <algorithm>

#include "widgets/DialogLook.h"
#include "widgets/ListCellDelegate.h"

namespace WexoWidgets {

// Flat scroll bars: a list that grows by a row at a time redraws its scroll bar each time, and the
// shaded ones of the widget style cost more than the rows.
void CListCtrlCl::usePlainScrollBars() {
    // Built once and shared by every list; the zero-sized add-line and sub-line rules remove the
    // arrow buttons.
    static const QString kPlain = QStringLiteral(
        "QScrollBar { background: rgb(230,230,230); margin: 0; }"
        "QScrollBar:vertical { width: 18px; } QScrollBar:horizontal { height: 18px; }"
        "QScrollBar::handle { background: rgb(165,165,165); min-height: 24px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    verticalScrollBar()->setStyleSheet(kPlain);
    horizontalScrollBar()->setStyleSheet(kPlain);
}

CListCtrlCl::CListCtrlCl(QWidget* parent)
    : QTableWidget(parent), m_header(new CHeaderCtrlCl(this)), m_cellFont(songtiFont(12, false)) {
    setHorizontalHeader(m_header);
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(true);
    setFont(m_cellFont);
    setItemDelegate(new ListCellDelegate(*this));
    usePlainScrollBars();

    // The colours start from the palette, so an unconfigured list follows the platform, and the
    // current cell's colours start equal to the selection colours.
    m_colours.background = palette().color(QPalette::Base).rgb();
    m_colours.selectionBackground = palette().color(QPalette::Highlight).rgb();
    m_colours.selectionText = palette().color(QPalette::HighlightedText).rgb();
    m_colours.currentBackground = m_colours.selectionBackground;
    m_colours.currentText = m_colours.selectionText;

    connect(this, &QTableWidget::cellClicked, this, &CListCtrlCl::onCellClicked);
    // Inserting or removing rows shifts every row below first, and per-row heights are kept by row
    // index, so all rows from first to the end are set again.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int) { applyRowHeights(first, rowCount() - 1); });
    connect(model(), &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int) { applyRowHeights(first, rowCount() - 1); });
    connect(model(), &QAbstractItemModel::columnsRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                // Codes are removed from the last column back, e.g. removing columns 1 to 2 from
                // "012" gives "0"; going forward would remove 1, leave "02" and find column 2 out
                // of range.
                for (int column = last; column >= first; --column) m_header->removeAlignment(column);
            });
    // The table may have no rows yet; the call still sets the default row height from the cell
    // font.
    applyRowHeights(0, rowCount() - 1);
}

void CListCtrlCl::SetHeaderColour(int r, int g, int b, int gradientStep) {
    m_header->SetHeaderColour(r, g, b, gradientStep);
}
void CListCtrlCl::SetHeaderHeight(double factor) {
    m_header->SetHeaderHeight(factor);
}
void CListCtrlCl::SetHeaderFont(int height, int width) {
    m_header->SetHeaderFont(height, width);
}
void CListCtrlCl::SetHeaderTextColour(const QColor& colour) {
    m_header->SetHeaderTextColour(colour);
}

// A height of 0 or less means the platform height taken from the cell font, as applyRowHeights
// chooses.
void CListCtrlCl::SetRowHeight(int height) {
    m_rowHeight = height;
    applyRowHeights(0, rowCount() - 1);
}

// The platform row height depends on the cell font, so every row's height is worked out again.
void CListCtrlCl::SetFontSize(int height, int width) {
    m_cellFont = songtiFont(height, false, width);
    setFont(m_cellFont);
    applyRowHeights(0, rowCount() - 1);
}

void CListCtrlCl::SetTextColour(const QColor& colour) {
    m_colours.text = colour.rgb();
    refreshCells();
}

void CListCtrlCl::SetSelectionColours(const QColor& selectionText, const QColor& selectionBackground,
                                      const QColor& currentText, const QColor& currentBackground) {
    m_colours.selectionText = selectionText.rgb();
    m_colours.selectionBackground = selectionBackground.rgb();
    m_colours.currentText = currentText.rgb();
    m_colours.currentBackground = currentBackground.rgb();
    refreshCells();
}

void CListCtrlCl::SetHighlightSelection(bool highlight) {
    m_colours.highlightSelection = highlight;
    refreshCells();
}

void CListCtrlCl::SetCurrentCell(int row, int column) {
    m_colours.currentRow = row;
    m_colours.currentColumn = column;
    refreshCells();
}

void CListCtrlCl::InsertColumn(int index, const QString& title, ColumnAlign align, int width) {
    // An index past the end appends, e.g. 9 on a three-column list inserts at 3, and the header
    // gets its alignment code at the same place.
    const int at = std::clamp(index, 0, columnCount());
    insertColumn(at);
    setHorizontalHeaderItem(at, new QTableWidgetItem(title));
    setColumnWidth(at, width);
    m_header->insertAlignment(at, align);
}

void CListCtrlCl::SetColumnBkColour(int column, const QColor& colour) {
    m_rules.addColumnBackground(column, colour.rgb());
    refreshCells();
}

void CListCtrlCl::SetCellBkColour(int column, int row, const QColor& colour) {
    m_rules.addCellBackground(row, column, colour.rgb());
    refreshCells();
}

void CListCtrlCl::ClearCellBkColours() {
    m_rules.clearCellBackgrounds();
    refreshCells();
}

void CListCtrlCl::SetColumnTextColour(int column, const QColor& colour) {
    m_rules.addColumnText(column, colour.rgb());
    refreshCells();
}

void CListCtrlCl::SetCellTextColour(int column, int row, const QColor& colour) {
    m_rules.addCellText(row, column, colour.rgb());
    refreshCells();
}

void CListCtrlCl::SetColumnType(int column, int type) {
    m_rules.addColumnType(column, type);
    refreshCells();
}

void CListCtrlCl::SetCheck(int row, int column, int checked) {
    m_rules.setCheck(row, column, checked);
    refreshCells();
}

int CListCtrlCl::GetCheck(int row, int column) const {
    return m_rules.check(row, column);
}

void CListCtrlCl::ClearChecks() {
    m_rules.clearChecks();
    refreshCells();
}

void CListCtrlCl::SetRowHeightOf(int row, int height) {
    m_rules.setRowHeight(row, height);
    applyRowHeights(row, row);
}

void CListCtrlCl::SetCellPicture(int row, int column, const QImage& picture) {
    m_rules.setPicture(row, column, picture);
    refreshCells();
}

void CListCtrlCl::ClearCellPictures() {
    m_rules.clearPictures();
    refreshCells();
}

int CListCtrlCl::appendRow(const QStringList& texts) {
    const int row = rowCount();
    insertRow(row);
    // Texts beyond the column count are dropped, and columns without a text are left without an
    // item.
    for (int column = 0; column < texts.size() && column < columnCount(); ++column) {
        setItemText(row, column, texts.at(column));
    }
    return row;
}

void CListCtrlCl::setItemText(int row, int column, const QString& text) {
    // An existing item is updated in place; a new one is selectable but not editable, in line with
    // NoEditTriggers.
    if (QTableWidgetItem* existing = item(row, column)) {
        existing->setText(text);
        return;
    }
    auto* created = new QTableWidgetItem(text);
    created->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    setItem(row, column, created);
}

QString CListCtrlCl::itemText(int row, int column) const {
    const QTableWidgetItem* existing = item(row, column);
    return existing == nullptr ? QString() : existing->text();
}

int CListCtrlCl::selectedRow() const {
    // The smallest selected row is returned, or -1 when nothing is selected.
    const QModelIndexList rows = selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first) first = index.row();
    }
    return first;
}

void CListCtrlCl::clearRows() {
    setRowCount(0);
}

int CListCtrlCl::platformRowHeight() const {
    // Font height plus 6 pixels, e.g. a font 15 pixels high gives rows of 21.
    return QFontMetrics(m_cellFont).height() + 6;
}

void CListCtrlCl::onCellClicked(int row, int column) {
    // Only columns whose kind is check box react; with toggling off the check stays as it is and
    // the signal is still emitted.
    if (m_rules.cellKind(column) != CellKind::CheckBox) return;
    if (m_toggleChecksOnClick) SetCheck(row, column, GetCheck(row, column) != 0 ? 0 : 1);
    emit checkCellClicked(row, column);
}

void CListCtrlCl::applyRowHeights(int first, int last) {
    const int platform = platformRowHeight();
    const int defaultHeight = m_rowHeight > 0 ? m_rowHeight : platform;
    if (verticalHeader()->defaultSectionSize() != defaultHeight) {
        // A new default resizes every row, so every row's own height is set again.
        verticalHeader()->setDefaultSectionSize(defaultHeight);
        first = 0;
        last = rowCount() - 1;
    }
    // first is raised to 0 and the loop also stops at the last row, so the range 0 to -1 passed
    // for an empty list sets nothing.
    for (int row = std::max(0, first); row <= last && row < rowCount(); ++row) {
        setRowHeight(row, resolveRowHeight(m_rules, row, m_rowHeight, platform));
    }
}

// Rule and colour changes touch no item, so the model signals nothing; repainting the viewport is
// what draws the cells again.
void CListCtrlCl::refreshCells() {
    viewport()->update();
}

}  // namespace WexoWidgets
