// The rules of the member account bookings besides payments: recharge (RECHARGE), giving points
// (GIVE_POINTS) and redeeming points (a CONSUME of kind 2). Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/messages/MemberAccountMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

inline constexpr uint8_t kRedeemConsumeKind = 2;

// The number at the start of a typed text as the C library reads it (atoi): 0 for an empty or
// non-numeric text, the nearest int for one out of range.
[[nodiscard]] int typedInteger(const std::string& text);
// A typed decimal number (WexoCommon::ReadTypedNumber), 0 for an empty text; nullopt for a text that
// holds no finite number ("abc", "nan", "inf"), which the field refuses.
[[nodiscard]] std::optional<double> typedNumber(const std::string& text);

// What the cashier typed for one recharge, amounts in yuan.
struct RechargeInputs {
    int paymentKind = -1;  // 0 cash, 1 bank card
    std::string card;
    double recharge = 0;
    double bonus = 0;  // 0 when the bonus was left empty
    std::string operatorName;
    std::string password;  // as typed; only its digest goes out
};

// payKind 1 for cash and 2 for a bank card; amounts × 100; the digest of card, recharge "%0.2f", bonus
// "%0.2f" and the password's digest.
[[nodiscard]] Protocol::RechargeRequest buildRechargeRequest(const Protocol::SessionInfo& session,
                                                             const RechargeInputs& inputs);
[[nodiscard]] const char* rechargeResultMessage(uint8_t result);
// Results after which the cashier corrects the card: the focus goes back to the card field.
[[nodiscard]] bool rechargeRefusesTheCard(uint8_t result);

// The digest of card, the points "%d" and the password's digest.
[[nodiscard]] Protocol::GivePointsRequest buildGivePointsRequest(const Protocol::SessionInfo& session,
                                                                 const std::string& card, int points,
                                                                 const std::string& operatorName,
                                                                 const std::string& password);
[[nodiscard]] const char* givePointsResultMessage(uint8_t result);
// Parses a GIVE_POINTS reply body, which must be taken exactly.
[[nodiscard]] std::optional<Protocol::GivePointsReply> takeGivePointsReply(const uint8_t* body,
                                                                           size_t length);

// A CONSUME of kind 2: no amount (before 0, discounts 1000, pay 0), the points to redeem as typed (a
// negative number travels as its two's complement) and the digest of card, "0.00", the points "%d" and
// the password's digest.
[[nodiscard]] Protocol::ConsumeRequest buildRedeemRequest(const Protocol::SessionInfo& session,
                                                          const std::string& card, int points,
                                                          const std::string& operatorName,
                                                          const std::string& password);
// "兑换成功!" for 0, otherwise the CONSUME messages.
[[nodiscard]] const char* redeemResultMessage(uint8_t result);

}  // namespace Member
