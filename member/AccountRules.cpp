/*
 * Builds the requests and reply texts for recharge, giving points and redeeming points. The
 * recharge and give-points builders copy the merchant and shop codes from the session and take the
 * auth kind and swipe-password flag from the session helpers. They sign the request with an MD5
 * hex digest of the card, the amounts as text and the password's own digest, so only that digest
 * goes into the request. Redeem is built by buildConsumeRequest, so it is packed and signed like a
 * consumption. The message functions turn a one-byte reply code into cashier text, with a generic
 * text for codes they do not list.
 */
#include "member/AccountRules.h"

#include <cstdio>
#include <cstdlib>

#include "common/Md5.h"
#include "common/TypedNumber.h"
#include "member/ConsumeRules.h"
#include "protocol/Packet.h"
#include "protocol/ResultCodes.h"

namespace Member {
namespace {

// The digest needs the amount with exactly two decimals: 12.5 yuan gives "12.50" and 0 gives
// "0.00".
std::string yuanText(double yuan) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", yuan);
    return text;
}

}  // namespace

// strtol reads the leading digits and stops at the first other character: "12ab" gives 12, and ""
// or "abc" gives 0. Where long is 64 bits, "3000000000" reads as 3000000000 and is clamped to
// 2147483647.
int typedInteger(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int>(value);
}

// An empty field counts as 0 rather than being refused. Any other text is left to ReadTypedNumber.
std::optional<double> typedNumber(const std::string& text) {
    if (text.empty()) return 0.0;
    return WexoCommon::ReadTypedNumber(text);
}

Protocol::RechargeRequest buildRechargeRequest(const Protocol::SessionInfo& session,
                                               const RechargeInputs& inputs) {
    Protocol::RechargeRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    // Only kCashPayment maps to 1. Every other kind maps to 2, including the default -1.
    request.payKind = inputs.paymentKind == kCashPayment ? 1 : 2;
    request.cardNumber = inputs.card;
    request.authKind = authKind(session);
    // Yuan are sent as fen in a float: 12.5 becomes 1250.
    request.rechargeAmount = float(inputs.recharge * 100);
    request.bonusAmount = float(inputs.bonus * 100);
    request.value1 = 0;
    request.operatorName = inputs.operatorName;
    request.byte1 = 2;
    // Card "8001", recharge 100 and bonus 0 give Md5Hex("8001" + "100.00" + "0.00" +
    // Md5Hex(password)).
    request.checkDigest = WexoCommon::Md5Hex(inputs.card + yuanText(inputs.recharge) +
                                             yuanText(inputs.bonus) + WexoCommon::Md5Hex(inputs.password));
    request.swipePasswordInUse = swipePasswordInUse(session);
    return request;
}

const char* rechargeResultMessage(uint8_t result) {
    switch (static_cast<Protocol::RechargeResult>(result)) {
        case Protocol::RechargeResult::Ok:
            return "充值成功!";
        case Protocol::RechargeResult::NoSuchCard:
            return "会员卡号不存在!";
        case Protocol::RechargeResult::InformationError:
            return "信息不正确!";
        case Protocol::RechargeResult::CardFrozen:
            return "会员已经冻结!";
        case Protocol::RechargeResult::NotStoredValueCard:
            return "该卡不是储值卡不能储值!";
        case Protocol::RechargeResult::CardExpired:
            return "会员已经过期，不能充值!";
        case Protocol::RechargeResult::WrongPassword:
            return "密码不正确!";
        default:
            // Any byte outside the listed results, once cast to the enum, lands here.
            return "未知错误!";
    }
}

// Only these four results concern the card itself. Wrong password, information error and unknown
// codes give false, so the focus stays where it was.
bool rechargeRefusesTheCard(uint8_t result) {
    using Protocol::RechargeResult;
    switch (static_cast<RechargeResult>(result)) {
        case RechargeResult::NoSuchCard:
        case RechargeResult::CardFrozen:
        case RechargeResult::NotStoredValueCard:
        case RechargeResult::CardExpired:
            return true;
        default:
            return false;
    }
}

Protocol::GivePointsRequest buildGivePointsRequest(const Protocol::SessionInfo& session,
                                                   const std::string& card, int points,
                                                   const std::string& operatorName,
                                                   const std::string& password) {
    Protocol::GivePointsRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.cardNumber = card;
    request.authKind = authKind(session);
    // A negative count is cast to its unsigned two's complement: -5 is sent as 4294967291. The
    // digest below still uses the signed text "-5".
    request.pointsGiven = static_cast<uint32_t>(points);
    request.operatorName = operatorName;
    // Card "8001" and 50 points give Md5Hex("8001" + "50" + Md5Hex(password)).
    request.checkDigest = WexoCommon::Md5Hex(card + std::to_string(points) + WexoCommon::Md5Hex(password));
    request.swipePasswordInUse = swipePasswordInUse(session);
    request.byte1 = 2;
    return request;
}

const char* givePointsResultMessage(uint8_t result) {
    switch (static_cast<Protocol::GivePointsResult>(result)) {
        case Protocol::GivePointsResult::Ok:
            return "赠送成功!";
        case Protocol::GivePointsResult::WrongPassword:
            return "密码不正确!";
        case Protocol::GivePointsResult::NoSuchMember:
            return "会员不存在!";
        case Protocol::GivePointsResult::InformationError:
            return "信息错误!";
        case Protocol::GivePointsResult::MemberFrozen:
            return "会员已经冻结!";
        default:
            return "未知错误!";
    }
}

std::optional<Protocol::GivePointsReply> takeGivePointsReply(const uint8_t* body, size_t length) {
    Protocol::GivePointsReply reply;
    int count = 1;
    // Any codec result other than kCodecOk, such as a body that is too short or too long, gives
    // nullopt.
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) return std::nullopt;
    return reply;
}

Protocol::ConsumeRequest buildRedeemRequest(const Protocol::SessionInfo& session, const std::string& card,
                                            int points, const std::string& operatorName,
                                            const std::string& password) {
    // No money moves: the amounts are zero, the discount field is 10 and only the points carry the
    // redemption.
    ConsumeInputs inputs;
    inputs.consumeKind = kRedeemConsumeKind;
    inputs.card = card;
    inputs.beforeDiscount = 0;
    inputs.discount = 10;
    inputs.payAmount = 0;
    inputs.points.points = static_cast<uint32_t>(points);
    inputs.operatorName = operatorName;
    inputs.password = password;
    return buildConsumeRequest(session, inputs);
}

const char* redeemResultMessage(uint8_t result) {
    // The reply is a CONSUME reply, so every code except success reuses the consumption texts.
    return result == Protocol::kSuccessResult ? "兑换成功!" : consumeResultMessage(result);
}

}  // namespace Member
