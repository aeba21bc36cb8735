// The rules of a CONSUME request shared by every window that books one (member consumption, checkout):
// who pays and how (consumeKind), how the member is authenticated, the points credited, the check digest
// and the messages of the results. Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/messages/MemberAccountMessages.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

// The payment radios 1039, 1040, 1041; -1 when none is chosen.
enum PaymentKind : int { kNoPayment = -1, kCashPayment = 0, kBankCardPayment = 1, kCardBalancePayment = 2 };

inline constexpr char kWalkInCard[] = "000000";
inline constexpr char kNoPointsNote[] = "单次消费不积分";
inline constexpr char kWalkInCannotUseBalance[] = "散客不能卡金支付!";
inline constexpr char kChoosePayment[] = "请选择支付类型!";
inline constexpr char kChooseMember[] = "请输入正确的卡号/手机号或者选择一个会员!";

// Session bits the consumption rules read.
inline constexpr uint32_t kPointsOption = 0x80;              // merchantOptions and shopOptions
inline constexpr uint32_t kMemberPointsRateFlag = 0x100000;  // featureFlags: the member's own rate
inline constexpr uint32_t kPointsRulesFlag = 0x8000000;      // featureFlags: points rules in use
inline constexpr uint32_t kPointsChoiceFlag = 0x10000;       // featureFlags: the add/no points radios
inline constexpr uint32_t kSwipePasswordFlag = 0x1000;       // featureFlags: gives swipePasswordInUse
inline constexpr uint32_t kMemberEarnsPoints = 0x10;         // MemberRecord::recordFlags

// Who pays and how. A walk-in is no member selected and an empty card text.
struct PayerChoice {
    std::optional<uint8_t> consumeKind;  // nullopt: refused with `refusal`
    std::string card;                    // the request's card field
    std::string refusal;
};

// Walk-in: cash 3, bank card 4, anything else refused ("散客不能卡金支付!"), card "000000".
// Member: no selection refused ("请输入正确的卡号/手机号或者选择一个会员!"); cash 5, bank card 6, card
// balance 1, none refused ("请选择支付类型!"); card is the selected member's cardNumber.
[[nodiscard]] PayerChoice choosePayer(const Protocol::MemberRecord* selected, const std::string& cardText,
                                      int paymentKind);

// 1 when the session's memberAuthMode is 1 or 3, else 2.
[[nodiscard]] uint8_t authKind(const Protocol::SessionInfo& session);
// 1 when featureFlags has the swipe-password bit, else 0.
[[nodiscard]] uint8_t swipePasswordInUse(const Protocol::SessionInfo& session);

// What the cashier chose about points.
struct PointsChoice {
    bool noPoints = false;                       // "不增加积分" is chosen
    const Protocol::PointsRule* rule = nullptr;  // the rule chosen in 1264, null when none
};

struct PointsOutcome {
    uint32_t points = 0;
    std::string note;  // the request's note
    bool operator==(const PointsOutcome&) const = default;
};

// Points credited for `amount` yuan. Zero unless a member is selected and both option words have 0x80;
// then, each later step overriding the earlier: the merchant's points per 100 yuan; the member's
// pointsRate per 100 yuan (featureFlags 0x100000); the chosen rule (featureFlags 0x8000000: proportional
// amount / amountPerPoint, fixed rulePoints, no rule 0); "不增加积分" with the choice shown (featureFlags
// 0x10000) gives 0 and the note "单次消费不积分"; a member without recordFlags 0x10 earns 0. Fractions
// are cut towards zero; a negative amount earns nothing.
[[nodiscard]] PointsOutcome pointsToAdd(const Protocol::SessionInfo& session,
                                        const Protocol::MemberRecord* member, double amount,
                                        const PointsChoice& choice);

// MD5 hex of card + the amount "%0.2f" + points "%d" + MD5 hex of the password.
[[nodiscard]] std::string checkDigest(const std::string& card, double payAmount, uint32_t points,
                                      const std::string& password);

// The message of a CONSUME result code ("消费成功!" for 0, "未知错误!" for codes not in the table).
[[nodiscard]] const char* consumeResultMessage(uint8_t result);

// The inputs of one CONSUME request, amounts in yuan.
struct ConsumeInputs {
    uint8_t consumeKind = 0;
    std::string card;
    double beforeDiscount = 0;
    double discount = 10;  // on a scale of 10
    double payAmount = 0;
    PointsOutcome points;
    std::string operatorName;
    std::string password;  // as typed; only its digest goes out
};

// The whole request: amounts × 100, discount2 1000, authKind, swipePasswordInUse and the digest from the
// inputs.
[[nodiscard]] Protocol::ConsumeRequest buildConsumeRequest(const Protocol::SessionInfo& session,
                                                           const ConsumeInputs& inputs);

// Parses a CONSUME reply body (which must be taken exactly) and turns balanceAfter into yuan.
[[nodiscard]] std::optional<Protocol::ConsumeReply> takeConsumeReply(const uint8_t* body, size_t length);

}  // namespace Member
