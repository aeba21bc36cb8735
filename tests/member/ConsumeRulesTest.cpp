/*
 * Tests the member consumption rules that work without any dialog: who pays and with which card,
 * the auth kind and swipe-password flag taken from the session, the points a purchase earns, the
 * check digest, the result messages, the ConsumeRequest built from inputs and session, and the
 * ConsumeReply taken from a packed packet. The helpers earningMember and pointsSession give the
 * points tests a common start, so each case changes only the one thing it is about. Most tests
 * walk a table of cases under SCOPED_TRACE, so a failure names its row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/Md5.h"
#include "member/ConsumeRules.h"
#include "protocol/Packet.h"

namespace {

using Member::PointsChoice;
using Protocol::MemberRecord;
using Protocol::PointsRule;
using Protocol::SessionInfo;

// A member who is allowed to earn points and has a rate of 3 points per 100 yuan of its own; that
// rate is only used when the session sets kMemberPointsRateFlag.
MemberRecord earningMember() {
    MemberRecord member;
    member.cardNumber = "8800012";
    member.recordFlags = Member::kMemberEarnsPoints;
    member.pointsRate = 3;
    return member;
}

// Merchant and shop both carry kPointsOption, because points need both. The merchant rate is 5 per
// 100 yuan, and featureFlags picks which later steps replace that rate.
SessionInfo pointsSession(uint32_t featureFlags) {
    SessionInfo session;
    session.merchantOptions = Member::kPointsOption;
    session.shopOptions = Member::kPointsOption;
    session.featureFlags = featureFlags;
    session.pointsPer100Yuan = 5;
    return session;
}

TEST(ConsumePayer, WalkInAndMemberKindsAndRefusals) {
    const MemberRecord member = earningMember();
    struct Case {
        const MemberRecord* selected;
        const char* cardText;
        int payment;
        // A negative kind means choosePayer is expected to refuse: consumeKind stays empty and
        // refusal holds the message.
        int kind;  // -1: refused
        const char* card;
        const char* refusal;
    };
    // A walk-in (no member and empty card text) pays under card "000000" as kind 3 for cash or 4
    // for bank card, and is refused the card balance or no payment at all. Card text with no
    // member selected is refused for any payment. Once a member is selected the text no longer
    // counts: kinds 5, 6 and 1 follow the payment, and no payment gets its own refusal.
    const std::vector<Case> cases = {
        {nullptr, "", Member::kCashPayment, 3, "000000", ""},
        {nullptr, "", Member::kBankCardPayment, 4, "000000", ""},
        {nullptr, "", Member::kCardBalancePayment, -1, "", "散客不能卡金支付!"},
        {nullptr, "", Member::kNoPayment, -1, "", "散客不能卡金支付!"},
        {nullptr, "13588889999", Member::kCashPayment, -1, "", "请输入正确的卡号/手机号或者选择一个会员!"},
        {&member, "13588889999", Member::kCashPayment, 5, "8800012", ""},
        {&member, "", Member::kBankCardPayment, 6, "8800012", ""},
        {&member, "x", Member::kCardBalancePayment, 1, "8800012", ""},
        {&member, "x", Member::kNoPayment, -1, "", "请选择支付类型!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cardText) + " payment " + std::to_string(c.payment));
        const Member::PayerChoice choice = Member::choosePayer(c.selected, c.cardText, c.payment);
        EXPECT_EQ(choice.consumeKind.has_value(), c.kind >= 0);
        if (c.kind >= 0) {
            EXPECT_EQ(*choice.consumeKind, c.kind);
            EXPECT_EQ(choice.card, c.card);
        }
        EXPECT_EQ(choice.refusal, c.refusal);
    }
}

TEST(ConsumeAuth, AuthKindAndFlag1FromTheSession) {
    SessionInfo session;
    // Modes 1 and 3 give auth kind 1, and modes 0, 2 and 4 give 2, so an unknown mode such as 4 is
    // treated like 0.
    for (const auto& [mode, kind] :
         std::vector<std::pair<int, int>>{{0, 2}, {1, 1}, {2, 2}, {3, 1}, {4, 2}}) {
        session.memberAuthMode = uint8_t(mode);
        EXPECT_EQ(Member::authKind(session), kind) << "mode " << mode;
    }
    // A default session has no bits in featureFlags, so the flag reads 0. Setting bit 0x1000 turns
    // it to 1, and the request test relies on the same bit.
    EXPECT_EQ(Member::swipePasswordInUse(session), 0);
    session.featureFlags = 0x1000;
    EXPECT_EQ(Member::swipePasswordInUse(session), 1);
}

// With 95 yuan: merchant rate 95*5/100 = 4.75 gives 4, and member rate 95*3/100 = 2.85 gives 2, so
// fractions are cut off. A proportional rule gives 95/10 = 9.5, so 9, and its rulePoints of 77
// plays no part. A fixed rule gives its own 12. The rules flag wins over the member-rate flag.
TEST(ConsumePoints, StepsInOrderLaterOverridesEarlier) {
    const MemberRecord member = earningMember();
    PointsRule proportional;
    proportional.ruleKind = 1;
    proportional.amountPerPoint = 10;
    proportional.rulePoints = 77;
    PointsRule fixed;
    fixed.ruleKind = 2;
    fixed.rulePoints = 12;
    // A proportional rule whose amountPerPoint is zero must come out as no points, not a division
    // by zero.
    PointsRule zeroRate;
    zeroRate.ruleKind = 1;
    zeroRate.amountPerPoint = 0;

    struct Case {
        const char* name;
        uint32_t flags;
        double amount;
        PointsChoice choice;
        uint32_t points;
        const char* note;
    };
    // The first field of PointsChoice, set in the "no points" rows, only counts when
    // kPointsChoiceFlag is set. Then the result is 0 points with a note. Without that flag the
    // rule still gives 9.
    const std::vector<Case> cases = {
        {"merchant rate 5 per 100 yuan", 0, 95, {}, 4, ""},
        {"member rate 3 per 100 yuan", Member::kMemberPointsRateFlag, 95, {}, 2, ""},
        {"proportional rule 10 yuan per point",
         Member::kMemberPointsRateFlag | Member::kPointsRulesFlag,
         95,
         {false, &proportional},
         9,
         ""},
        {"fixed rule", Member::kPointsRulesFlag, 95, {false, &fixed}, 12, ""},
        {"rules in use, none chosen", Member::kPointsRulesFlag, 95, {}, 0, ""},
        {"proportional rule without a rate", Member::kPointsRulesFlag, 95, {false, &zeroRate}, 0, ""},
        {"no points chosen",
         Member::kPointsRulesFlag | Member::kPointsChoiceFlag,
         95,
         {true, &proportional},
         0,
         "单次消费不积分"},
        {"no points without the choice shown", Member::kPointsRulesFlag, 95, {true, &proportional}, 9, ""},
        {"negative amount", 0, -95, {}, 0, ""},
    };
    // Each case copies the base session and replaces only featureFlags, so the two options and the
    // merchant rate stay the same in every row.
    const SessionInfo base = pointsSession(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionInfo session = base;
        session.featureFlags = c.flags;
        const Member::PointsOutcome outcome = Member::pointsToAdd(session, &member, c.amount, c.choice);
        EXPECT_EQ(outcome.points, c.points);
        EXPECT_EQ(outcome.note, c.note);
    }
}

TEST(ConsumePoints, NothingWithoutMemberOptionOrEarningBit) {
    PointsRule fixed;
    fixed.rulePoints = 12;
    const PointsChoice choice{false, &fixed};
    const SessionInfo session = pointsSession(Member::kPointsRulesFlag);
    MemberRecord member = earningMember();
    // This is the baseline. The member can earn, both options are set and a fixed rule is chosen,
    // so 12 points.
    EXPECT_EQ(Member::pointsToAdd(session, &member, 95, choice).points, 12u);

    // With no member there are no points, even though a rule is chosen.
    EXPECT_EQ(Member::pointsToAdd(session, nullptr, 95, choice).points, 0u);
    SessionInfo shopWithout = session;
    // Only the shop option is cleared, which shows that the merchant option alone is not enough.
    shopWithout.shopOptions = 0;
    EXPECT_EQ(Member::pointsToAdd(shopWithout, &member, 95, choice).points, 0u);
    // The member's flags are overwritten while session and choice stay as in the baseline, so the
    // zero below comes from this change alone.
    member.recordFlags = 0x1 | 0x2;
    EXPECT_EQ(Member::pointsToAdd(session, &member, 95, choice).points, 0u);
}

// The digest is MD5 hex of card, amount with two decimals, points and the MD5 hex of the password,
// for example "8800012" + "85.00" + "9" + Md5Hex("654321").
TEST(ConsumeDigest, JoinsCardAmountPointsAndPasswordDigest) {
    const std::string expected = WexoCommon::Md5Hex(
        "8800012"
        "85.00"
        "9" +
        WexoCommon::Md5Hex("654321"));
    EXPECT_EQ(Member::checkDigest("8800012", 85, 9, "654321"), expected);
    EXPECT_EQ(expected.size(), 32u);
    EXPECT_NE(Member::checkDigest("8800012", 85.001, 9, "654320"), expected);
    EXPECT_EQ(Member::checkDigest("8800012", 85.001, 9, "654321"), expected);
}

TEST(ConsumeMessages, ResultTable) {
    // Codes 0 to 7 each have their own text. Code 8 and anything above it, up to 255, fall back to
    // the unknown-error text.
    const std::vector<std::pair<int, const char*>> table = {
        {0, "消费成功!"},   {1, "会员卡号不存在!"}, {2, "会员金额不足!"},           {3, "信息错误!"},
        {4, "密码不正确!"}, {5, "会员已经冻结!"},   {6, "会员已经过期，不能消费!"}, {7, "会员积分不足!"},
        {8, "未知错误!"},   {255, "未知错误!"},
    };
    for (const auto& [result, text] : table) EXPECT_STREQ(Member::consumeResultMessage(result), text);
}

// Money goes out in fen: 100 becomes 10000 and 85 becomes 8500, and the discount is scaled the
// same way, 8.5 becoming 850. Auth mode 3 gives authKind 1 as in ConsumeAuth. Bit 0x1000 sets
// swipePasswordInUse. The digest is built from the pay amount, not the amount before the discount,
// and the password only appears inside it as a hash.
TEST(ConsumeRequestBuild, FieldsFromInputsAndSession) {
    SessionInfo session = pointsSession(0x1000);
    session.merchantCode = "M01";
    session.shopCode = "S01";
    session.memberAuthMode = 3;
    Member::ConsumeInputs inputs;
    inputs.consumeKind = 5;
    inputs.card = "8800012";
    inputs.beforeDiscount = 100;
    inputs.discount = 8.5;
    inputs.payAmount = 85;
    inputs.points = {9, ""};
    inputs.operatorName = "cashier";
    inputs.password = "654321";

    const Protocol::ConsumeRequest request = Member::buildConsumeRequest(session, inputs);
    EXPECT_EQ(request.merchantCode, "M01");
    EXPECT_EQ(request.shopCode, "S01");
    EXPECT_EQ(request.consumeKind, 5);
    EXPECT_EQ(request.cardNumber, "8800012");
    EXPECT_EQ(request.authKind, 1);
    EXPECT_FLOAT_EQ(request.beforeDiscountAmount, 10000);
    EXPECT_FLOAT_EQ(request.discount1, 850);
    EXPECT_FLOAT_EQ(request.discount2, 1000);
    EXPECT_FLOAT_EQ(request.payAmount, 8500);
    EXPECT_EQ(request.pointsToAdd, 9u);
    EXPECT_EQ(request.operatorName, "cashier");
    EXPECT_EQ(request.checkDigest, Member::checkDigest("8800012", 85, 9, "654321"));
    EXPECT_EQ(request.checkDigest.find("654321"), std::string::npos);
    EXPECT_EQ(request.note, "");
    EXPECT_EQ(request.swipePasswordInUse, 1);
    EXPECT_EQ(request.flag2, 2);
    EXPECT_EQ(request.value1, 2u);
}

TEST(ConsumeReplyTaking, BalanceInYuanAndExactLength) {
    Protocol::ConsumeReply sent;
    sent.result = 0;
    sent.serialNumber = "C0001";
    sent.pointsAfter = 120;
    sent.balanceAfter = 41550;
    // length goes in as the capacity of the buffer and is read back as the packed size. The body
    // starts after kHeadersSize.
    std::vector<uint8_t> packet(256);
    size_t length = packet.size();
    ASSERT_EQ(Protocol::PackMessage(Protocol::OuterHeader{}, Protocol::InnerHeader{}, &sent, 1, packet.data(),
                                    length),
              Protocol::kCodecOk);
    const uint8_t* body = packet.data() + Protocol::kHeadersSize;
    const size_t bodyLength = length - Protocol::kHeadersSize;

    const auto reply = Member::takeConsumeReply(body, bodyLength);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->serialNumber, "C0001");
    EXPECT_EQ(reply->pointsAfter, 120u);
    // balanceAfter is sent in fen and read back in yuan: 41550 becomes 415.5.
    EXPECT_FLOAT_EQ(reply->balanceAfter, 415.5f);
    // A success body one byte short is rejected, so the reply must match the expected length
    // exactly.
    EXPECT_FALSE(Member::takeConsumeReply(body, bodyLength - 1).has_value());

    // A refusal may be a single byte holding only the result code. The same code followed by any
    // further byte is rejected.
    const uint8_t refusal[] = {2};
    const auto refused = Member::takeConsumeReply(refusal, 1);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->result, 2);
    const uint8_t refusalWithMore[] = {2, 0};
    EXPECT_FALSE(Member::takeConsumeReply(refusalWithMore, 2).has_value());
}

}  // namespace
