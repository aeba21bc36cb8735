/*
 * Fills the shared package drop-down. setUpPackageBox sets the column widths and the edit column
 * once. fillPackageBox then turns each offer into a row of its one-based number, its two texts and
 * a period phrase built by packagePeriodText.
 */
#include "member/PackageOffers.h"

#include "widgets/MultiColumnBox.h"

namespace Member {

// Only the listed month counts have words; any other count falls to the default, so 2 months reads
// "2月".
std::string packagePeriodText(uint32_t months) {
    switch (months) {
        case 0:
            return "无周期";
        case 1:
            return "一个月";
        case 3:
            return "三个月";
        case 6:
            return "六个月";
        case 12:
            return "一年";
        case 24:
            return "二年";
        default:
            return std::to_string(months) + "月";
    }
}

void setUpPackageBox(QComboBox& box) {
    // Column index 2, counted from 0, is offerText1 in the rows fillPackageBox builds, so that is
    // the text the edit shows.
    WexoWidgets::setUpMultiColumnBox(box, {40, 100, 200, 100}, 2);
}

void fillPackageBox(QComboBox& box, const std::vector<Protocol::PackageOffer>& offers) {
    std::vector<QStringList> rows;
    // Numbering starts at 1 and follows the order of the offers.
    int number = 0;
    for (const Protocol::PackageOffer& offer : offers)
        rows.push_back({QString::number(++number), QString::fromStdString(offer.offerText2),
                        QString::fromStdString(offer.offerText1),
                        QString::fromStdString(packagePeriodText(offer.periodMonths))});
    WexoWidgets::setMultiColumnRows(box, rows);
}

}  // namespace Member
