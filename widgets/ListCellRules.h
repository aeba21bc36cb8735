// The configuration of the coloured list's cells, kept apart from painting: colour lists searched from
// the head where the first match wins, cell kinds, check states, row heights and pictures, and the rules
// that turn them into the colours and geometry of one cell.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRgb>
#include <QSize>

#include <optional>
#include <vector>

namespace WexoWidgets {

enum class CellKind { Text, CheckBox, Picture };

// Column type 1 is a check box, any other nonzero type a picture, 0 text.
inline constexpr int kCheckBoxColumnType = 1;

class ListCellRules {
public:
    // Appending lists: an entry for a key that is already listed is never found.
    void addColumnBackground(int column, QRgb colour);
    void addCellBackground(int row, int column, QRgb colour);
    void clearCellBackgrounds();
    void addColumnText(int column, QRgb colour);
    void addCellText(int row, int column, QRgb colour);
    void addColumnType(int column, int type);

    // Lists updated in place.
    void setCheck(int row, int column, int checked);
    void clearChecks();  // every state becomes 0
    void setRowHeight(int row, int height);
    void setPicture(int row, int column, const QImage& picture);
    void clearPictures();

    [[nodiscard]] std::optional<QRgb> columnBackground(int column) const;
    [[nodiscard]] std::optional<QRgb> cellBackground(int row, int column) const;
    [[nodiscard]] std::optional<QRgb> columnText(int column) const;
    [[nodiscard]] std::optional<QRgb> cellText(int row, int column) const;
    [[nodiscard]] int columnType(int column) const;  // 0 when none
    [[nodiscard]] CellKind cellKind(int column) const;
    [[nodiscard]] int check(int row, int column) const;  // 0 when none
    [[nodiscard]] std::optional<int> rowHeight(int row) const;
    [[nodiscard]] const QImage* picture(int row, int column) const;  // null when none

private:
    template <class T>
    struct CellEntry {
        int row;
        int column;
        T value;
    };
    template <class T>
    struct ColumnEntry {
        int column;
        T value;
    };

    std::vector<ColumnEntry<QRgb>> m_columnBackgrounds;
    std::vector<CellEntry<QRgb>> m_cellBackgrounds;
    std::vector<ColumnEntry<QRgb>> m_columnTexts;
    std::vector<CellEntry<QRgb>> m_cellTexts;
    std::vector<ColumnEntry<int>> m_columnTypes;
    std::vector<CellEntry<int>> m_checks;
    std::vector<ColumnEntry<int>> m_rowHeights;  // keyed by row
    std::vector<CellEntry<QImage>> m_pictures;
};

// The list-wide colours a cell's colours are chosen from.
struct ListColours {
    QRgb background = qRgb(255, 255, 255);  // the control's own background
    QRgb text = qRgb(0, 0, 0);              // default text colour
    QRgb selectionBackground = qRgb(0, 120, 215);
    QRgb selectionText = qRgb(255, 255, 255);
    QRgb currentBackground = qRgb(0, 120, 215);
    QRgb currentText = qRgb(255, 255, 255);
    bool highlightSelection = true;
    int currentRow = -1;
    int currentColumn = -1;
};

struct CellColours {
    QRgb background;
    QRgb text;
    bool operator==(const CellColours&) const = default;
};

// Background: a selected row's current cell takes the current-cell background; a selected row with
// highlighting on the selection background; otherwise the cell colour, else the column colour, else the
// control's background. Text: a selected row with highlighting on takes the selection text colour;
// otherwise the cell colour, else the column colour, else the default; the current cell always takes the
// current-cell text colour.
[[nodiscard]] CellColours resolveCellColours(const ListCellRules& rules, const ListColours& colours, int row,
                                             int column, bool rowSelected);

// The height of a row: its own height, else the default row height when above 0, else the platform's.
[[nodiscard]] int resolveRowHeight(const ListCellRules& rules, int row, int defaultHeight,
                                   int platformHeight);

// Alignment codes of the header: '0' left, '1' centre, '2' right.
enum class ColumnAlign { Left, Centre, Right };
[[nodiscard]] char alignmentCode(ColumnAlign align);
[[nodiscard]] ColumnAlign alignmentOfCode(char code);  // anything but '0' and '2' is centre

// The top of a text block of `lines` lines vertically centred in a cell of `cellHeight` (not above the
// cell's top): lines × character height + (lines − 1) × leading.
[[nodiscard]] int centredTextOffset(int cellHeight, int lines, int charHeight, int leading);

// The 15 × 15 check box of a check cell (after the text offset): 9 pixels from the cell's left at its
// top, or centred horizontally when the cell has no text.
inline constexpr int kCheckBoxSize = 15;
[[nodiscard]] QRect checkBoxRect(const QRect& cell, bool hasText);
// The top pixel of each 3-pixel vertical stroke of the tick, relative to the box's corner.
[[nodiscard]] std::vector<QPoint> tickStrokeTops();

// A picture scaled into a cell keeping its aspect ratio: the full width when the height fits, else the
// full height.
[[nodiscard]] QSize fittedPictureSize(QSize picture, QSize cell);

// The colour of header pixel row `rowIndex`: each component of the start colour less rowIndex × step,
// floored at 0.
[[nodiscard]] QRgb headerRowColour(QRgb start, int step, int rowIndex);
// The header height for a height factor: the platform height times the factor, truncated.
[[nodiscard]] int scaledHeaderHeight(int platformHeight, double factor);

}  // namespace WexoWidgets
