// What the lists of the cashier's windows share: the alternate tint of their first rows, and column widths
// kept as shares of the list's client width.
#pragma once

#include <QObject>

#include <vector>

#include "widgets/CListCtrlCl.h"

namespace WexoWidgets {

inline constexpr QRgb kEvenRowTint = qRgb(255, 235, 139);
inline constexpr QRgb kOddRowTint = qRgb(240, 255, 240);
inline constexpr int kTintedRows = 100;

// Gives the cells of the first `rows` rows, in every column the list has now, the alternate tint: even
// rows RGB(255,235,139), odd rows RGB(240,255,240). Call it once the columns are inserted.
void TintAlternateRows(CListCtrlCl& list, int rows = kTintedRows);

// Keeps each column's width at its share of the list's client width, in percent of it, whenever the list
// is resized. Lives as long as the list (its parent). Its filter sees the viewport's events also while the
// list is being destroyed, so it touches the list only on a resize.
class ColumnShares final : public QObject {
    Q_OBJECT
public:
    ColumnShares(CListCtrlCl& list, std::vector<double> percents);
    // New shares, applied at once.
    void setPercents(std::vector<double> percents);
    [[nodiscard]] const std::vector<double>& percents() const { return m_percents; }
    // Column i becomes percents[i] % of the client width, rounded down.
    void apply();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CListCtrlCl& m_list;
    QWidget* const m_viewport;  // the viewport the filter watches; the filter only compares it
    std::vector<double> m_percents;
};

}  // namespace WexoWidgets
