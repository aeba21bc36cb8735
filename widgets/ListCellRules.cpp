/*
 * Keeps the per-column and per-cell settings of the coloured list in flat vectors searched
 * linearly, and holds the calculations shared by the list and its delegate. Entries are keyed by
 * column, or by row and column, and lookups return the first match. resolveCellColours and
 * resolveRowHeight combine the rules with the list-wide defaults into the values drawn. The
 * remaining free functions compute geometry, alignment codes and header colours.
 */
#include "widgets/ListCellRules.h"

#include <algorithm>

namespace WexoWidgets {

namespace {

// Matches on the entry's column field only. Row heights are stored in the same column-keyed shape
// with the row in that field, so they are found through this as well.
template <class List>
auto findColumn(List& list, int column) {
    return std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.column == column; });
}

template <class List>
auto findCell(List& list, int row, int column) {
    return std::find_if(list.begin(), list.end(),
                        [&](const auto& entry) { return entry.row == row && entry.column == column; });
}

template <class List>
std::optional<QRgb> columnValue(const List& list, int column) {
    const auto found = findColumn(list, column);
    return found == list.end() ? std::nullopt : std::optional<QRgb>(found->value);
}

template <class List>
std::optional<QRgb> cellValue(const List& list, int row, int column) {
    const auto found = findCell(list, row, column);
    return found == list.end() ? std::nullopt : std::optional<QRgb>(found->value);
}

}  // namespace

// Appends without replacing. Since lookups return the first entry, a later colour for a column
// already listed is never read; the other add functions behave the same way.
void ListCellRules::addColumnBackground(int column, QRgb colour) {
    m_columnBackgrounds.push_back({column, colour});
}
void ListCellRules::addCellBackground(int row, int column, QRgb colour) {
    m_cellBackgrounds.push_back({row, column, colour});
}
// Only per-cell backgrounds are removed; column backgrounds and all text colours stay.
void ListCellRules::clearCellBackgrounds() {
    m_cellBackgrounds.clear();
}
void ListCellRules::addColumnText(int column, QRgb colour) {
    m_columnTexts.push_back({column, colour});
}
void ListCellRules::addCellText(int row, int column, QRgb colour) {
    m_cellTexts.push_back({row, column, colour});
}
void ListCellRules::addColumnType(int column, int type) {
    m_columnTypes.push_back({column, type});
}

// Updates an existing entry in place, so each cell holds at most one check entry.
void ListCellRules::setCheck(int row, int column, int checked) {
    const auto found = findCell(m_checks, row, column);
    if (found != m_checks.end()) {
        found->value = checked;
    } else {
        m_checks.push_back({row, column, checked});
    }
}

void ListCellRules::clearChecks() {
    // The entries stay, reset to unchecked; check() gives 0 whether an entry exists or not.
    for (auto& entry : m_checks) entry.value = 0;
}

void ListCellRules::setRowHeight(int row, int height) {
    const auto found = findColumn(m_rowHeights, row);
    if (found != m_rowHeights.end()) {
        found->value = height;
    } else {
        m_rowHeights.push_back({row, height});
    }
}

void ListCellRules::setPicture(int row, int column, const QImage& picture) {
    const auto found = findCell(m_pictures, row, column);
    if (found != m_pictures.end()) {
        found->value = picture;
    } else {
        m_pictures.push_back({row, column, picture});
    }
}

void ListCellRules::clearPictures() {
    m_pictures.clear();
}

std::optional<QRgb> ListCellRules::columnBackground(int column) const {
    return columnValue(m_columnBackgrounds, column);
}
std::optional<QRgb> ListCellRules::cellBackground(int row, int column) const {
    return cellValue(m_cellBackgrounds, row, column);
}
std::optional<QRgb> ListCellRules::columnText(int column) const {
    return columnValue(m_columnTexts, column);
}
std::optional<QRgb> ListCellRules::cellText(int row, int column) const {
    return cellValue(m_cellTexts, row, column);
}

int ListCellRules::columnType(int column) const {
    const auto found = findColumn(m_columnTypes, column);
    return found == m_columnTypes.end() ? 0 : found->value;
}

CellKind ListCellRules::cellKind(int column) const {
    const int type = columnType(column);
    if (type == 0) return CellKind::Text;
    // Type 0 is text, kCheckBoxColumnType is a check box, and every other value is a picture.
    return type == kCheckBoxColumnType ? CellKind::CheckBox : CellKind::Picture;
}

// A cell never set reads as unchecked.
int ListCellRules::check(int row, int column) const {
    const auto found = findCell(m_checks, row, column);
    return found == m_checks.end() ? 0 : found->value;
}

std::optional<int> ListCellRules::rowHeight(int row) const {
    const auto found = findColumn(m_rowHeights, row);
    return found == m_rowHeights.end() ? std::nullopt : std::optional<int>(found->value);
}

const QImage* ListCellRules::picture(int row, int column) const {
    const auto found = findCell(m_pictures, row, column);
    // Points into m_pictures, so the pointer is valid only until the picture list next changes.
    return found == m_pictures.end() ? nullptr : &found->value;
}

CellColours resolveCellColours(const ListCellRules& rules, const ListColours& colours, int row, int column,
                               bool rowSelected) {
    const bool isCurrent = row == colours.currentRow && column == colours.currentColumn;
    const bool highlighted = rowSelected && colours.highlightSelection;
    CellColours result{};
    // Precedence runs as follows. The current cell on a selected row takes the current colours. A
    // selected row with highlighting on takes the selection colours. Otherwise the cell colour
    // applies, then the column colour, then the list default.
    if (rowSelected && isCurrent) {
        result.background = colours.currentBackground;
    } else if (highlighted) {
        result.background = colours.selectionBackground;
    } else {
        result.background = rules.cellBackground(row, column)
                                .value_or(rules.columnBackground(column).value_or(colours.background));
    }
    // Text follows other rules than the background: the current cell gets the current text colour
    // even when its row is not selected, while its background then follows the normal rules.
    if (isCurrent) {
        result.text = colours.currentText;
    } else if (highlighted) {
        result.text = colours.selectionText;
    } else {
        result.text = rules.cellText(row, column).value_or(rules.columnText(column).value_or(colours.text));
    }
    return result;
}

int resolveRowHeight(const ListCellRules& rules, int row, int defaultHeight, int platformHeight) {
    if (const std::optional<int> own = rules.rowHeight(row)) return *own;
    // A row's own height wins. Otherwise the list default applies when it is above 0, else the
    // platform's height.
    return defaultHeight > 0 ? defaultHeight : platformHeight;
}

// Left maps to '0', centre to '1' and right to '2'. alignmentOfCode reads any other code as
// centre, so a code round-trips to the same alignment.
char alignmentCode(ColumnAlign align) {
    switch (align) {
        case ColumnAlign::Left:
            return '0';
        case ColumnAlign::Right:
            return '2';
        case ColumnAlign::Centre:
            return '1';
    }
    return '1';
}

ColumnAlign alignmentOfCode(char code) {
    if (code == '0') return ColumnAlign::Left;
    if (code == '2') return ColumnAlign::Right;
    return ColumnAlign::Centre;
}

int centredTextOffset(int cellHeight, int lines, int charHeight, int leading) {
    // For example, a 24-pixel cell with two 9-pixel lines and leading 1 gives a text height of 19
    // and an offset of (24-19)/2 = 2. Text taller than the cell gives 0.
    const int textHeight = lines * charHeight + (lines - 1) * leading;
    return std::max(0, (cellHeight - textHeight) / 2);
}

QRect checkBoxRect(const QRect& cell, bool hasText) {
    // With text, the box sits 9 pixels from the left edge; without text, it is centred
    // horizontally. Its top is always the rect's top.
    const int left = hasText ? cell.left() + 9 : cell.left() + (cell.width() - kCheckBoxSize) / 2;
    return QRect(left, cell.top(), kCheckBoxSize, kCheckBoxSize);
}

std::vector<QPoint> tickStrokeTops() {
    // Four strokes each one left and one down from the one before, then three each one left and one up.
    std::vector<QPoint> tops{QPoint(9, 3)};
    // The tops come out as (9,3), (8,4), (7,5), (6,6), (5,5), (4,4) and (3,3), relative to the
    // box.
    for (int i = 0; i < 3; ++i) tops.push_back(tops.back() + QPoint(-1, 1));
    for (int i = 0; i < 3; ++i) tops.push_back(tops.back() + QPoint(-1, -1));
    return tops;
}

QSize fittedPictureSize(QSize picture, QSize cell) {
    // A picture with no width or height fits as 0 by 0.
    if (picture.width() <= 0 || picture.height() <= 0) return QSize(0, 0);
    const int heightForWidth =
        static_cast<int>(static_cast<long long>(cell.width()) * picture.height() / picture.width());
    if (heightForWidth <= cell.height()) return QSize(cell.width(), heightForWidth);
    const int widthForHeight =
        static_cast<int>(static_cast<long long>(cell.height()) * picture.width() / picture.height());
    return QSize(widthForHeight, cell.height());
}

QRgb headerRowColour(QRgb start, int step, int rowIndex) {
    // Each row lowers every component by step times the row index, clamped to 0..255. Start
    // (200,150,100) with step 20 at row 3 gives (140,90,40); a negative step raises the components
    // instead.
    const auto component = [&](int value) { return std::clamp(value - step * rowIndex, 0, 255); };
    return qRgb(component(qRed(start)), component(qGreen(start)), component(qBlue(start)));
}

int scaledHeaderHeight(int platformHeight, double factor) {
    // The conversion truncates toward zero: 25 * 1.5 = 37.5 gives 37.
    return static_cast<int>(platformHeight * factor);
}

}  // namespace WexoWidgets
