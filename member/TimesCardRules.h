// The rules of punch cards: the kinds' drop-down, the member's current uses, the purchase amount, the
// BUY_TIMES and TIMES_ITEM_CONSUME requests, the staff who served a use and their commission
// (ADD_TIMES_COMMISSION), and the messages of the results. Pure functions of their inputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "member/StaffRoles.h"
#include "protocol/messages/MemberPrepaidMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

inline constexpr int kMaxTimesCardNames = 100;
inline constexpr int kMaxTimesItems = 100;
inline constexpr size_t kMaxCommissionStaff = 20;
inline constexpr uint32_t kServiceStaffFlag = 0x2;  // modeFlags: the merchant works with service staff
inline constexpr char kNoTimesCard[] = "没有购买次卡";

// The drop-down row of a kind: number, name, "单价:%0.2f".
[[nodiscard]] std::vector<std::string> timesCardNameRow(int number, const Protocol::TimesCardName& name);

// "当前次数:": "(%d) 次数名称：%s，剩余次数：%d" per item in reply order, joined by "\r\n"; "没有购买次卡"
// when there is none.
[[nodiscard]] std::string timesDetailsText(const std::vector<Protocol::TimesItem>& items);
// Every punch card of a member on one line, "洗车 8次，足疗 3次", or kNoTimesCard: the evidence beside a
// purchase whose outcome is unknown (the back office's names for a member's cards need not be the kinds').
[[nodiscard]] std::string timesUsesLine(const std::vector<Protocol::TimesItem>& items);

// The amount of a purchase: the whole number of uses typed × the unit price, "%0.2f".
[[nodiscard]] std::string timesPurchaseAmount(const std::string& buyTimesText, float unitPrice);

struct BuyTimesInputs {
    uint8_t consumeKind = 0;
    std::string card;
    double paidAmount = 0;  // yuan, sent as yuan
    std::string timesName;
    uint32_t buyTimes = 0;
    uint32_t bonusTimes = 0;
    std::string password;  // as typed; only its digest goes out
    std::string operatorName;
};
[[nodiscard]] Protocol::BuyTimesRequest buildBuyTimesRequest(const Protocol::SessionInfo& session,
                                                             const BuyTimesInputs& inputs);
[[nodiscard]] const char* buyTimesResultMessage(uint8_t result);

// The check digest: MD5 hex of the card number followed by the MD5 hex of the password.
[[nodiscard]] Protocol::TimesItemConsumeRequest buildTimesItemConsumeRequest(
    const Protocol::SessionInfo& session, const std::string& card, const std::string& timesKey,
    uint32_t useTimes, const std::string& password, const std::string& operatorName);
[[nodiscard]] const char* timesConsumeResultMessage(uint8_t result);

// A staff member who served the chosen punch-card item. Levels 1 大工, 2 中工, 3 小工; assignKind as the
// staff list gives it: 1 the customer asked for this person (点客), 0 in turn (轮流).
struct ServiceStaff {
    std::string staffId;
    std::string staffName;
    int staffLevel = 0;
    int assignKind = 0;
    bool operator==(const ServiceStaff&) const = default;
};

// The staff list's operations on one item's staff. Adding the same person at the same level again updates
// the entry instead of adding a second one.
void addServiceStaff(std::vector<ServiceStaff>& staff, const ServiceStaff& member);
void removeServiceStaff(std::vector<ServiceStaff>& staff, const std::string& staffId, int level);
void setServiceStaffKind(std::vector<ServiceStaff>& staff, const std::string& staffId, int kind);

// The staff cell: per staff member "%6s %s %s" of the name cut to 6 GBK bytes (never splitting a
// character), the level and the kind, joined by "\n".
[[nodiscard]] std::string staffCellText(const std::vector<ServiceStaff>& staff);

// The commission of one use: the first 20 staff, each with 1 for asked-for, 2 for in turn, else 0.
[[nodiscard]] Protocol::AddTimesCommissionRequest buildCommissionRequest(
    const Protocol::SessionInfo& session, const std::string& card, const std::string& serialNumber,
    const Protocol::TimesItem& item, uint32_t useTimes, const std::vector<ServiceStaff>& staff);
// The message of a commission result; null for 0 (nothing is shown).
[[nodiscard]] const char* commissionResultMessage(uint8_t result);

}  // namespace Member
