/*
 * Turns a CListCtrlCl into a grid of tiles. SetUpTileGrid stores the column heading as a dynamic
 * property, which SetTileColumns reads back each time it rebuilds the columns. FitTileColumns
 * gives the category and item grids the same column count, taken from the category grid's width.
 * FillTiles places tiles row by row using the grid's current column count, so columns must be set
 * before filling. TileIndex turns a row and column back into a tile index.
 */
#include "widgets/TileGrid.h"

#include <algorithm>
#include <vector>

#include "widgets/ListLook.h"

namespace WexoWidgets {
namespace {

constexpr char kHeadingProperty[] = "tileHeading";

}  // namespace

void SetUpTileGrid(CListCtrlCl& grid, const TileGridLook& look) {
    grid.setProperty(kHeadingProperty, look.heading);
    grid.SetFontSize(look.fontHeight, 0);
    grid.SetHeaderFont(look.headerFontHeight, 0);
    grid.SetHeaderColour(190, 215, 245, 2);
    grid.SetRowHeight(look.rowHeight);
    grid.setShowGrid(true);
    grid.setSelectionMode(QAbstractItemView::SingleSelection);
    // Only the touched tile stands out.
    grid.SetHighlightSelection(false);
    grid.SetSelectionColours(look.selectionText, look.selectionBackground, look.currentText,
                             look.currentBackground);
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int TileColumnsFor(int clientWidth, int tileWidth) {
    // Example: width 500 and tile 120 give 4; width 100 gives 0, raised to 1; a tile width of 0 or
    // less is treated as 1.
    return std::max(1, clientWidth / std::max(1, tileWidth));
}

void SetTileColumns(CListCtrlCl& grid, int columns) {
    columns = std::max(1, columns);
    const QString heading = grid.property(kHeadingProperty).toString();
    // Drops the old columns before the new ones are inserted, so the count is exactly `columns`.
    grid.setColumnCount(0);
    for (int column = 0; column < columns; ++column)
        grid.InsertColumn(column, heading, ColumnAlign::Centre, grid.viewport()->width() / columns);
    const std::vector<double> shares(size_t(columns), 100.0 / columns);
    // At most one ColumnShares hangs directly under a grid: an existing one is reused with the new
    // shares, otherwise one is created. Example: 3 columns give three shares of 33.33 %.
    if (auto* kept = grid.findChild<ColumnShares*>(QString(), Qt::FindDirectChildrenOnly))
        kept->setPercents(shares);
    else
        new ColumnShares(grid, shares);
}

int FitTileColumns(CListCtrlCl& categoryGrid, CListCtrlCl& itemGrid, int tileWidth) {
    const int columns = TileColumnsFor(categoryGrid.viewport()->width(), tileWidth);
    SetTileColumns(categoryGrid, columns);
    SetTileColumns(itemGrid, columns);
    return columns;
}

void FillTiles(CListCtrlCl& grid, const QStringList& tiles, QRgb colour) {
    const int columns = std::max(1, grid.columnCount());
    grid.clearRows();
    grid.ClearCellBkColours();
    grid.SetCurrentCell(-1, -1);
    // Rounds up: 7 tiles in 3 columns make 3 rows, and the last row holds only one tile.
    const int rows = (int(tiles.size()) + columns - 1) / columns;
    for (int row = 0; row < rows; ++row) grid.appendRow({});
    for (int index = 0; index < tiles.size(); ++index) {
        // Tile 5 in 3 columns lands in row 1, column 2.
        grid.setItemText(index / columns, index % columns, tiles.at(index));
        grid.SetCellBkColour(index % columns, index / columns, QColor::fromRgb(colour));
    }
}

int TileIndex(const CListCtrlCl& grid, int row, int column) {
    // The inverse of FillTiles: row 2, column 1 in 3 columns gives 7. Callers must compare this
    // with the tile count, because cells of the last row can be empty.
    return row * std::max(1, grid.columnCount()) + column;
}

void HighlightTile(CListCtrlCl& grid, int row, int column, bool holdsTile) {
    if (holdsTile) {
        grid.SetCurrentCell(row, column);
    } else {
        grid.SetCurrentCell(-1, -1);
        grid.clearSelection();
    }
    grid.viewport()->update();
}

}  // namespace WexoWidgets
