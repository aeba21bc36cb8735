/*
 * Turns a cashier's choices into a CONSUME request and reads its reply. choosePayer settles the
 * card and consumeKind, and pointsToAdd works out the points from the session flags, the member
 * record and the cashier's points choice. buildConsumeRequest joins these inputs with the session,
 * turning yuan into hundredths and adding the digest from checkDigest. takeConsumeReply parses the
 * reply and turns its balance back into yuan. Every function depends only on its arguments and
 * keeps no state.
 */
#include "member/ConsumeRules.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/Md5.h"
#include "protocol/Packet.h"

namespace Member {
namespace {

// Rates and amountPerPoint below this count as zero, so perHundred returns 0 and byRule never
// divides by a zero or near-zero amountPerPoint.
constexpr double kRateEpsilon = 0.000001;

// trunc(value) as points: towards zero, never below 0, at most the largest u32.
uint32_t wholePoints(double value) {
    // NaN compares false, so NaN, zero and negative values all give 0. For example, -3.7 gives 0
    // and 12.9 gives 12.
    if (!(value > 0)) return 0;
    const double whole = std::trunc(value);
    // The clamp keeps the conversion to uint32_t in range, because converting an out-of-range
    // double is undefined behaviour.
    if (whole >= double(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return uint32_t(whole);
}

uint32_t perHundred(double amount, double rate) {
    // Example: an amount of 250 at a rate of 3 gives 250 * 3 / 100 = 7.5, which becomes 7.
    return rate < kRateEpsilon ? 0 : wholePoints(amount * rate / 100);
}

uint32_t byRule(double amount, const Protocol::PointsRule* rule) {
    if (rule == nullptr) return 0;
    // Any ruleKind other than 1 gives rulePoints whatever the amount. Kind 1 is proportional: an
    // amount of 95 with amountPerPoint 10 gives 9.
    if (rule->ruleKind != 1) return rule->rulePoints;
    return rule->amountPerPoint > kRateEpsilon ? wholePoints(amount / rule->amountPerPoint) : 0;
}

std::string format(const char* pattern, double value) {
    char text[64];
    // snprintf cuts output longer than 63 characters. With "%0.2f", a value of 12.5 gives "12.50".
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

PayerChoice choosePayer(const Protocol::MemberRecord* selected, const std::string& cardText,
                        int paymentKind) {
    PayerChoice choice;
    // A walk-in needs both no selection and an empty card text. Card text typed without a chosen
    // member is refused at the next check.
    if (selected == nullptr && cardText.empty()) {
        choice.card = kWalkInCard;
        if (paymentKind == kCashPayment)
            choice.consumeKind = 3;
        else if (paymentKind == kBankCardPayment)
            choice.consumeKind = 4;
        else
            choice.refusal = kWalkInCannotUseBalance;
        return choice;
    }
    if (selected == nullptr) {
        choice.refusal = kChooseMember;
        return choice;
    }
    choice.card = selected->cardNumber;
    // kNoPayment (-1) and any unknown kind fall to the default, which leaves consumeKind empty and
    // sets the refusal.
    switch (paymentKind) {
        case kCashPayment:
            choice.consumeKind = 5;
            break;
        case kBankCardPayment:
            choice.consumeKind = 6;
            break;
        case kCardBalancePayment:
            choice.consumeKind = 1;
            break;
        default:
            choice.refusal = kChoosePayment;
            break;
    }
    return choice;
}

uint8_t authKind(const Protocol::SessionInfo& session) {
    return (session.memberAuthMode == 1 || session.memberAuthMode == 3) ? 1 : 2;
}

uint8_t swipePasswordInUse(const Protocol::SessionInfo& session) {
    return (session.featureFlags & kSwipePasswordFlag) ? 1 : 0;
}

PointsOutcome pointsToAdd(const Protocol::SessionInfo& session, const Protocol::MemberRecord* member,
                          double amount, const PointsChoice& choice) {
    PointsOutcome outcome;
    if (member == nullptr || !session.hasOption(kPointsOption)) return outcome;
    const uint32_t flags = session.featureFlags;
    // Each flag step below replaces the value before it. Example: amount 200 with pointsPer100Yuan
    // 5 gives 10; with the member-rate flag and pointsRate 2 it gives 4; with the rules flag and
    // no rule chosen it gives 0.
    outcome.points = perHundred(amount, session.pointsPer100Yuan);
    if (flags & kMemberPointsRateFlag) outcome.points = perHundred(amount, member->pointsRate);
    if (flags & kPointsRulesFlag) outcome.points = byRule(amount, choice.rule);
    // noPoints counts only while the choice flag is set, and the note is set only here.
    if ((flags & kPointsChoiceFlag) && choice.noPoints) {
        outcome.points = 0;
        outcome.note = kNoPointsNote;
    }
    // This runs last, so a member without the earning bit gets 0 points but keeps any note set
    // above.
    if (!(member->recordFlags & kMemberEarnsPoints)) outcome.points = 0;
    return outcome;
}

std::string checkDigest(const std::string& card, double payAmount, uint32_t points,
                        const std::string& password) {
    // "%d": points typed as a negative number (a redemption) are written as the cashier typed them.
    return WexoCommon::Md5Hex(card + format("%0.2f", payAmount) +
                              std::to_string(static_cast<int32_t>(points)) + WexoCommon::Md5Hex(password));
}

const char* consumeResultMessage(uint8_t result) {
    // Any code without a case of its own goes to the default message.
    switch (static_cast<Protocol::ConsumeResult>(result)) {
        case Protocol::ConsumeResult::Ok:
            return "消费成功!";
        case Protocol::ConsumeResult::NoSuchCard:
            return "会员卡号不存在!";
        case Protocol::ConsumeResult::BalanceShort:
            return "会员金额不足!";
        case Protocol::ConsumeResult::InformationError:
            return "信息错误!";
        case Protocol::ConsumeResult::WrongPassword:
            return "密码不正确!";
        case Protocol::ConsumeResult::MemberFrozen:
            return "会员已经冻结!";
        case Protocol::ConsumeResult::MemberExpired:
            return "会员已经过期，不能消费!";
        case Protocol::ConsumeResult::PointsShort:
            return "会员积分不足!";
        default:
            return "未知错误!";
    }
}

Protocol::ConsumeRequest buildConsumeRequest(const Protocol::SessionInfo& session,
                                             const ConsumeInputs& inputs) {
    Protocol::ConsumeRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.consumeKind = inputs.consumeKind;
    request.cardNumber = inputs.card;
    request.authKind = authKind(session);
    // Amounts go out as hundredths in float: 12.34 yuan becomes about 1234, and a discount of 9.5
    // becomes 950. discount2's 1000 equals discount1 at the default discount of 10.
    request.beforeDiscountAmount = float(inputs.beforeDiscount * 100);
    request.discount1 = float(inputs.discount * 100);
    request.discount2 = 1000.0f;
    request.payAmount = float(inputs.payAmount * 100);
    request.pointsToAdd = inputs.points.points;
    request.operatorName = inputs.operatorName;
    // The digest is taken from the yuan payAmount, not the ×100 value. The password itself is
    // never put into the request.
    request.checkDigest = checkDigest(inputs.card, inputs.payAmount, inputs.points.points, inputs.password);
    request.note = inputs.points.note;
    request.swipePasswordInUse = swipePasswordInUse(session);
    request.flag2 = 2;
    request.value1 = 2;
    return request;
}

std::optional<Protocol::ConsumeReply> takeConsumeReply(const uint8_t* body, size_t length) {
    Protocol::ConsumeReply reply;
    int count = 1;
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) return std::nullopt;
    // Scaling runs only after a successful parse; on failure the caller gets nullopt and no
    // partial reply.
    reply.balanceAfter /= 100;
    return reply;
}

}  // namespace Member
