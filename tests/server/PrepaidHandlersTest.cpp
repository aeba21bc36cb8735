/*
 * Exercises the back office's prepaid handlers (package orders and item use, punch-card purchase
 * and use, staff commissions on punch-card uses, and course orders and class consumption) by
 * sending protocol requests through the fixture's call and reading the resulting rows back from
 * its database. Each test starts from the fixture's demo data plus two members made in SetUp with
 * 50000 fen each. The request builders fill in the session's merchant and shop codes, so a case
 * only changes the field it is about. Refusal tests take a bookedState snapshot before a table of
 * cases and compare it after each refused call, so a handler that writes anything before refusing
 * fails. CommissionTest first buys and uses punch-card items to get the serial numbers that
 * commissions must name.
 */
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/Md5.h"
#include "tests/server/BackOfficeFixture.h"

using namespace ServerTest;
using Protocol::Command;

namespace {

// Every member made by addMember has this password. The request builders send its MD5, and
// checkDigest folds it in, so changing it here changes all of them together.
constexpr const char* kPassword = "888888";

class PrepaidHandlersTest : public BackOfficeFixture {
protected:
    // The base SetUp must run first because addMember needs its database and m_info. m_today is
    // read once, so every check in a test compares against the same day.
    void SetUp() override {
        BackOfficeFixture::SetUp();
        m_today = WexoCommon::DateNumber(WexoCommon::NowUtc8());
        // Both members start at 50000 fen, and the balance checks subtract from that. For example,
        // a card-paid TC001 order leaves 50000 - 29800 = 20200.
        m_member = addMember("P880001", 50000);
        m_other = addMember("P880002", 50000);
    }

    // A member of the demo merchant with password kPassword; returns its id.
    int64_t addMember(const std::string& card, int64_t balanceFen, uint8_t cardType = 1) {
        // The member gets the session's merchant and shop codes, so handlers called with m_info's
        // codes find it. card_type defaults to 1; BuyRefusalsChangeNothing passes 2 for a card
        // that buying refuses with 4. The id comes from lastInsertId, so it is read straight after
        // run.
        Server::Statement insert = m_db.prepare(
            "INSERT INTO members(merchant_code, shop_code, card_number, card_type, swipe_password_md5,"
            " member_name, balance_fen) VALUES(?,?,?,?,?,?,?)");
        insert.bind(1, m_info.merchantCode).bind(2, m_info.shopCode).bind(3, card).bind(4, int64_t{cardType});
        EXPECT_TRUE(
            insert.bind(5, WexoCommon::Md5Hex(kPassword)).bind(6, "测试会员").bind(7, balanceFen).run());
        return m_db.lastInsertId();
    }

    // ASSERT_TRUE in this void helper ends only the helper, not the calling test. The message
    // carries the statement and the database error.
    void execute(const std::string& sql) { ASSERT_TRUE(m_db.exec(sql)) << sql << ": " << m_db.error(); }

    // Member ids go on the wire as decimal text. The tests use 999999 as an id that no member has.
    std::string id(int64_t memberId) const { return std::to_string(memberId); }
    int64_t balance(int64_t memberId) {
        return queryInt("SELECT balance_fen FROM members WHERE id = " + std::to_string(memberId));
    }

    // Everything a booking can change, so that a refusal can be shown to change nothing.
    std::vector<int64_t> bookedState() {
        // Most queries fold a row count and a summed column into one number, as count times 1000
        // or 100000 plus the sum. A new row or a changed remainder therefore alters the value.
        // IFNULL makes a sum over no rows 0 instead of NULL.
        std::vector<int64_t> state;
        for (const char* sql : {
                 "SELECT SUM(balance_fen) FROM members",
                 "SELECT COUNT(*) FROM prepaid_bookings",
                 "SELECT COUNT(*) * 1000 + SUM(status) FROM member_packages",
                 "SELECT COUNT(*) * 100000 + IFNULL(SUM(remaining_centi), 0) FROM member_package_items",
                 "SELECT COUNT(*) * 100000 + IFNULL(SUM(remaining), 0) FROM member_times",
                 "SELECT IFNULL(SUM(remaining_units), 0) FROM course_orders",
                 "SELECT COUNT(*) FROM times_commissions",
             })
            state.push_back(queryInt(sql));
        return state;
    }

    // The defaults are mode 1, consume kind 1 and 29800, the amount the card-paid test expects to
    // be taken and booked. amountFen is a float in fen, whereas BuyTimesRequest's paid amount is
    // in yuan. The tests show that mode 1 keeps a member's earlier packages and mode 0 deletes
    // them. Kind 1 takes the card balance; kinds 5 and 6 leave it alone.
    Protocol::OrderPackageRequest orderRequest(int64_t memberId, const std::string& packageKey,
                                               uint8_t mode = 1, uint8_t consumeKind = 1,
                                               float amountFen = 29800) {
        return {m_info.merchantCode,
                m_info.shopCode,
                consumeKind,
                id(memberId),
                packageKey,
                mode,
                amountFen,
                WexoCommon::Md5Hex(kPassword),
                1,
                "cashier"};
    }

    // Returns 255 when no reply arrives. No case expects that value, so a lost reply fails the
    // comparison instead of dereferencing an empty reply.
    uint8_t order(const Protocol::OrderPackageRequest& request) {
        auto reply = call<Command::OrderPackage>(request);
        return reply ? reply->result : 255;
    }

    // Asks for up to 100 rows starting at row 0. An empty vector stands for both "no items" and
    // "no reply".
    std::vector<Protocol::PackageItem> packageItems(int64_t memberId) {
        auto reply = call<Command::GetPackageDetails>({m_info.merchantCode, id(memberId), 0, 100});
        return reply ? reply->items.items : std::vector<Protocol::PackageItem>{};
    }

    // The quantity is a float, as typed at the till. The handler books it in hundredths, so 1.5
    // becomes quantity 150 in ItemConsumptionTakesTheQuantityAsTyped.
    Protocol::PackageItemConsumeRequest consumeRequest(int64_t memberId, const std::string& itemKey,
                                                       float quantity) {
        return {m_info.merchantCode,
                m_info.shopCode,
                id(memberId),
                itemKey,
                quantity,
                WexoCommon::Md5Hex(kPassword),
                1,
                "cashier"};
    }

    // paidYuan is in yuan: 76.5 for 3 uses at 25.50 takes 7650 fen from a card-paid balance. Bonus
    // uses add to the bought ones, so 3 plus 1 gives totalTimes 4.
    Protocol::BuyTimesRequest buyRequest(const std::string& card, const std::string& name, uint32_t uses,
                                         uint32_t bonus, float paidYuan, uint8_t consumeKind = 1) {
        return {m_info.merchantCode,
                m_info.shopCode,
                consumeKind,
                card,
                1,
                paidYuan,
                name,
                uses,
                bonus,
                WexoCommon::Md5Hex(kPassword),
                1,
                "cashier"};
    }

    std::vector<Protocol::TimesItem> timesItems(const std::string& card) {
        auto reply = call<Command::GetTimesCardDetails>({m_info.merchantCode, card, 1});
        return reply ? reply->items.items : std::vector<Protocol::TimesItem>{};
    }

    // The punch-card digest the cashier sends: MD5 of the card number and the password digest.
    static std::string checkDigest(const std::string& card, const std::string& password = kPassword) {
        // Ties the digest to the card. A request that carries only MD5 of the password, as in
        // UseRefusalsChangeNothing, is refused with 3.
        return WexoCommon::Md5Hex(card + WexoCommon::Md5Hex(password));
    }

    Protocol::TimesItemConsumeRequest useRequest(const std::string& card, const std::string& key,
                                                 uint32_t uses) {
        // Filled in field by field, so any field not set here keeps its default. The digest is
        // built from this request's own card number, so a request for another card gets a matching
        // digest.
        Protocol::TimesItemConsumeRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.cardNumber = card;
        request.timesKey = key;
        request.useTimes = uses;
        request.checkDigest = checkDigest(card);
        request.operatorName = "cashier";
        return request;
    }

    // Gives the member an order of the demo course `course`; returns the order key.
    std::string orderCourse(int64_t memberId, const std::string& course, int64_t ordered, int64_t remaining,
                            int64_t orderDate, int64_t endDate = 19990101) {
        // INSERT ... SELECT copies the merchant, shop and course id from the demo course with that
        // name, and the price is fixed at 100000 fen. A name no course has inserts no row. Orders
        // with the default end date are consumed in CourseConsumptionBooksTheHoursOfAClassTime,
        // while the 20200301 end of the "course ended" case is refused with 3.
        Server::Statement insert = m_db.prepare(
            "INSERT INTO course_orders(merchant_code, shop_code, member_id, course_id, ordered_units,"
            " remaining_units, price_fen, order_date, end_date)"
            " SELECT merchant_code, shop_code, ?, id, ?, ?, 100000, ?, ? FROM courses WHERE name = ?");
        insert.bind(1, memberId).bind(2, ordered).bind(3, remaining).bind(4, orderDate).bind(5, endDate);
        EXPECT_TRUE(insert.bind(6, course).run());
        return std::to_string(m_db.lastInsertId());
    }

    // Returns "" when no course has that name. Otherwise the key is the course row id as text,
    // which GetOrderedCourses reports as courseScheduleKey.
    std::string courseKey(const std::string& name) {
        Server::Statement select = m_db.prepare("SELECT id FROM courses WHERE name = ?");
        std::string key = select.bind(1, name).step() ? std::to_string(select.columnInt(0)) : "";
        select.reset();
        return key;
    }

    Protocol::CourseConsumeRequest courseRequest(int64_t memberId, const std::string& orderKey,
                                                 uint32_t units, const std::string& timeKey) {
        // The consumption is dated m_today, the same day the course tests use as the order date of
        // the orders they consume.
        return {
            orderKey, m_info.merchantCode, m_info.shopCode, id(memberId), units, timeKey, "cashier", "", 0,
            m_today};
    }

    // Today's date number, in the same form as the literal dates such as 20200101 that the tests
    // store and compare against it.
    uint32_t m_today = 0;
    // Two members of the session merchant. The second shows that one member's orders, items and
    // uses never reach the other.
    int64_t m_member = 0;
    int64_t m_other = 0;
};

// ---- demo data ----

TEST_F(PrepaidHandlersTest, DemoCardsHoldPackagesPunchCardsAndCourses) {
    // The demo member is found by card number and then sent by id. Package and course queries take
    // member ids, while punch-card queries take card numbers.
    std::string zhang = id(queryInt("SELECT id FROM members WHERE card_number = '100001'"));
    auto packages = call<Command::GetPackageDetails>({m_info.merchantCode, zhang, 0, 100});
    ASSERT_TRUE(packages);
    ASSERT_EQ(packages->items.items.size(), 3u);
    EXPECT_EQ(packages->items.items[0].packageItemName, "洗剪吹");
    EXPECT_FLOAT_EQ(packages->items.items[0].remaining, 3.0f);
    EXPECT_EQ(packages->items.items[0].valid, 1);

    std::vector<Protocol::TimesItem> times = timesItems("100001");
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(times[0].timesItemName, "洗车");
    EXPECT_EQ(times[0].remainingTimes, 8u);

    Protocol::GetOrderedCoursesRequest request;
    request.merchantCode = m_info.merchantCode;
    request.shopCode = m_info.shopCode;
    request.memberId = zhang;
    // The window runs from 20000101 to today, so it covers the demo card's course order.
    request.fromDate = 20000101;
    request.toDate = m_today;
    auto courses = call<Command::GetOrderedCourses>(request);
    ASSERT_TRUE(courses);
    ASSERT_EQ(courses->courses.items.size(), 1u);
    EXPECT_EQ(courses->courses.items[0].courseName, "少儿钢琴");
    EXPECT_EQ(courses->courses.items[0].remainingUnits, 15u);

    // The demo card's password is 123456, and its first item can be used.
    auto use = useRequest("100001", times[0].timesKey, 1);
    // The default digest is built from kPassword, so the demo card's own password replaces it. A
    // successful use takes the first item from 8 uses to 7.
    use.checkDigest = checkDigest("100001", "123456");
    auto used = call<Command::TimesItemConsume>(use);
    ASSERT_TRUE(used);
    EXPECT_EQ(used->result, 0);
    EXPECT_EQ(used->remainingAfterTimes, 7u);
}

// ---- packages ----

TEST_F(PrepaidHandlersTest, PackagesOfTheSessionMerchantPageByPage) {
    // "*" with rows 0 to 100 lists all five of the session merchant's offers, and header carries
    // their total.
    auto all = call<Command::GetPackages>({m_info.merchantCode, m_info.shopCode, "*", 0, 100});
    ASSERT_TRUE(all);
    ASSERT_EQ(all->offers.items.size(), 5u);
    EXPECT_EQ(all->offers.header, 5u);
    EXPECT_EQ(all->offers.items[0].packageKey, "TC001");
    EXPECT_EQ(all->offers.items[0].offerText1, "美发护理套餐");
    EXPECT_EQ(all->offers.items[0].periodMonths, 3u);
    // TC004, at index 3, has a period of 0 months. OrderPaidInCashOrByBankCardLeavesTheBalance
    // shows that this yields the unlimited expiry date.
    EXPECT_EQ(all->offers.items[3].periodMonths, 0u);

    // Starting at row 1 and taking 2 rows returns TC002 and TC003, yet header still reads 5. So
    // header is the total count, not the page size.
    auto page = call<Command::GetPackages>({m_info.merchantCode, m_info.shopCode, "*", 1, 2});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->offers.items.size(), 2u);
    EXPECT_EQ(page->offers.items[0].packageKey, "TC002");
    EXPECT_EQ(page->offers.items[1].packageKey, "TC003");
    EXPECT_EQ(page->offers.header, 5u);

    // Another merchant's code gets an empty list, not a failed reply.
    auto foreign = call<Command::GetPackages>({"M0002", m_info.shopCode, "*", 0, 100});
    ASSERT_TRUE(foreign);
    EXPECT_TRUE(foreign->offers.items.empty());
}

TEST_F(PrepaidHandlersTest, OrderPaidByCardTakesTheBalanceAndGivesTheItems) {
    // Consume kind 1 pays from the card, leaving 50000 - 29800 = 20200 fen. The order_package
    // booking under the reply's serial number records 29800.
    auto reply = call<Command::OrderPackage>(orderRequest(m_member, "TC001", 1, 1, 29800));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result, 0);
    EXPECT_EQ(reply->orderedPackageName, "美发护理套餐");
    EXPECT_EQ(balance(m_member), 50000 - 29800);
    EXPECT_EQ(
        queryInt(
            "SELECT amount_fen FROM prepaid_bookings WHERE kind = 'order_package' AND serial_number = '" +
            reply->serialNumber + "'"),
        29800);

    std::vector<Protocol::PackageItem> items = packageItems(m_member);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].packageName, "美发护理套餐");
    EXPECT_EQ(items[0].packageItemName, "洗剪吹");
    EXPECT_FLOAT_EQ(items[0].remaining, 5.0f);
    EXPECT_FLOAT_EQ(items[1].remaining, 2.0f);
    EXPECT_EQ(items[0].valid, 1);
    // TC001 has a 3-month period, so its items expire after today but not at kUnlimitedEndDate.
    EXPECT_GT(items[0].expiryDate, m_today);
    EXPECT_NE(items[0].expiryDate, WexoCommon::kUnlimitedEndDate);
    // An order for one member gives the other member no items.
    EXPECT_TRUE(packageItems(m_other).empty());
}

TEST_F(PrepaidHandlersTest, OrderPaidInCashOrByBankCardLeavesTheBalance) {
    // Kinds 5 and 6 are paid outside the card, so the balance stays at 50000, and the newest
    // booking records the kind. Ordering TC004 twice in mode 1 keeps both orders, giving 2 items.
    for (uint8_t consumeKind : {5, 6}) {
        ASSERT_EQ(order(orderRequest(m_member, "TC004", 1, consumeKind, 12000)), 0);
        EXPECT_EQ(balance(m_member), 50000);
        EXPECT_EQ(queryInt("SELECT consume_kind FROM prepaid_bookings ORDER BY id DESC"), consumeKind);
    }
    std::vector<Protocol::PackageItem> items = packageItems(m_member);
    ASSERT_EQ(items.size(), 2u);
    // TC004's period of 0 months yields kUnlimitedEndDate.
    EXPECT_EQ(items[0].expiryDate, WexoCommon::kUnlimitedEndDate);
}

TEST_F(PrepaidHandlersTest, OrderKeepsOrDeletesTheOldPackage) {
    // Mode 1 adds TC004's items to TC001's three, giving 4 rows, with TC001's first and TC004's
    // last.
    ASSERT_EQ(order(orderRequest(m_member, "TC001", 1, 5)), 0);
    ASSERT_EQ(order(orderRequest(m_member, "TC004", 1, 5)), 0);
    std::vector<Protocol::PackageItem> kept = packageItems(m_member);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].packageName, "美发护理套餐");
    EXPECT_EQ(kept[3].packageName, "儿童理发套餐");
    // m_other gets a TC001 as well, to show that a mode 0 order for m_member leaves it untouched.
    ASSERT_EQ(order(orderRequest(m_other, "TC001", 1, 5)), 0);

    // Mode 0 deletes the member's earlier packages before adding TC002, so only TC002's three
    // items remain.
    ASSERT_EQ(order(orderRequest(m_member, "TC002", 0, 5)), 0);
    std::vector<Protocol::PackageItem> replaced = packageItems(m_member);
    ASSERT_EQ(replaced.size(), 3u);
    for (const Protocol::PackageItem& item : replaced) EXPECT_EQ(item.packageName, "美容焕肤套餐");
    // The deleted packages' items can no longer be used; another member's package is untouched.
    auto used = call<Command::PackageItemConsume>(consumeRequest(m_member, kept[0].itemKey, 1));
    ASSERT_TRUE(used);
    // 2 is the same code ItemConsumptionRefusalsChangeNothing gets for an item key that does not
    // exist.
    EXPECT_EQ(used->result, 2);
    EXPECT_EQ(packageItems(m_other).size(), 3u);
}

TEST_F(PrepaidHandlersTest, OrderRefusalsChangeNothing) {
    // Both members start with 50000 fen, so only status or valid_to can cause their refusals,
    // never the balance.
    int64_t frozen = addMember("P880003", 50000), expired = addMember("P880004", 50000);
    execute("UPDATE members SET status = 1 WHERE id = " + id(frozen));
    execute("UPDATE members SET valid_to = 20200101 WHERE id = " + id(expired));
    // This first order brings m_member to 20200 fen, so the 68000 fen in "balance too low" is more
    // than the card holds.
    ASSERT_EQ(order(orderRequest(m_member, "TC001")), 0);
    auto wrongPassword = orderRequest(m_member, "TC002");
    wrongPassword.passwordDigest = WexoCommon::Md5Hex("000000");
    auto foreign = orderRequest(m_member, "TC002");
    foreign.merchantCode = "M0002";
    auto negative = orderRequest(m_member, "TC002", 1, 5, -100);
    struct Case {
        const char* what;
        Protocol::OrderPackageRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown member", orderRequest(999999, "TC002"), 1},
        {"unknown package", orderRequest(m_member, "TC999"), 2},
        {"another merchant", foreign, 3},
        {"unknown payment kind", orderRequest(m_member, "TC002", 0, 2), 3},
        {"unknown operation", orderRequest(m_member, "TC002", 2), 3},
        {"negative amount", negative, 3},
        {"balance too low", orderRequest(m_member, "TC002", 0, 1, 68000), 4},
        {"frozen", orderRequest(frozen, "TC002"), 5},
        {"wrong password", wrongPassword, 6},
        {"expired", orderRequest(expired, "TC002"), 7},
    };
    // The snapshot is taken after all setup writes and compared after every case. A case that
    // writes anything therefore fails even when its result code is right.
    std::vector<int64_t> before = bookedState();
    for (const Case& c : cases) {
        EXPECT_EQ(order(c.request), c.expected) << c.what;
        EXPECT_EQ(bookedState(), before) << c.what;
    }
}

TEST_F(PrepaidHandlersTest, ItemConsumptionTakesTheQuantityAsTyped) {
    // TC001 gives item 0 five units, so taking 1.5 leaves 3.5.
    ASSERT_EQ(order(orderRequest(m_member, "TC001")), 0);
    std::string key = packageItems(m_member)[0].itemKey;
    auto first = call<Command::PackageItemConsume>(consumeRequest(m_member, key, 1.5f));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->result, 0);
    EXPECT_FLOAT_EQ(first->remainingAfter, 3.5f);
    EXPECT_FLOAT_EQ(packageItems(m_member)[0].remaining, 3.5f);
    EXPECT_EQ(
        queryInt("SELECT quantity FROM prepaid_bookings WHERE serial_number = '" + first->serialNumber + "'"),
        150);

    // Taking the remaining 3.5 leaves exactly 0 and is booked under a new serial number. A further
    // 0.5 is refused with 3 because nothing is left.
    auto rest = call<Command::PackageItemConsume>(consumeRequest(m_member, key, 3.5f));
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->result, 0);
    EXPECT_FLOAT_EQ(rest->remainingAfter, 0.0f);
    EXPECT_NE(rest->serialNumber, first->serialNumber);
    auto nothingLeft = call<Command::PackageItemConsume>(consumeRequest(m_member, key, 0.5f));
    ASSERT_TRUE(nothingLeft);
    EXPECT_EQ(nothingLeft->result, 3);
}

TEST_F(PrepaidHandlersTest, ItemConsumptionRefusalsChangeNothing) {
    int64_t frozen = addMember("P880003", 0), expired = addMember("P880004", 0);
    // The orders are paid in cash (kind 5), so the two zero-balance members can order. They are
    // frozen or expired only afterwards, so these orders are not refused.
    for (int64_t member : {m_member, m_other, frozen, expired})
        ASSERT_EQ(order(orderRequest(member, "TC001", 1, 5)), 0);
    // Item 1 has 2 units left, so 2.5 in "more than is left" exceeds it.
    std::string key = packageItems(m_member)[1].itemKey;  // 头皮护理 x 2
    std::string othersKey = packageItems(m_other)[1].itemKey;
    std::string frozenKey = packageItems(frozen)[1].itemKey, expiredKey = packageItems(expired)[1].itemKey;
    execute("UPDATE members SET status = 1 WHERE id = " + id(frozen));
    execute("UPDATE members SET valid_to = 20200101 WHERE id = " + id(expired));
    // A past expiry date on m_other's package makes its item refused with 4 and listed with valid
    // 0.
    execute("UPDATE member_packages SET expiry_date = 20200101 WHERE member_id = " + id(m_other));
    auto wrongPassword = consumeRequest(m_member, key, 1);
    // The digest of a password other than kPassword, so it does not match.
    wrongPassword.passwordDigest = WexoCommon::Md5Hex("");
    auto foreign = consumeRequest(m_member, key, 1);
    // A shop code other than the session's. It is refused with 5, the same code as zero and
    // negative quantities.
    foreign.shopCode = "S99";
    auto othersExpired = consumeRequest(m_other, othersKey, 1);
    struct Case {
        const char* what;
        Protocol::PackageItemConsumeRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown member", consumeRequest(999999, key, 1), 1},
        {"unknown item", consumeRequest(m_member, "99999", 1), 2},
        {"not a key", consumeRequest(m_member, key + "x", 1), 2},
        {"another member's item", consumeRequest(m_member, othersKey, 1), 2},
        {"more than is left", consumeRequest(m_member, key, 2.5f), 3},
        {"package expired", othersExpired, 4},
        {"another shop", foreign, 5},
        {"zero quantity", consumeRequest(m_member, key, 0), 5},
        {"negative quantity", consumeRequest(m_member, key, -1), 5},
        {"frozen", consumeRequest(frozen, frozenKey, 1), 6},
        {"expired member", consumeRequest(expired, expiredKey, 1), 7},
        {"wrong password", wrongPassword, 8},
    };
    // ASSERT_TRUE on the reply stops at a lost reply instead of reading result from an empty one.
    std::vector<int64_t> before = bookedState();
    for (const Case& c : cases) {
        auto reply = call<Command::PackageItemConsume>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
        EXPECT_EQ(bookedState(), before) << c.what;
    }
    // The expired package's item is still listed, but with valid 0.
    EXPECT_EQ(packageItems(m_other)[1].valid, 0);
}

// ---- punch cards ----

TEST_F(PrepaidHandlersTest, PunchCardKindsOfTheSessionMerchant) {
    // The session merchant has four punch-card kinds. The first is listed with unitPrice 25.5, the
    // same yuan price that buying and the commission requests use.
    auto names = call<Command::GetTimesCardNames>({m_info.merchantCode});
    ASSERT_TRUE(names);
    ASSERT_EQ(names->names.items.size(), 4u);
    EXPECT_EQ(names->names.items[0].timesName, "洗车");
    EXPECT_FLOAT_EQ(names->names.items[0].unitPrice, 25.5f);
    auto foreign = call<Command::GetTimesCardNames>({"M0002"});
    ASSERT_TRUE(foreign);
    EXPECT_TRUE(foreign->names.items.empty());
}

TEST_F(PrepaidHandlersTest, BuyingUsesAddsToTheMembersItemAndPaysByCard) {
    // 3 uses plus 1 bonus, paid by card at 76.5 yuan, takes 7650 fen and gives a total of 4.
    auto first = call<Command::BuyTimes>(buyRequest("P880001", "洗车", 3, 1, 76.5f));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->result, 0);
    EXPECT_EQ(first->boughtName, "洗车");
    EXPECT_EQ(first->totalTimes, 4u);
    EXPECT_EQ(balance(m_member), 50000 - 7650);

    // Buying the same kind again adds to the member's existing item (4 + 2 = 6), and paying in
    // cash (kind 5) leaves the balance.
    auto again = call<Command::BuyTimes>(buyRequest("P880001", "洗车", 2, 0, 51.0f, 5));
    ASSERT_TRUE(again);
    ASSERT_EQ(again->result, 0);
    EXPECT_EQ(again->totalTimes, 6u);
    EXPECT_EQ(balance(m_member), 50000 - 7650);
    // A different kind, paid with kind 6, makes a second item, so the card lists two.
    ASSERT_EQ(call<Command::BuyTimes>(buyRequest("P880001", "足疗", 1, 0, 68.0f, 6))->result, 0);

    std::vector<Protocol::TimesItem> items = timesItems("P880001");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].timesItemName, "洗车");
    EXPECT_EQ(items[0].remainingTimes, 6u);
    EXPECT_FLOAT_EQ(items[0].itemRate, 25.5f);
    EXPECT_EQ(items[1].timesItemName, "足疗");
    EXPECT_TRUE(timesItems("P880002").empty());
    // The purchase's booking records the bonus count, 1 here.
    EXPECT_EQ(
        queryInt("SELECT bonus FROM prepaid_bookings WHERE serial_number = '" + first->serialNumber + "'"),
        1);
}

TEST_F(PrepaidHandlersTest, BuyRefusalsChangeNothing) {
    addMember("P880003", 50000);
    addMember("P880004", 50000);
    // Card type 2 is the type that buying refuses with 4.
    addMember("P880005", 50000, 2);
    execute("UPDATE members SET status = 1 WHERE card_number = 'P880003'");
    execute("UPDATE members SET valid_to = 20200101 WHERE card_number = 'P880004'");
    auto wrongPassword = buyRequest("P880001", "洗车", 1, 0, 25.5f);
    // 123456 is the demo card's password, not this member's, so the digest does not match.
    wrongPassword.passwordDigest = WexoCommon::Md5Hex("123456");
    auto foreign = buyRequest("P880001", "洗车", 1, 0, 25.5f);
    foreign.merchantCode = "M0002";
    struct Case {
        const char* what;
        Protocol::BuyTimesRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown kind", buyRequest("P880001", "洗头", 1, 0, 10), 1},
        {"unknown card", buyRequest("P889999", "洗车", 1, 0, 25.5f), 2},
        {"frozen", buyRequest("P880003", "洗车", 1, 0, 25.5f), 3},
        {"points card", buyRequest("P880005", "洗车", 1, 0, 25.5f), 4},
        {"another merchant", foreign, 5},
        {"no uses", buyRequest("P880001", "洗车", 0, 2, 0), 5},
        {"unknown payment kind", buyRequest("P880001", "洗车", 1, 0, 25.5f, 3), 5},
        {"balance too low", buyRequest("P880001", "洗车", 20, 0, 510.0f), 6},
        {"expired", buyRequest("P880004", "洗车", 1, 0, 25.5f), 7},
        {"wrong password", wrongPassword, 8},
    };
    // In "balance too low", 20 uses at 25.50 cost 510.00 yuan, which is 51000 fen and over the
    // 50000 fen balance.
    std::vector<int64_t> before = bookedState();
    for (const Case& c : cases) {
        auto reply = call<Command::BuyTimes>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
        EXPECT_EQ(bookedState(), before) << c.what;
    }
}

TEST_F(PrepaidHandlersTest, UsingPunchCardUsesCountsDown) {
    // 5 uses at 25.50 yuan is 127.5, paid by card.
    ASSERT_EQ(call<Command::BuyTimes>(buyRequest("P880001", "洗车", 5, 0, 127.5f))->result, 0);
    std::string key = timesItems("P880001")[0].timesKey;
    // Using 2 of 5 leaves 3, using 3 more reaches 0, and one further use is refused with 2.
    auto used = call<Command::TimesItemConsume>(useRequest("P880001", key, 2));
    ASSERT_TRUE(used);
    ASSERT_EQ(used->result, 0);
    EXPECT_EQ(used->remainingAfterTimes, 3u);
    EXPECT_EQ(timesItems("P880001")[0].remainingTimes, 3u);
    ASSERT_EQ(call<Command::TimesItemConsume>(useRequest("P880001", key, 3))->result, 0);
    EXPECT_EQ(call<Command::TimesItemConsume>(useRequest("P880001", key, 1))->result, 2);
}

TEST_F(PrepaidHandlersTest, UseRefusalsChangeNothing) {
    addMember("P880003", 50000);
    addMember("P880004", 50000);
    // Each card buys 2 uses in cash. Cards are frozen or expired only afterwards, so these
    // purchases succeed.
    for (const char* card : {"P880001", "P880002", "P880003", "P880004"})
        ASSERT_EQ(call<Command::BuyTimes>(buyRequest(card, "足疗", 2, 0, 136.0f, 5))->result, 0);
    std::string key = timesItems("P880001")[0].timesKey, othersKey = timesItems("P880002")[0].timesKey;
    std::string frozenKey = timesItems("P880003")[0].timesKey, expiredKey = timesItems("P880004")[0].timesKey;
    execute("UPDATE members SET status = 1 WHERE card_number = 'P880003'");
    execute("UPDATE members SET valid_to = 20200101 WHERE card_number = 'P880004'");
    auto plainDigest = useRequest("P880001", key, 1);
    // A digest of the password alone, without the card number. checkDigest mixes the card in, so
    // this one is refused with 3.
    plainDigest.checkDigest = WexoCommon::Md5Hex(kPassword);
    auto foreign = useRequest("P880001", key, 1);
    foreign.merchantCode = "M0002";
    struct Case {
        const char* what;
        Protocol::TimesItemConsumeRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown item", useRequest("P880001", "99999", 1), 1},
        {"another member's item", useRequest("P880001", othersKey, 1), 1},
        {"more than is left", useRequest("P880001", key, 3), 2},
        {"password digest without the card", plainDigest, 3},
        {"another merchant", foreign, 4},
        {"no uses", useRequest("P880001", key, 0), 4},
        {"expired", useRequest("P880004", expiredKey, 1), 4},
        {"unknown card", useRequest("P889999", key, 1), 5},
        {"frozen", useRequest("P880003", frozenKey, 1), 6},
    };
    // The codes differ from buying's. Here an unknown card is 5, and an expired member shares 4
    // with another merchant and zero uses.
    std::vector<int64_t> before = bookedState();
    for (const Case& c : cases) {
        auto reply = call<Command::TimesItemConsume>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
        EXPECT_EQ(bookedState(), before) << c.what;
    }
}

// SetUp buys 10 wash and 10 massage uses for P880001 in cash, then uses 2 wash and 1 massage.
// Commission requests must name these uses' serial numbers and item keys.
class CommissionTest : public PrepaidHandlersTest {
protected:
    void SetUp() override {
        PrepaidHandlersTest::SetUp();
        ASSERT_EQ(call<Command::BuyTimes>(buyRequest("P880001", "洗车", 10, 0, 255.0f, 5))->result, 0);
        ASSERT_EQ(call<Command::BuyTimes>(buyRequest("P880001", "推拿", 10, 0, 880.0f, 5))->result, 0);
        // Relies on the list giving wash before massage, the order in which they were bought.
        std::vector<Protocol::TimesItem> items = timesItems("P880001");
        m_washKey = items[0].timesKey;
        m_massageKey = items[1].timesKey;
        m_washSerial = use(m_washKey, 2);
        m_massageSerial = use(m_massageKey, 1);
    }

    // Returns "" after a failed use; the EXPECT has already reported the failure.
    std::string use(const std::string& key, uint32_t uses) {
        auto reply = call<Command::TimesItemConsume>(useRequest("P880001", key, uses));
        EXPECT_TRUE(reply && reply->result == 0);
        return reply ? reply->serialNumber : "";
    }

    // itemRate is always 25.5, the wash price. As the tests' own comments show, each staff entry
    // is a staff key, a rate kind (1 asked for; 0 and 2 in turn) and a level.
    Protocol::AddTimesCommissionRequest commission(const std::string& serial, const std::string& key,
                                                   uint32_t uses,
                                                   std::vector<Protocol::CommissionStaff> staff) {
        Protocol::AddTimesCommissionRequest request;
        request.merchantCode = m_info.merchantCode;
        request.cardNumber = "P880001";
        request.serialNumber = serial;
        request.timesKey = key;
        request.itemRate = 25.5f;
        request.useTimes = uses;
        request.staff.items = std::move(staff);
        return request;
    }

    // Returns 255 when no reply arrives, a value no case expects.
    uint8_t add(const Protocol::AddTimesCommissionRequest& request) {
        auto reply = call<Command::AddTimesCommission>(request);
        return reply ? reply->result : 255;
    }

    std::string m_washKey, m_massageKey, m_washSerial, m_massageSerial;
};

TEST_F(CommissionTest, RecordsEachNamedStaffMembersShare) {
    // Wash: 25.50 a use, 2 uses; 大工 asked for 10 %, 中工 in turn 6 %, 小工 in turn 3 %.
    ASSERT_EQ(
        add(commission(m_washSerial, m_washKey, 2, {{"YG004", 1, 1}, {"YG005", 2, 2}, {"YG007", 0, 3}})), 0);
    // 2 wash uses at 2550 fen make 5100 fen. Then 10 % is 510, 6 % is 306 and 3 % is 153.
    EXPECT_EQ(queryInt("SELECT amount_fen FROM times_commissions WHERE staff_key = 'YG004'"), 510);
    EXPECT_EQ(queryInt("SELECT amount_fen FROM times_commissions WHERE staff_key = 'YG005'"), 306);
    EXPECT_EQ(queryInt("SELECT amount_fen FROM times_commissions WHERE staff_key = 'YG007'"), 153);
    // All three commission rows link to the booking of the wash use.
    EXPECT_EQ(
        queryInt("SELECT COUNT(*) FROM times_commissions c JOIN prepaid_bookings b ON b.id = c.booking_id"
                 " WHERE b.serial_number = '" +
                 m_washSerial + "'"),
        3);
    // One consumption earns one commission.
    EXPECT_EQ(add(commission(m_washSerial, m_washKey, 2, {{"YG006", 1, 1}})), 1);
}

// A use earns one commission. The same commission sent again (its answer was lost) is answered as the
// success it already was, booking nothing more; any other commission for that use is refused.
TEST_F(CommissionTest, TheSameCommissionSentAgainIsTheSuccessItWasAndAnotherIsRefused) {
    const std::vector<Protocol::CommissionStaff> staff = {{"YG004", 1, 1}, {"YG005", 2, 2}};
    // The first commission books 510 + 306. Resending the same staff in any order, or with rate
    // kind 0 in place of 2, answers 0. Changing a staff member, a level, the count or a rate kind
    // to "asked for" answers 1.
    ASSERT_EQ(add(commission(m_washSerial, m_washKey, 2, staff)), 0);
    const struct {
        const char* name;
        std::vector<Protocol::CommissionStaff> staff;
        uint8_t result;
    } cases[] = {
        {"the same again", staff, 0},
        {"the same in another order", {{"YG005", 2, 2}, {"YG004", 1, 1}}, 0},
        {"the same kinds of rate", {{"YG004", 1, 1}, {"YG005", 0, 2}}, 0},  // 0 and 2: both in turn
        {"asked for now", {{"YG004", 1, 1}, {"YG005", 1, 2}}, 1},
        {"another level", {{"YG004", 1, 1}, {"YG005", 2, 3}}, 1},
        {"one fewer", {{"YG004", 1, 1}}, 1},
        {"another staff member", {{"YG004", 1, 1}, {"YG006", 2, 2}}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(add(commission(m_washSerial, m_washKey, 2, c.staff)), c.result) << c.name;
    // After all the resends there are still only the 2 first rows, totalling 816 fen.
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM times_commissions"), 2);
    EXPECT_EQ(queryInt("SELECT SUM(amount_fen) FROM times_commissions"), 510 + 306);
}

TEST_F(CommissionTest, RefusalsRecordNothing) {
    // A second wash use of 1. Its serial, sent with a use count of 2, makes the "other uses" case.
    std::string otherSerial = use(m_washKey, 1);
    auto foreign = commission(m_washSerial, m_washKey, 2, {{"YG004", 1, 1}});
    foreign.merchantCode = "M0002";
    auto otherCard = commission(m_washSerial, m_washKey, 2, {{"YG004", 1, 1}});
    otherCard.cardNumber = "P880002";
    // 21 entries, one more than the case name's limit of 20.
    std::vector<Protocol::CommissionStaff> tooMany(21, {"YG004", 1, 1});
    struct Case {
        const char* what;
        Protocol::AddTimesCommissionRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown serial", commission("TC2000010100000001", m_washKey, 2, {{"YG004", 1, 1}}), 1},
        {"another merchant", foreign, 1},
        {"another card", otherCard, 1},
        {"another item", commission(m_washSerial, m_massageKey, 2, {{"YG004", 1, 1}}), 1},
        {"other uses", commission(otherSerial, m_washKey, 2, {{"YG004", 1, 1}}), 1},
        {"no staff", commission(m_washSerial, m_washKey, 2, {}), 1},
        {"more than 20 staff", commission(m_washSerial, m_washKey, 2, tooMany), 1},
        {"unknown staff", commission(m_washSerial, m_washKey, 2, {{"YG999", 1, 1}}), 1},
        {"unknown level after a valid one",
         commission(m_washSerial, m_washKey, 2, {{"YG004", 1, 1}, {"YG005", 1, 4}}), 1},
        {"no rule for the kind", commission(m_massageSerial, m_massageKey, 1, {{"YG004", 1, 1}}), 2},
    };
    // Only the massage kind lacks a commission rule, which gives 2. Every other refusal here is 1.
    std::vector<int64_t> before = bookedState();
    for (const Case& c : cases) {
        EXPECT_EQ(add(c.request), c.expected) << c.what;
        EXPECT_EQ(bookedState(), before) << c.what;
    }
}

// ---- courses ----

TEST_F(PrepaidHandlersTest, OrderedCoursesOfTheMemberWithinTheDates) {
    // Piano is ordered on 20260301 with 15 of 20 units left, and yoga on 20260601. Calligraphy
    // (20100101) falls before the 20161201 start, and swimming belongs to m_other.
    std::string piano = orderCourse(m_member, "少儿钢琴", 20, 15, 20260301);
    std::string yoga = orderCourse(m_member, "瑜伽入门", 10, 10, 20260601);
    orderCourse(m_member, "成人书法", 8, 8, 20100101);  // before the window
    orderCourse(m_other, "游泳集训", 5, 5, 20260601);
    Protocol::GetOrderedCoursesRequest request;
    request.merchantCode = m_info.merchantCode;
    request.shopCode = m_info.shopCode;
    request.memberId = id(m_member);
    request.fromDate = 20161201;
    request.toDate = 20261231;
    auto reply = call<Command::GetOrderedCourses>(request);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->courses.items.size(), 2u);
    EXPECT_EQ(reply->courses.header.courseCount, 2u);
    // The newest order date comes first, so yoga comes before piano.
    const Protocol::OrderedCourse& newest = reply->courses.items[0];
    EXPECT_EQ(newest.courseOrderKey, yoga);
    EXPECT_EQ(newest.courseName, "瑜伽入门");
    EXPECT_EQ(newest.teacherName, "陈静");
    EXPECT_EQ(newest.unitKind, 2);
    const Protocol::OrderedCourse& older = reply->courses.items[1];
    EXPECT_EQ(older.courseOrderKey, piano);
    EXPECT_EQ(older.orderedUnits, 20u);
    EXPECT_EQ(older.remainingUnits, 15u);
    EXPECT_EQ(older.courseScheduleKey, courseKey("少儿钢琴"));

    // firstRow 1 with rowCount 1 returns only the second row, piano.
    request.firstRow = 1;
    request.rowCount = 1;
    auto page = call<Command::GetOrderedCourses>(request);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->courses.items.size(), 1u);
    EXPECT_EQ(page->courses.items[0].courseOrderKey, piano);

    request.firstRow = 0;
    // Shop S99 has none of these orders, so the list is empty.
    request.shopCode = "S99";
    auto otherShop = call<Command::GetOrderedCourses>(request);
    ASSERT_TRUE(otherShop);
    EXPECT_TRUE(otherShop->courses.items.empty());
}

TEST_F(PrepaidHandlersTest, ClassTimesOfACourse) {
    // "*" lists all class times of the piano course, three of them.
    auto times =
        call<Command::GetCourseTimes>({m_info.merchantCode, m_info.shopCode, courseKey("少儿钢琴"), "*"});
    ASSERT_TRUE(times);
    ASSERT_EQ(times->times.items.size(), 3u);
    EXPECT_EQ(times->times.items[0].timeText1, "周六");
    EXPECT_EQ(times->times.items[0].timeText2, "琴房一");
    EXPECT_EQ(times->times.items[0].startTime, 90000u);
    EXPECT_EQ(times->times.items[0].endTime, 100000u);
    // "99999" names no course and "x" is not a number. Both get an empty list rather than a failed
    // reply.
    for (const char* key : {"99999", "x"}) {
        auto none = call<Command::GetCourseTimes>({m_info.merchantCode, m_info.shopCode, key, "*"});
        ASSERT_TRUE(none);
        EXPECT_TRUE(none->times.items.empty()) << key;
    }
    auto foreign = call<Command::GetCourseTimes>({"M0002", m_info.shopCode, courseKey("少儿钢琴"), "*"});
    ASSERT_TRUE(foreign);
    EXPECT_TRUE(foreign->times.items.empty());
}

TEST_F(PrepaidHandlersTest, CourseConsumptionBooksTheHoursOfAClassTime) {
    // The order is dated today with 15 of 20 units left, and it is consumed at the course's second
    // class time.
    std::string order = orderCourse(m_member, "少儿钢琴", 20, 15, m_today);
    auto times =
        call<Command::GetCourseTimes>({m_info.merchantCode, m_info.shopCode, courseKey("少儿钢琴"), "*"});
    ASSERT_TRUE(times);
    std::string timeKey = times->times.items[1].timeKey;
    auto reply = call<Command::CourseConsume>(courseRequest(m_member, order, 2, timeKey));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 0);
    // 15 - 2 leaves 13, and the booking stores the class time's id, which is the numeric value of
    // its key.
    EXPECT_EQ(queryInt("SELECT remaining_units FROM course_orders WHERE id = " + order), 13);
    EXPECT_EQ(queryInt("SELECT course_time_id FROM prepaid_bookings WHERE kind = 'course_consume'"),
              std::stoll(timeKey));
}

TEST_F(PrepaidHandlersTest, CourseRefusalsChangeNothing) {
    // The course orders are inserted directly, so the frozen member's zero balance plays no part.
    int64_t frozen = addMember("P880003", 0);
    execute("UPDATE members SET status = 1 WHERE id = " + id(frozen));
    // 3 units left, so 4 is too many. "finished" has 0 left, and "ended" ran to 20200301.
    std::string order = orderCourse(m_member, "少儿钢琴", 20, 3, m_today);
    std::string finished = orderCourse(m_member, "瑜伽入门", 10, 0, m_today);
    std::string ended = orderCourse(m_member, "游泳集训", 10, 5, 20200101, 20200301);
    std::string othersOrder = orderCourse(m_other, "少儿钢琴", 20, 20, m_today);
    std::string frozensOrder = orderCourse(frozen, "少儿钢琴", 20, 20, m_today);
    auto pianoTimes =
        call<Command::GetCourseTimes>({m_info.merchantCode, m_info.shopCode, courseKey("少儿钢琴"), "*"});
    auto yogaTimes =
        call<Command::GetCourseTimes>({m_info.merchantCode, m_info.shopCode, courseKey("瑜伽入门"), "*"});
    auto swimTimes =
        call<Command::GetCourseTimes>({m_info.merchantCode, m_info.shopCode, courseKey("游泳集训"), "*"});
    ASSERT_TRUE(pianoTimes && yogaTimes && swimTimes);
    // The first class time of each course. yoga's time belongs to another course when it is sent
    // with the piano order.
    std::string piano = pianoTimes->times.items[0].timeKey, yoga = yogaTimes->times.items[0].timeKey;
    std::string swim = swimTimes->times.items[0].timeKey;
    auto foreign = courseRequest(m_member, order, 1, piano);
    foreign.shopCode = "S99";
    struct Case {
        const char* what;
        Protocol::CourseConsumeRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown order", courseRequest(m_member, "99999", 1, piano), 1},
        {"another member's order", courseRequest(m_member, othersOrder, 1, piano), 1},
        {"unknown member", courseRequest(999999, order, 1, piano), 1},
        {"another shop", foreign, 2},
        {"no hours", courseRequest(m_member, order, 0, piano), 2},
        {"more hours than are left", courseRequest(m_member, order, 4, piano), 2},
        {"class time of another course", courseRequest(m_member, order, 1, yoga), 2},
        {"frozen member", courseRequest(frozen, frozensOrder, 1, piano), 2},
        {"no hours left", courseRequest(m_member, finished, 1, yoga), 3},
        {"course ended", courseRequest(m_member, ended, 1, swim), 3},
    };
    // 1 means the order is not found for that member. 2 covers invalid requests, a frozen member
    // included. 3 means the order has nothing left to consume.
    std::vector<int64_t> before = bookedState();
    for (const Case& c : cases) {
        auto reply = call<Command::CourseConsume>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
        EXPECT_EQ(bookedState(), before) << c.what;
    }
}

}  // namespace
