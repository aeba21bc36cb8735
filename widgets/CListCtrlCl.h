// The report-style list used for every grid: whole-row selection, every cell drawn by the list itself so
// that colours can be set per column and per cell, with check-box and picture cells, per-row heights, a
// current cell with colours of its own and the gradient header. Dialogs configure it once, then add
// rows, set texts and, where needed, cell colours and check states.
//
// The per-row settings (cell colours, check states, row heights, pictures) are kept by row index: they
// stay with the index when rows are inserted or removed, so callers clear them when they refill the list.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTableWidget>

#include "widgets/CHeaderCtrlCl.h"
#include "widgets/ListCellRules.h"

namespace WexoWidgets {

class CListCtrlCl : public QTableWidget {
    Q_OBJECT
public:
    explicit CListCtrlCl(QWidget* parent = nullptr);

    // Header.
    void SetHeaderColour(int r, int g, int b, int gradientStep);
    void SetHeaderHeight(double factor);
    void SetHeaderFont(int height, int width);
    void SetHeaderTextColour(const QColor& colour);

    // Rows and cells.
    void SetRowHeight(int height);  // 0 = the platform's height; every row is measured again
    void SetFontSize(int height, int width);
    void SetTextColour(const QColor& colour);
    void SetSelectionColours(const QColor& selectionText, const QColor& selectionBackground,
                             const QColor& currentText, const QColor& currentBackground);
    void SetHighlightSelection(bool highlight);
    void SetCurrentCell(int row, int column);

    // Inserts a column with its title, alignment and width in pixels.
    void InsertColumn(int index, const QString& title, ColumnAlign align, int width);

    void SetColumnBkColour(int column, const QColor& colour);
    void SetCellBkColour(int column, int row, const QColor& colour);
    void ClearCellBkColours();
    void SetColumnTextColour(int column, const QColor& colour);
    void SetCellTextColour(int column, int row, const QColor& colour);
    void SetColumnType(int column, int type);  // 1 = check box, other nonzero = picture
    void SetCheck(int row, int column, int checked);
    [[nodiscard]] int GetCheck(int row, int column) const;
    void ClearChecks();
    void SetRowHeightOf(int row, int height);
    void SetCellPicture(int row, int column, const QImage& picture);
    void ClearCellPictures();

    // Whether a click in a check cell toggles its state (on unless switched off). A window with rules of
    // its own for ticking switches it off and acts on checkCellClicked.
    void setToggleChecksOnClick(bool toggle) { m_toggleChecksOnClick = toggle; }

    // Row helpers. insertRow/removeRow/rowCount/setRowCount come from QTableWidget.
    int appendRow(const QStringList& texts);  // returns the new row
    void setItemText(int row, int column, const QString& text);
    [[nodiscard]] QString itemText(int row, int column) const;  // empty when the cell has none
    [[nodiscard]] int selectedRow() const;                      // the first selected row, or -1
    void clearRows();                                           // rows only; the settings stay

    [[nodiscard]] CHeaderCtrlCl& header() const { return *m_header; }
    [[nodiscard]] const ListCellRules& cellRules() const { return m_rules; }
    [[nodiscard]] const ListColours& colours() const { return m_colours; }
    [[nodiscard]] QFont cellFont() const { return m_cellFont; }
    [[nodiscard]] int defaultRowHeight() const { return m_rowHeight; }
    [[nodiscard]] int platformRowHeight() const;

signals:
    // A click in a cell of a check-box column, after the toggle (when toggling is on).
    void checkCellClicked(int row, int column);

private:
    void usePlainScrollBars();
    void onCellClicked(int row, int column);
    void applyRowHeights(int first, int last);
    void refreshCells();

    CHeaderCtrlCl* m_header;
    ListCellRules m_rules;
    ListColours m_colours;
    QFont m_cellFont;
    int m_rowHeight = 0;
    bool m_toggleChecksOnClick = true;
};

}  // namespace WexoWidgets
