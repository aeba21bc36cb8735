// The package drop-down that package orders and member registration share: four columns (the row number,
// offerText2, offerText1 in the edit, the period) of the offers GET_PACKAGES returns.
#pragma once

#include <QComboBox>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/messages/MemberPrepaidMessages.h"

namespace Member {

// "无周期", "一个月", "三个月", "六个月", "一年", "二年" for 0, 1, 3, 6, 12, 24 months, else "%d月".
[[nodiscard]] std::string packagePeriodText(uint32_t months);
// Columns of 40, 100, 200 and 100 pixels; the edit shows offerText1.
void setUpPackageBox(QComboBox& box);
// One row per offer; the first is selected when there is one.
void fillPackageBox(QComboBox& box, const std::vector<Protocol::PackageOffer>& offers);

}  // namespace Member
