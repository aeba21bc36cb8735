// Member lookup, registration, account bookings and visits against the demo members (see MemberData.cpp).
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/Clock.h"
#include "common/Md5.h"
#include "tests/server/BackOfficeFixture.h"

using namespace ServerTest;
using Protocol::Command;
using WexoCommon::Md5Hex;

namespace {

// The plain card password of the demo cards named on this line. It is only used here to build
// digests.
const char* const kPin = "123456";  // card password of 100001, 100004, 100006

// Formats yuan with two decimals, the text the digest covers: 50.5 becomes "50.50" and 0 becomes
// "0.00". The server must build the same text from the amount it receives, or the digest fails.
std::string yuan(double amount) {
    char text[32];
    std::snprintf(text, sizeof text, "%0.2f", amount);
    return text;
}

// The base fixture supplies m_db, the session m_info, queryInt and call<Command>. This class adds
// request builders and helpers that read back state.
class MemberHandlersTest : public BackOfficeFixture {
protected:
    // A CONSUME as the cashier builds it, with the check digest over the typed password.
    Protocol::ConsumeRequest consume(uint8_t kind, const std::string& card, double amount, uint32_t points,
                                     const std::string& password) {
        Protocol::ConsumeRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.consumeKind = kind;
        request.cardNumber = card;
        request.authKind = 2;
        // Amounts travel as fen in floats, so 100.00 yuan is sent as 10000. The digest uses the
        // yuan text, so changing payAmount alone makes it mismatch.
        request.beforeDiscountAmount = static_cast<float>(amount * 100);
        request.discount1 = 1000;
        request.payAmount = static_cast<float>(amount * 100);
        request.pointsToAdd = points;
        request.operatorName = Server::Demo::kCashierName;
        // The digest is the MD5 of the card, the amount text, the points as a signed number and
        // the MD5 of the password. The int32_t cast prints a wrapped value such as
        // static_cast<uint32_t>(-5) as -5.
        request.checkDigest =
            Md5Hex(card + yuan(amount) + std::to_string(static_cast<int32_t>(points)) + Md5Hex(password));
        return request;
    }

    Protocol::RechargeRequest recharge(const std::string& card, double amount, double bonus,
                                       const std::string& password, uint8_t payKind = 1) {
        Protocol::RechargeRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.payKind = payKind;
        request.cardNumber = card;
        request.authKind = 2;
        request.rechargeAmount = static_cast<float>(amount * 100);
        request.bonusAmount = static_cast<float>(bonus * 100);
        request.operatorName = Server::Demo::kCashierName;
        // The recharge digest covers the card, the amount text, the bonus text and the password
        // digest, with no points.
        request.checkDigest = Md5Hex(card + yuan(amount) + yuan(bonus) + Md5Hex(password));
        return request;
    }

    Protocol::GivePointsRequest givePoints(const std::string& card, uint32_t points,
                                           const std::string& password) {
        Protocol::GivePointsRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.cardNumber = card;
        request.authKind = 2;
        request.pointsGiven = points;
        request.operatorName = Server::Demo::kCashierName;
        // For a points gift, the digest covers the card, the points as a signed number and the
        // password digest.
        request.checkDigest = Md5Hex(card + std::to_string(static_cast<int32_t>(points)) + Md5Hex(password));
        return request;
    }

    Protocol::QueryMemberRequest query(uint8_t kind, const std::string& text, uint32_t first = 0,
                                       uint32_t count = 5) {
        // Scope "*" covers every shop of the merchant, while first and count select a page of the
        // matches.
        return {kind, m_info.merchantCode, "*", text, first, count};
    }

    int64_t balanceOf(const std::string& card) {
        // Balances are read straight from the table in fen. The card numbers come from the test
        // itself.
        return queryInt("SELECT balance_fen FROM members WHERE card_number = '" + card + "'");
    }
    int64_t pointsOf(const std::string& card) {
        return queryInt("SELECT points FROM members WHERE card_number = '" + card + "'");
    }

    // Everything a booking can change, to show that a refusal changed none of it.
    struct Snapshot {
        // Totals over all members, bookings and visits, compared with the defaulted ==, so any
        // changed total fails the check.
        int64_t balances, points, bookings, visits, members;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() {
        return {queryInt("SELECT SUM(balance_fen) FROM members"), queryInt("SELECT SUM(points) FROM members"),
                queryInt("SELECT COUNT(*) FROM member_bookings"), queryInt("SELECT COUNT(*) FROM check_ins"),
                queryInt("SELECT COUNT(*) FROM members")};
    }

    // Gives tests direct write access to adjust demo rows before a call.
    bool execSql(const std::string& sql) { return m_db.exec(sql); }
};

// ---- CONSUME ----

TEST_F(MemberHandlersTest, EveryConsumeKindBooksItsEffect) {
    // balanceChange is in fen. Only kind 1 debits the stored balance. Kind 2 redeems points, so
    // pointsToAdd is taken off the card rather than added.
    struct Case {
        uint8_t kind;
        const char* card;
        double amount;
        uint32_t points;
        const char* password;
        int64_t balanceChange;
        int64_t pointsChange;
    } cases[] = {
        {1, "100001", 100.00, 10, kPin, -10000, 10},  // card balance, points credited
        {2, "100003", 0.00, 500, "", 0, -500},        // points redemption subtracts pointsToAdd
        {5, "100001", 50.50, 5, kPin, 0, 5},          // member cash
        {6, "100002", 20.00, 2, "", 0, 2},            // member bank card (no password stored)
        {3, "000000", 30.00, 0, "", 0, 0},            // walk-in cash
        {4, "000000", 12.34, 0, "", 0, 0},            // walk-in bank card
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind));
        int64_t balanceBefore = balanceOf(c.card), pointsBefore = pointsOf(c.card);
        auto reply = call<Command::Consume>(consume(c.kind, c.card, c.amount, c.points, c.password), 1);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->result, 0);
        EXPECT_EQ(balanceOf(c.card), balanceBefore + c.balanceChange);
        EXPECT_EQ(pointsOf(c.card), pointsBefore + c.pointsChange);
        // Kinds 3 and 4 use card 000000 and book without a member. Their reply carries zero
        // balance and points, and the booking's member_id is NULL.
        bool walkIn = c.kind == 3 || c.kind == 4;
        EXPECT_EQ(reply->balanceAfter, walkIn ? 0.0f : static_cast<float>(balanceBefore + c.balanceChange));
        EXPECT_EQ(int64_t{reply->pointsAfter}, walkIn ? 0 : pointsBefore + c.pointsChange);
        // Consume serial numbers start with C, and recharge serial numbers start with R.
        EXPECT_EQ(reply->serialNumber.substr(0, 1), "C");
        // llround is needed because 12.34*100 is not exactly 1234 in binary floating point.
        // Rounding gives the fen value the booking must hold.
        EXPECT_EQ(queryInt("SELECT amount_fen FROM member_bookings WHERE serial_number = '" +
                           reply->serialNumber + "' AND consume_kind = " + std::to_string(c.kind) +
                           " AND member_id IS " + (walkIn ? "NULL" : "NOT NULL")),
                  std::llround(c.amount * 100));
    }
    // Six bookings with six distinct serial numbers: every consume gets its own.
    EXPECT_EQ(queryInt("SELECT COUNT(DISTINCT serial_number) FROM member_bookings"), 6);
}

TEST_F(MemberHandlersTest, ConsumeRefusalsCarryTheirCodeAndChangeNothing) {
    // These requests are built valid first and then altered after the digest was computed, so only
    // the altered field is wrong.
    auto badDigest = consume(1, "100001", 10, 0, kPin);
    badDigest.checkDigest = "not a digest";
    auto tamperedAmount = consume(1, "100001", 10, 0, kPin);
    // payAmount changes while the digest still covers 10 yuan. The server's recomputed digest
    // differs, and this is refused as a mismatch (4), not as a malformed request.
    tamperedAmount.payAmount = 100000;
    auto otherMerchant = consume(5, "100001", 10, 0, kPin);
    otherMerchant.merchantCode = "M0002";
    auto unknownKind = consume(7, "100001", 10, 0, kPin);
    // Consume codes as these cases fix them: 1 card not usable, 2 balance short, 3 request
    // invalid, 4 password or digest mismatch, 5 frozen, 6 expired, 7 points short.
    struct Case {
        const char* what;
        Protocol::ConsumeRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown card", consume(1, "999999", 10, 0, ""), 1},
        {"deleted card", consume(5, "100009", 10, 0, ""), 1},
        {"card balance for a walk-in", consume(1, "000000", 10, 0, ""), 1},
        {"insufficient balance", consume(1, "100002", 256.81, 0, ""), 2},
        {"bad check digest", badDigest, 3},
        {"other merchant", otherMerchant, 3},
        {"unknown consume kind", unknownKind, 3},
        {"walk-in kind with a member card", consume(3, "100001", 10, 0, kPin), 3},
        {"negative redemption", consume(2, "100003", 0, static_cast<uint32_t>(-5), ""), 3},
        {"wrong password", consume(1, "100001", 10, 0, "654321"), 4},
        {"digest of another amount", tamperedAmount, 4},
        {"frozen", consume(1, "100006", 10, 0, kPin), 5},
        {"expired", consume(1, "100007", 10, 0, ""), 6},
        {"insufficient points", consume(2, "100003", 0, 5001, ""), 7},
    };
    Snapshot before = snapshot();
    for (const Case& c : cases) {
        auto reply = call<Command::Consume>(c.request, 1);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
        // Checked after every case, so a refusal that booked anything is caught at the case that
        // did it.
        EXPECT_TRUE(snapshot() == before) << c.what;
    }
}

TEST_F(MemberHandlersTest, NoPasswordAndTheDigestOfTheEmptyPasswordAcceptOnlyTheEmptyPassword) {
    // Kind 5 leaves the balance alone, so these cases test only the password. Both storage forms
    // accept only the empty password and refuse "x" with 4.
    for (const char* card : {"100002", "100003"}) {  // stored empty, stored MD5 of ""
        EXPECT_EQ(call<Command::Consume>(consume(5, card, 1, 0, "x"))->result, 4) << card;
        EXPECT_EQ(call<Command::Consume>(consume(5, card, 1, 0, ""))->result, 0) << card;
    }
}

TEST_F(MemberHandlersTest, RedeemingEveryPointLeavesZero) {
    // 100003 holds exactly 5000 points, as the 5001 case also shows. Redeeming all of them leaves
    // 0, and one more point is refused with 7.
    ASSERT_EQ(call<Command::Consume>(consume(2, "100003", 0, 5000, ""), 2)->result, 0);
    EXPECT_EQ(pointsOf("100003"), 0);
    EXPECT_EQ(call<Command::Consume>(consume(2, "100003", 0, 1, ""), 2)->result, 7);
}

// ---- RECHARGE and GIVE_POINTS ----

TEST_F(MemberHandlersTest, RechargeAddsAmountAndBonus) {
    int64_t before = balanceOf("100002");
    auto reply = call<Command::Recharge>(recharge("100002", 100.00, 20.50, "", 2));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result, 0);
    // 100.00 plus 20.50 yuan is 10000 + 2050 = 12050 fen added to the stored balance.
    EXPECT_EQ(balanceOf("100002"), before + 12050);
    EXPECT_EQ(reply->balanceAfter, static_cast<float>(before + 12050));
    EXPECT_EQ(reply->pointsAfter, 860u);
    EXPECT_EQ(reply->serialNumber.substr(0, 1), "R");
    // Amount and bonus are packed into one number so a single query checks both: 10000*100000 +
    // 2050. This only works while the bonus stays below 100000 fen.
    EXPECT_EQ(queryInt("SELECT amount_fen * 100000 + bonus_fen FROM member_bookings WHERE pay_kind = 2 AND"
                       " serial_number = '" +
                       reply->serialNumber + "'"),
              10000LL * 100000 + 2050);
    // A recharge without bonus.
    ASSERT_EQ(call<Command::Recharge>(recharge("100001", 0.01, 0, kPin))->result, 0);
    // 100001 starts at 100000 fen, the balance the query test reads. 0.01 yuan adds exactly one
    // fen.
    EXPECT_EQ(balanceOf("100001"), 100001);
}

// Recharge codes differ from consume: 1 unknown card, 2 invalid request, 3 frozen, 4 card type
// takes no stored value, 5 expired, 6 wrong password.
TEST_F(MemberHandlersTest, RechargeRefusals) {
    auto otherShop = recharge("100001", 10, 0, kPin);
    otherShop.shopCode = "S99";
    struct Case {
        const char* what;
        Protocol::RechargeRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown card", recharge("999999", 10, 0, ""), 1},
        {"no payment kind", recharge("100001", 10, 0, kPin, 0), 2},
        {"zero amount", recharge("100001", 0, 5, kPin), 2},
        {"other shop", otherShop, 2},
        {"frozen", recharge("100006", 10, 0, kPin), 3},
        {"punch card", recharge("100004", 10, 0, kPin), 4},
        {"points card", recharge("100003", 10, 0, ""), 4},
        {"expired", recharge("100007", 10, 0, ""), 5},
        {"wrong password", recharge("100001", 10, 0, "000000"), 6},
    };
    Snapshot before = snapshot();
    for (const Case& c : cases) {
        auto reply = call<Command::Recharge>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
    }
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(MemberHandlersTest, GivePointsCreditsAndRefuses) {
    // 100001 holds 2000 points, so a gift of 50 leaves 2050 and is booked as a give_points row.
    auto reply = call<Command::GivePoints>(givePoints("100001", 50, kPin));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result, 0);
    EXPECT_EQ(reply->pointsAfter, 2050u);
    EXPECT_EQ(pointsOf("100001"), 2050);
    EXPECT_EQ(
        queryInt(
            "SELECT points_change FROM member_bookings WHERE kind = 'give_points' AND serial_number = '" +
            reply->serialNumber + "'"),
        50);
    Snapshot before = snapshot();
    // Gift codes differ again: 1 wrong password, 2 unknown card, 3 zero or wrapped negative
    // points, 4 frozen. The snapshot is taken after the successful gift, so only the refusals are
    // measured.
    struct Case {
        Protocol::GivePointsRequest request;
        uint8_t expected;
    } cases[] = {
        {givePoints("100001", 50, "111111"), 1}, {givePoints("999999", 50, ""), 2},
        {givePoints("100001", 0, kPin), 3},      {givePoints("100001", static_cast<uint32_t>(-5), kPin), 3},
        {givePoints("100006", 50, kPin), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(call<Command::GivePoints>(c.request)->result, c.expected);
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(MemberHandlersTest, GivePointsItemsPageWithinTheSessionShop) {
    // The fields are merchant, shop, scope, first and count. The header carries the total number
    // of items, not the page size.
    auto all = call<Command::GetGivePointsItems>({m_info.merchantCode, m_info.shopCode, "*", 0, 100});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->items.items.size(), 5u);
    EXPECT_EQ(all->items.header, 5u);
    EXPECT_EQ(all->items.items[0].itemName, "生日赠送");
    EXPECT_EQ(all->items.items[0].itemPoints, 100u);
    auto page = call<Command::GetGivePointsItems>({m_info.merchantCode, m_info.shopCode, "*", 3, 100});
    ASSERT_EQ(page->items.items.size(), 2u);
    // Starting at 3 returns the fourth and fifth items, in the same order as the full list.
    EXPECT_EQ(page->items.items[0], all->items.items[3]);
    // Another merchant's code returns an empty list, not an error.
    EXPECT_TRUE(
        call<Command::GetGivePointsItems>({"M0002", m_info.shopCode, "*", 0, 100})->items.items.empty());
}

// ---- QUERY_MEMBER, OPEN_CARD, GET_CARD_NAMES ----

TEST_F(MemberHandlersTest, QueryByCardReturnsTheRecordWithoutPasswordDigests) {
    // Kinds 0 and 8 both find card 100001. Kind 8 also matches the IC card serial, which kind 0
    // does not, as the last two calls show.
    for (uint8_t kind : {0, 8}) {
        auto reply = call<Command::QueryMember>(query(kind, "100001"));
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->members.items.size(), 1u);
        const Protocol::MemberRecord& member = reply->members.items[0];
        EXPECT_EQ(member.memberName, "张伟");
        EXPECT_EQ(member.cardType, 1);
        EXPECT_EQ(member.balance, 100000.0f);
        EXPECT_EQ(member.points, 2000u);
        EXPECT_EQ(member.photoName, "m0001.jpg");
        // 19990101 is also the value OpenCard stores when the validity period bit is absent (see
        // OpenCardRefusals).
        EXPECT_EQ(member.validTo, 19990101u);
        // Password digests are kept in the table but sent back empty.
        EXPECT_TRUE(member.swipePasswordDigest.empty());
        EXPECT_TRUE(member.queryPasswordDigest.empty());
        // memberId is the row id as text.
        EXPECT_EQ(std::to_string(queryInt("SELECT id FROM members WHERE card_number = '100001'")),
                  member.memberId);
    }
    auto frozen = call<Command::QueryMember>(query(0, "100006"));
    ASSERT_EQ(frozen->members.items.size(), 1u);
    // A frozen card is still found, and its status is reported as 1.
    EXPECT_EQ(frozen->members.items[0].status, 1);
    ASSERT_TRUE(execSql("UPDATE members SET ic_card_serial = 'A1B2C3D4' WHERE card_number = '100002'"));
    EXPECT_EQ(call<Command::QueryMember>(query(8, "A1B2C3D4"))->members.items.size(), 1u);
    EXPECT_TRUE(call<Command::QueryMember>(query(0, "A1B2C3D4"))->members.items.empty());
}

TEST_F(MemberHandlersTest, QueryByMobilePagesThroughEveryMemberOfThatNumber) {
    // Six demo members, cards 100011 to 100016, share this mobile number. A page holds five.
    auto first = call<Command::QueryMember>(query(6, "13588889999"));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->members.items.size(), 5u);
    EXPECT_EQ(first->members.header.memberCount, 6u);
    // The header totals cover all six matches, not just the page returned.
    EXPECT_EQ(first->members.header.balanceTotal, 210000.0);
    EXPECT_EQ(first->members.items[0].cardNumber, "100011");
    EXPECT_EQ(first->members.items[4].cardNumber, "100015");
    auto second = call<Command::QueryMember>(query(6, "13588889999", 5, 5));
    ASSERT_EQ(second->members.items.size(), 1u);
    EXPECT_EQ(second->members.items[0].cardNumber, "100016");
    EXPECT_EQ(call<Command::QueryMember>(query(6, "13588889999", 0, 2))->members.items.size(), 2u);
    // first 6 lies past the last match, which gives an empty page.
    EXPECT_TRUE(call<Command::QueryMember>(query(6, "13588889999", 6, 5))->members.items.empty());
}

TEST_F(MemberHandlersTest, QueryStaysWithinTheSessionMerchantAndScope) {
    // Scope lists shop codes separated by commas, or "*". None of these members belong to S02. An
    // empty text or a quoted SQL fragment matches nothing, and kind 3 does not search by card
    // number.
    struct Case {
        Protocol::QueryMemberRequest request;
        size_t expected;
    } cases[] = {
        {{6, "M0002", "*", "13588889999", 0, 5}, 0},
        {{6, m_info.merchantCode, "S01", "13588889999", 0, 10}, 6},
        {{6, m_info.merchantCode, "S02,S01", "13588889999", 0, 10}, 6},
        {{6, m_info.merchantCode, "S02", "13588889999", 0, 10}, 0},
        {{0, m_info.merchantCode, "*", "", 0, 5}, 0},
        {{0, m_info.merchantCode, "*", "' OR 1=1 --", 0, 5}, 0},
        {{3, m_info.merchantCode, "*", "100001", 0, 5}, 0},
    };
    for (const Case& c : cases) {
        auto reply = call<Command::QueryMember>(c.request);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->members.items.size(), c.expected) << c.request.scope << " " << c.request.queryText;
    }
}

// Builds a request that is valid in every field; the refusal cases change one field each. The
// feature mask 16|1 comes back as recordFlags 17.
Protocol::OpenCardRequest openCard(const Protocol::SessionInfo& info, const std::string& card) {
    Protocol::OpenCardRequest request;
    request.merchantCode = info.merchantCode;
    request.shopCode = info.shopCode;
    request.cardNumber = card;
    request.cardName = "银卡";
    request.mobilePhone = "13588889999";
    request.cardFeatureMask = 16 | 1;
    request.memberAuthMode = 2;
    request.cardKind = 1;
    request.queryPasswordDigest = Md5Hex("");
    request.swipePasswordDigest = Md5Hex("246810");
    request.gender = 1;
    request.validFrom = 20240101;
    request.validTo = 20991231;
    request.fullName = "钱多多";
    request.photoName = "m0100.jpg";
    request.operatorName = Server::Demo::kCashierName;
    request.extensionField1 = "1990-05-01";
    return request;
}

TEST_F(MemberHandlersTest, OpenedCardIsFoundAndBooksWithItsPassword) {
    auto opened = call<Command::OpenCard>(openCard(m_info, "200001"), 1);
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->result, 0);
    auto found = call<Command::QueryMember>(query(0, "200001"));
    ASSERT_EQ(found->members.items.size(), 1u);
    const Protocol::MemberRecord& member = found->members.items[0];
    EXPECT_EQ(member.memberName, "钱多多");
    EXPECT_EQ(member.cardName, "银卡");
    EXPECT_EQ(member.cardType, 1);
    EXPECT_EQ(member.shopCode, m_info.shopCode);
    EXPECT_EQ(member.validTo, 20991231u);
    EXPECT_EQ(member.recordFlags, 17u);
    EXPECT_EQ(member.extField1, "1990-05-01");
    EXPECT_EQ(member.memberId, opened->memberId);
    EXPECT_EQ(member.balance, 0.0f);
    // The new member shares the company mobile: the lookup by mobile now finds seven.
    EXPECT_EQ(call<Command::QueryMember>(query(6, "13588889999"))->members.header.memberCount, 7u);
    ASSERT_EQ(call<Command::Recharge>(recharge("200001", 50, 0, "246810"))->result, 0);
    // The card was opened with the digest of 246810, so an empty password is refused with 4. 50
    // yuan recharged minus 20 yuan paid leaves 3000 fen.
    EXPECT_EQ(call<Command::Consume>(consume(1, "200001", 20, 0, ""))->result, 4);
    EXPECT_EQ(call<Command::Consume>(consume(1, "200001", 20, 0, "246810"))->result, 0);
    EXPECT_EQ(balanceOf("200001"), 3000);
}

TEST_F(MemberHandlersTest, OpenCardRefusals) {
    // Without bit 1 in the feature mask, the dates sent are ignored and the card stores 19990101,
    // so even a validTo close to validFrom is accepted.
    auto withoutPeriod = openCard(m_info, "200002");
    withoutPeriod.icCardSerial = "IC200002";
    withoutPeriod.cardFeatureMask = 16;
    withoutPeriod.validTo = 20240102;
    ASSERT_EQ(call<Command::OpenCard>(withoutPeriod)->result, 0);
    EXPECT_EQ(queryInt("SELECT valid_to FROM members WHERE card_number = '200002'"), 19990101);

    // Starts each case from the same valid request for card 200003 and changes one field, so each
    // refusal can only come from that field.
    auto edit = [&](auto change) {
        Protocol::OpenCardRequest request = openCard(m_info, "200003");
        change(request);
        return request;
    };
    using R = Protocol::OpenCardRequest;
    struct Case {
        const char* what;
        R request;
        uint8_t expected;
    } cases[] = {
        {"existing card", openCard(m_info, "100001"), 1},
        {"existing card sent again with its IC serial", [&] {
             // Resending 200002 together with its IC serial is still refused as an existing card.
             R again = openCard(m_info, "200002");
             again.icCardSerial = "IC200002";
             return again;
         }(), 1},
        {"other merchant", edit([](R& r) { r.merchantCode = "M0002"; }), 2},
        {"empty card", edit([](R& r) { r.cardNumber = ""; }), 2},
        {"card too long", edit([](R& r) { r.cardNumber = std::string(31, '1'); }), 2},
        {"unknown card name", edit([](R& r) { r.cardName = "钻石卡"; }), 2},
        {"card kind 5", edit([](R& r) { r.cardKind = 5; }), 2},
        {"password not a digest", edit([](R& r) { r.swipePasswordDigest = "246810"; }), 2},
        {"bad mobile", edit([](R& r) { r.mobilePhone = "16812345678"; }), 2},
        {"discount 0", edit([](R& r) { r.discount = 0; }), 2},
        {"discount 10.5", edit([](R& r) { r.discount = 10.5f; }), 2},
        {"validity reversed", edit([](R& r) { r.validTo = 20231231; }), 2},
        {"photo outside the folder", edit([](R& r) { r.photoName = "../etc/passwd"; }), 2},
    };
    // Taken after 200002 was opened, so any refused case that added or changed a row would change
    // the totals.
    Snapshot before = snapshot();
    for (const Case& c : cases) EXPECT_EQ(call<Command::OpenCard>(c.request)->result, c.expected) << c.what;
    EXPECT_TRUE(snapshot() == before);
}

TEST_F(MemberHandlersTest, CardNamesOfTheSessionMerchant) {
    // The demo merchant has six card names. Another merchant's code yields none.
    auto names = call<Command::GetCardNames>({m_info.merchantCode}, 1);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->cardNames.items.size(), 6u);
    EXPECT_EQ(names->cardNames.items[0].cardName, "金卡");
    EXPECT_EQ(names->cardNames.items[4].cardName, "健身年卡");
    EXPECT_TRUE(call<Command::GetCardNames>({"M0002"}, 1)->cardNames.items.empty());
}

// ---- CHECK_IN, CHECK_OUT, GET_CHECK_IN_DETAILS ----

class MemberCheckInTest : public MemberHandlersTest {
protected:
    Protocol::GetCheckInDetailsRequest details(const std::string& card, uint32_t from = 20000101,
                                               uint32_t to = 20991231, uint32_t count = 1) {
        // Dates are YYYYMMDD numbers. count defaults to 1, so latest() gets only the newest visit.
        return {m_info.merchantCode, m_info.shopCode, card, "", 255, from, to, 0, count};
    }
    Protocol::CheckInRequest checkIn(const std::string& card, const std::string& remark = "器械区") {
        return {m_info.merchantCode, m_info.shopCode, card, remark, Server::Demo::kCashierName};
    }
    Protocol::CheckOutRequest checkOut(const std::string& visit, const std::string& remark = "") {
        Protocol::CheckOutRequest request;
        request.merchantCode = m_info.merchantCode;
        request.checkInId = visit;
        request.operatorName = Server::Demo::kCashierName;
        request.remark = remark;
        return request;
    }
    Protocol::CheckInRecord latest(const std::string& card) {
        auto reply = call<Command::GetCheckInDetails>(details(card));
        // latest() records a failure without stopping, and returns an empty record so the test
        // goes on to its own checks.
        EXPECT_TRUE(reply && reply->records.items.size() == 1);
        return reply && !reply->records.items.empty() ? reply->records.items[0] : Protocol::CheckInRecord{};
    }
};

TEST_F(MemberCheckInTest, VisitGoesInThenOutOnce) {
    ASSERT_EQ(call<Command::CheckIn>(checkIn("100005"))->result, 0);
    // A second check-in while a visit is open is refused with 2 and opens no new visit.
    EXPECT_EQ(call<Command::CheckIn>(checkIn("100005"))->result, 2) << "second check-in while inside";
    Protocol::CheckInRecord open = latest("100005");
    EXPECT_EQ(open.waitingCheckOut, 1);
    EXPECT_EQ(open.checkInRemark, "器械区");
    EXPECT_EQ(open.operatorName, Server::Demo::kCashierName);
    EXPECT_EQ(open.checkOutDate, 0u);

    // A remark given on check-out replaces the check-in remark on the same visit.
    ASSERT_EQ(call<Command::CheckOut>(checkOut(open.checkInId, "器械区+淋浴"))->result, 0);
    EXPECT_EQ(call<Command::CheckOut>(checkOut(open.checkInId))->result, 2) << "second check-out";
    Protocol::CheckInRecord closed = latest("100005");
    EXPECT_EQ(closed.checkInId, open.checkInId);
    EXPECT_EQ(closed.waitingCheckOut, 0);
    EXPECT_EQ(closed.checkInRemark, "器械区+淋浴");
    // Date and time are joined into one YYYYMMDDhhmmss number, so check-out can be compared with
    // check-in in one step.
    EXPECT_GE(closed.checkOutDate * 1000000ULL + closed.checkOutTime,
              open.checkInDate * 1000000ULL + open.checkInTime);
    EXPECT_EQ(call<Command::CheckIn>(checkIn("100005"))->result, 0) << "a new visit after check-out";
}

TEST_F(MemberCheckInTest, CheckOutWithoutRemarkKeepsTheCheckInRemark) {
    ASSERT_EQ(call<Command::CheckIn>(checkIn("100005", "游泳"))->result, 0);
    Protocol::CheckOutRequest request = checkOut(latest("100005").checkInId);
    // With presenceMap cleared and an empty remark, the visit keeps the remark given at check-in.
    request.presenceMap = 0;
    ASSERT_EQ(call<Command::CheckOut>(request)->result, 0);
    EXPECT_EQ(latest("100005").checkInRemark, "游泳");
}

TEST_F(MemberCheckInTest, CheckInRefusals) {
    // 100006 becomes a period card, so its refusal is for being frozen rather than for its card
    // type.
    ASSERT_TRUE(
        execSql("UPDATE members SET card_type = 4 WHERE card_number = '100006'"));  // frozen period card
    auto otherShop = checkIn("100005");
    otherShop.shopCode = "S02";
    // Check-in codes: 1 card not found, 2 other shop or already inside, 3 frozen, 4 expired, 5
    // card not a period card.
    struct Case {
        const char* what;
        Protocol::CheckInRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown card", checkIn("999999"), 1},
        {"deleted card", checkIn("100009"), 1},
        {"other shop", otherShop, 2},
        {"already inside", checkIn("100010"), 2},
        {"frozen", checkIn("100006"), 3},
        {"expired", checkIn("100008"), 4},
        {"stored-value card", checkIn("100001"), 5},
    };
    Snapshot before = snapshot();
    for (const Case& c : cases) EXPECT_EQ(call<Command::CheckIn>(c.request)->result, c.expected) << c.what;
    EXPECT_TRUE(snapshot() == before);
}

// An open visit the cashier cannot see (it began before the 90 days asked for) would block the member for
// good: the next check-in closes it with a remark. One the cashier sees still blocks until "签退".
TEST_F(MemberCheckInTest, AnOpenVisitOlderThanNinetyDaysIsClosedByTheNextCheckIn) {
    // Cases on either side of the 90-day line: a visit 91 or 400 days old is closed by the new
    // check-in, while one 90 or 30 days old still blocks with 2.
    const struct {
        int daysAgo;
        uint8_t result;
    } cases[] = {{91, 0}, {400, 0}, {90, 2}, {30, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.daysAgo);
        ASSERT_TRUE(execSql("DELETE FROM check_ins"));
        // The visit date is taken from now minus the days, as the DateNumber of ChinaTime, the
        // same form check_in_date holds.
        const uint32_t date =
            WexoCommon::DateNumber(WexoCommon::ChinaTime(std::time(nullptr) - c.daysAgo * 24 * 3600));
        ASSERT_TRUE(execSql("INSERT INTO check_ins(check_in_id, merchant_code, shop_code, member_id, check_in_date,"
                            " check_in_time, remark, operator) SELECT 'K_OPEN', 'M0001', 'S01', id, " +
                            std::to_string(date) + ", 80000, '游泳', 'cashier' FROM members WHERE card_number ="
                            " '100005'"));
        EXPECT_EQ(call<Command::CheckIn>(checkIn("100005"))->result, c.result);
        // Either way exactly one visit is open afterwards: the new one when the old was closed,
        // the old one when the check-in was refused.
        EXPECT_EQ(queryInt("SELECT COUNT(*) FROM check_ins WHERE waiting = 1"), 1) << "one open visit";
        const bool closed = c.result == 0;
        EXPECT_EQ(queryInt("SELECT waiting FROM check_ins WHERE check_in_id = 'K_OPEN'"), closed ? 0 : 1);
        // The closed visit keeps its remark with a note appended, and it gets a check-out date.
        EXPECT_EQ(queryInt("SELECT COUNT(*) FROM check_ins WHERE check_in_id = 'K_OPEN' AND remark ="
                           " '游泳（超过90天未签退，已在下次签入时自动签退）' AND check_out_date > 0"),
                  closed ? 1 : 0);
    }
}

TEST_F(MemberCheckInTest, CheckOutRefusals) {
    // The newest visit of 100010 is a seeded open one, and that of 100005 a seeded finished one.
    std::string waiting = latest("100010").checkInId;   // seeded open visit
    std::string finished = latest("100005").checkInId;  // seeded finished visit
    auto otherMerchant = checkOut(waiting);
    otherMerchant.merchantCode = "M0002";
    // Check-out codes: 1 visit of another merchant, 2 already closed, 3 unknown id, 4 member in
    // status 2. The refused visit stays open.
    EXPECT_EQ(call<Command::CheckOut>(otherMerchant)->result, 1);
    EXPECT_EQ(call<Command::CheckOut>(checkOut(finished))->result, 2);
    EXPECT_EQ(call<Command::CheckOut>(checkOut("K00000000999999"))->result, 3);
    ASSERT_TRUE(execSql("UPDATE members SET status = 2 WHERE card_number = '100010'"));
    EXPECT_EQ(call<Command::CheckOut>(checkOut(waiting))->result, 4);
    EXPECT_EQ(latest("100010").waitingCheckOut, 1);
}

TEST_F(MemberCheckInTest, DetailsAreTheNewestVisitsWithinTheDates) {
    // A finished visit far older than the seeded ones, used to test the date bounds and the order.
    ASSERT_TRUE(
        execSql("INSERT INTO check_ins(check_in_id, merchant_code, shop_code, member_id, check_in_date,"
                " check_in_time, check_out_date, check_out_time, remark, operator, waiting) SELECT"
                " 'K_OLD', 'M0001', 'S01', id, 20100301, 80000, 20100301, 93015, '旧记录', 'cashier', 0 FROM"
                " members WHERE card_number = '100005'"));
    auto old = call<Command::GetCheckInDetails>(details("100005", 20100301, 20100302, 5));
    ASSERT_EQ(old->records.items.size(), 1u);
    EXPECT_EQ(old->records.header, 1u);
    EXPECT_EQ(old->records.items[0].checkInId, "K_OLD");
    EXPECT_EQ(old->records.items[0].checkOutTime, 93015u);
    // A range that starts the day after the old visit excludes it.
    EXPECT_TRUE(
        call<Command::GetCheckInDetails>(details("100005", 20100302, 20100310))->records.items.empty());
    auto all = call<Command::GetCheckInDetails>(details("100005", 20000101, 20991231, 10));
    // The old visit plus the two seeded ones for 100005, newest first, so the old one comes last.
    ASSERT_EQ(all->records.items.size(), 3u);
    EXPECT_EQ(all->records.items[2].checkInId, "K_OLD") << "newest first";
    EXPECT_LT(all->records.items[1].checkInDate, all->records.items[0].checkInDate);
    EXPECT_TRUE(call<Command::GetCheckInDetails>(details("999999"))->records.items.empty());
    auto foreign = details("100005");
    foreign.merchantCode = "M0002";
    EXPECT_TRUE(call<Command::GetCheckInDetails>(foreign)->records.items.empty());
}

// ---- Demo data ----

TEST(MemberSeedTest, LargeMembersAddGeneratedCards) {
    Server::Database db;
    ASSERT_TRUE(db.open(":memory:"));
    ASSERT_TRUE(Server::CreateSchema(db)) << db.error();
    // Judging by the counts, 2000 generated cards are added to the 40 demo members, and all 2040
    // card numbers are distinct.
    ASSERT_TRUE(Server::SeedDemo(db, Server::SeedOptions{0, 2000})) << db.error();
    Server::Statement count = db.prepare("SELECT COUNT(*), COUNT(DISTINCT card_number) FROM members");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt(0), 2040);
    EXPECT_EQ(count.columnInt(1), 2040);
    // Rewinds the statement while db is still open. Declared after db, it is also destroyed first.
    count.reset();
}

}  // namespace
