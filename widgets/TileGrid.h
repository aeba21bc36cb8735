// The tile grids of the touch cashiers: a list whose cells are tiles (categories, products, service
// items) laid out row by row, as many per row as the window chose when it opened, each column an equal
// share of the grid's width. A touched tile becomes the current cell; touching an empty cell clears it.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "widgets/CListCtrlCl.h"

namespace WexoWidgets {

struct TileGridLook {
    QString heading;  // the title of every column
    int rowHeight = 65;
    int fontHeight = 20;
    int headerFontHeight = 22;
    QColor selectionText = Qt::white;
    QColor selectionBackground = QColor(0, 192, 192);
    QColor currentText = Qt::white;
    QColor currentBackground = QColor(0, 192, 192);
};

// Fonts, row height, gridlines, the colours of the touched tile, no highlighted selection, no horizontal
// scroll bar (the vertical one only when the rows do not fit).
void SetUpTileGrid(CListCtrlCl& grid, const TileGridLook& look);
// Tiles per row for a grid of this client width: width ÷ tileWidth, at least 1.
[[nodiscard]] int TileColumnsFor(int clientWidth, int tileWidth);
// `columns` columns titled with the look's heading, each an equal share of the width from now on.
void SetTileColumns(CListCtrlCl& grid, int columns);
// Gives the category grid and the item grid of a touch cashier as many columns as tiles `tileWidth` wide
// fit the category grid's width, and returns that number.
int FitTileColumns(CListCtrlCl& categoryGrid, CListCtrlCl& itemGrid, int tileWidth);
// Empties the grid and puts the tiles in row by row, each cell in `colour`; no current cell.
void FillTiles(CListCtrlCl& grid, const QStringList& tiles, QRgb colour);
// The index of the tile in that cell (it may lie past the last tile).
[[nodiscard]] int TileIndex(const CListCtrlCl& grid, int row, int column);
// The touched cell becomes the current one when it holds a tile; otherwise no cell is current.
void HighlightTile(CListCtrlCl& grid, int row, int column, bool holdsTile);

}  // namespace WexoWidgets
