/*
 * Maps a purchase's payment kind to its consume kind and renders wire dates and end dates as text
 * for the prepaid dialogs.
 */
#include "member/PrepaidRules.h"

#include "common/Clock.h"
#include "member/ConsumeRules.h"

namespace Member {

std::optional<uint8_t> purchaseConsumeKind(int paymentKind) {
    switch (paymentKind) {
        case kCashPayment:
            return 5;
        case kBankCardPayment:
            return 6;
        case kCardBalancePayment:
            return 1;
        default:
            return std::nullopt;
    }
}

std::string dateText(uint32_t date) {
    char text[32];
    // The year is date / 10000, the month the hundreds pair and the day the last two digits; %02u
    // pads month and day to two digits.
    std::snprintf(text, sizeof text, "%u-%02u-%02u", date / 10000, date / 100 % 100, date % 100);
    return text;
}

std::string endDateText(uint32_t date) {
    return date == WexoCommon::kUnlimitedEndDate ? std::string(kNoLimitText) : dateText(date);
}

}  // namespace Member
