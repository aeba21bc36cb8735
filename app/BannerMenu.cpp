/*
 * Draws a QMenu whose items sit to the right of a filled strip that carries a caption reading
 * upward. The constructor sets the font, a style sheet whose left padding is kBannerWidth so the
 * items start past the strip, and a fixed width. paintEvent lets QMenu draw the items first and
 * then paints the strip and caption over that left margin.
 */
#include "app/BannerMenu.h"

#include <QFontMetrics>
#include <QPainter>

#include "widgets/DialogLook.h"

namespace App {

BannerMenu::BannerMenu(QString bannerText, QWidget* parent)
    : QMenu(parent), m_bannerText(std::move(bannerText)) {
    setFont(WexoWidgets::songtiFont(kFontHeight));
    // Item boxes of kItemWidth x kItemHeight, padding included; the menu is as wide as banner and items.
    const int verticalPadding = (kItemHeight - QFontMetrics(font()).height()) / 2;
    setStyleSheet(QStringLiteral("QMenu { background-color: rgb(50,205,50); border: 1px solid rgb(0,100,0);"
                                 " padding: 0px; padding-left: %1px; }"
                                 "QMenu::item { color: white; background: transparent; min-width: %2px;"
                                 " padding: %3px 12px %4px 12px; margin: 0px; }"
                                 "QMenu::item:selected { background-color: rgb(0,192,192); }"
                                 "QMenu::item:disabled { color: rgb(190,190,190); }")
                      .arg(kBannerWidth)
                      .arg(kItemWidth - 24)
                      .arg(verticalPadding)
                      .arg(kItemHeight - QFontMetrics(font()).height() - verticalPadding));
    // 36 + 160 + 2 = 198; the 2 covers the 1px border on each side.
    setFixedWidth(kBannerWidth + kItemWidth + 2);
}

void BannerMenu::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the strip and caption land on top of the menu's left
    // padding.
    QMenu::paintEvent(event);
    QPainter painter(this);
    // Starting at (1,1) and taking height()-2 keeps the strip inside the 1px border.
    const QRect banner(1, 1, kBannerWidth - 1, height() - 2);
    painter.fillRect(banner, QColor(WexoWidgets::kFieldLabelBackground));
    QFont font = WexoWidgets::songtiFont(22);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The caption reads upwards from the bottom of the banner.
    painter.translate(banner.left(), banner.bottom());
    // After the origin moves to the strip's bottom-left and the painter turns -90°, x runs up the
    // strip and y runs across it. The rect therefore leaves 8px at each end and centres the text
    // across the strip's width.
    painter.rotate(-90);
    painter.drawText(QRect(8, 0, banner.height() - 16, banner.width()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_bannerText);
}

}  // namespace App
