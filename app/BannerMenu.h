// A popup menu in the console's look: white bold "宋体" on green items, a cyan highlighted item, and an
// orange banner down its left side carrying a vertical caption.
#pragma once

#include <QMenu>
#include <QString>

namespace App {

class BannerMenu final : public QMenu {
    Q_OBJECT
public:
    static constexpr int kBannerWidth = 36;
    static constexpr int kItemWidth = 160;
    static constexpr int kItemHeight = 50;
    static constexpr int kFontHeight = 26;

    explicit BannerMenu(QString bannerText, QWidget* parent = nullptr);

    [[nodiscard]] const QString& bannerText() const { return m_bannerText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_bannerText;
};

}  // namespace App
