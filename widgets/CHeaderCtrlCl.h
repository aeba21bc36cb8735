// The coloured list's header: each item painted with a vertical colour gradient, its own font and text
// colour, and a height factor over the platform's height.
#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QRgb>
#include <QString>

#include "widgets/ListCellRules.h"

namespace WexoWidgets {

class CHeaderCtrlCl : public QHeaderView {
    Q_OBJECT
public:
    explicit CHeaderCtrlCl(QWidget* parent = nullptr);

    // Start colour of each item's top pixel row, and the amount taken from each component per row below.
    void SetHeaderColour(int r, int g, int b, int gradientStep);
    void SetHeaderHeight(double factor);
    void SetHeaderFont(int height, int width);
    void SetHeaderTextColour(const QColor& colour);

    // One alignment code per column ('0' left, '1' centre, '2' right), kept by the list's column insertion.
    void insertAlignment(int column, ColumnAlign align);
    void removeAlignment(int column);
    [[nodiscard]] ColumnAlign alignment(int column) const;

    [[nodiscard]] QRgb startColour() const { return m_startColour; }
    [[nodiscard]] int gradientStep() const { return m_gradientStep; }
    [[nodiscard]] double heightFactor() const { return m_heightFactor; }
    [[nodiscard]] QColor textColour() const { return m_textColour; }

    // The platform's height for the header font, before the factor.
    [[nodiscard]] int platformHeight() const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintGradient(QPainter& painter, const QRect& rect) const;

    QRgb m_startColour = qRgb(171, 199, 235);
    int m_gradientStep = 8;
    double m_heightFactor = 1.0;
    QColor m_textColour = Qt::black;
    QString m_alignmentCodes;
};

}  // namespace WexoWidgets
