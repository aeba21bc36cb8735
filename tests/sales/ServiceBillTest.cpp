// The service counter's bill without windows: lines, member prices, staff and the items booked out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sales/ServiceBill.h"

using namespace Sales;
using ::testing::ElementsAre;

namespace {

// Fills only key, name and retail price in yuan; the bill holds prices in fen, so 38.0 becomes
// 3800.
Protocol::ServiceItem item(const std::string& key, const std::string& name, float retailYuan) {
    Protocol::ServiceItem item;
    item.itemKey = key;
    item.itemName = name;
    item.retailPrice = retailYuan;
    return item;
}

Protocol::ItemDiscount discount(const std::string& cardName, const std::string& itemKey, float value) {
    Protocol::ItemDiscount d;
    d.cardName = cardName;
    d.itemKey = itemKey;
    d.discount = value;
    return d;
}

// Aggregate order is key, name, grade, assignment; assignment 0 is what staffCellText shows as 轮流.
Protocol::StaffAssignment staff(const std::string& key, const std::string& name, uint8_t grade,
                                uint8_t assignment = 0) {
    return {key, name, grade, assignment};
}

TEST(ServiceBillTest, TapsAddUpOnOneLineAndMembersPayTheirCardsDiscount) {
    ServiceBill bill;
    const Protocol::ServiceItem haircut = item("XM0001", "男士精剪", 38.0f);
    for (int tap = 0; tap < 3; ++tap) EXPECT_EQ(bill.add(haircut, 1, kNoDiscount), 0);
    EXPECT_EQ(bill.add(item("XM0002", "洗剪吹", 48.0f), 1, kNoDiscount), 1);
    ASSERT_EQ(bill.lines().size(), 2u);
    EXPECT_DOUBLE_EQ(bill.lines()[0].quantity, 3.0);
    EXPECT_EQ(bill.lines()[0].amountFen(), 3 * 3800);
    EXPECT_EQ(bill.totalFen(), 3 * 3800 + 4800);

    // A gold card has 8.5 on the haircut and nothing on the other item.
    Protocol::MemberRecord gold;
    gold.cardName = "金卡";
    const std::vector<Protocol::ItemDiscount> discounts{
        discount("银卡", "XM0001", 9.0f), discount("金卡", "XM0001", 8.5f), discount("金卡", "XM0001", 7.0f)};
    // Both card name and item key must match, so the silver entry is ignored and the gold card's
    // later 7.0 never applies; an item with no match keeps retail.
    const auto forGold = [&](const std::string& key) { return memberItemDiscount(discounts, &gold, key); };
    // reprice asks the callback once per line by item key and recomputes unitFen from retailFen,
    // leaving quantities as they were.
    bill.reprice(forGold);
    EXPECT_EQ(bill.lines()[0].unitFen, 3230);  // 0.85 × 38.00, the first matching discount
    EXPECT_DOUBLE_EQ(bill.lines()[0].discount, 8.5);
    EXPECT_EQ(bill.lines()[0].retailFen, 3800);
    EXPECT_EQ(bill.lines()[1].unitFen, 4800);
    EXPECT_EQ(bill.totalFen(), 3 * 3230 + 4800);

    // Without a member every line is back at the retail price.
    bill.reprice([&](const std::string& key) { return memberItemDiscount(discounts, nullptr, key); });
    EXPECT_EQ(bill.lines()[0].unitFen, 3800);
    EXPECT_DOUBLE_EQ(bill.lines()[0].discount, kNoDiscount);
    EXPECT_EQ(bill.totalFen(), 3 * 3800 + 4800);
}

TEST(ServiceBillTest, PricesAreChargedToTheFenAndScaleLabelPricesStayFixed) {
    ServiceBill bill;
    // 59.90 at 9.5 is 56.905: the price shown is the price charged.
    bill.add(item("XM0021", "洗发露", 59.9f), 1, 9.5);
    // The discount reads as tenths: 5990 × 0.95 = 5690.5 fen, rounded up to 5691.
    EXPECT_EQ(bill.lines()[0].unitFen, 5691);
    // A weight of 1.25 at 56.91: 71.1375 is charged 71.14.
    bill.add(item("XM0021", "洗发露", 59.9f), 0.25, 9.5);
    EXPECT_EQ(bill.lines()[0].amountFen(), 7114);

    // A label's price is a line of its own that no member changes.
    EXPECT_EQ(bill.add(item("XM0021", "洗发露", 59.9f), 1, 9.5, 1234), 1);
    EXPECT_EQ(bill.add(item("XM0021", "洗发露", 59.9f), 1, 9.5, 1234), 1);
    EXPECT_EQ(bill.add(item("XM0021", "洗发露", 59.9f), 1, 9.5, 999), 2);
    bill.reprice([](const std::string&) { return 5.0; });
    EXPECT_EQ(bill.lines()[0].unitFen, 2995);
    EXPECT_EQ(bill.lines()[1].unitFen, 1234);
    EXPECT_DOUBLE_EQ(bill.lines()[1].discount, kNoDiscount);
    EXPECT_EQ(bill.lines()[1].amountFen(), 2468);
}

TEST(ServiceBillTest, StaffAreAddedRemovedByGradeAndShownOneLineEach) {
    ServiceBill bill;
    bill.add(item("XM0001", "男士精剪", 38.0f), 1, kNoDiscount);
    EXPECT_TRUE(bill.addStaff(0, staff("YG004", "王师傅", 1)));
    EXPECT_TRUE(bill.addStaff(0, staff("YG004", "王师傅", 3)));
    EXPECT_TRUE(bill.addStaff(0, staff("YG008", "欧阳小明明", 2)));
    EXPECT_FALSE(bill.addStaff(1, staff("YG004", "王师傅", 1))) << "no such line";
    // The assignment is set on every entry with that staff key, so both of 王师傅's grades show 点客.
    EXPECT_TRUE(bill.setStaffAssignment(0, "YG004", assignmentOf(1)));
    // Entries appear one per line in the order added. Grades 1, 2 and 3 read 大工, 中工 and 小工, and
    // "欧阳小明明" is cut to "欧阳小".
    EXPECT_EQ(staffCellText(bill.lines()[0].staff), "王师傅 大工 点客\n王师傅 小工 点客\n欧阳小 中工 轮流");

    // removeStaff matches key and grade together, so only 王师傅's grade 3 entry goes. It returns
    // true even when no entry matches.
    EXPECT_TRUE(bill.removeStaff(0, "YG004", 3));
    EXPECT_TRUE(bill.removeStaff(0, "YG008", 1)) << "a grade the member does not have removes nothing";
    ASSERT_EQ(bill.lines()[0].staff.size(), 2u);
    EXPECT_EQ(bill.lines()[0].staff[1].staffKey, "YG008");
    EXPECT_EQ(staffCellText({}), "");
}

TEST(ServiceBillTest, StaffCellCutsNamesWhole) {
    // A name is cut to 6 GBK bytes, never inside a character ("AB" and two characters is 6; "A" and three
    // characters would split the third).
    EXPECT_EQ(staffCellText({staff("1", "AB王师傅", 1)}), "AB王师 大工 轮流");
    EXPECT_EQ(staffCellText({staff("1", "A王师傅", 1)}), "A王师 大工 轮流");
}

TEST(ServiceBillTest, TheItemsGoOutInFenWithTheirStaffAndAnEmptyExtraText) {
    ServiceBill bill;
    bill.add(item("XM0001", "男士精剪", 38.0f), 2, 8.5);
    bill.add(item("XM0021", "洗发露", 59.9f), 1, kNoDiscount);
    ASSERT_TRUE(bill.addStaff(0, staff("YG004", "王师傅", 1, 1)));
    ASSERT_TRUE(bill.addStaff(0, staff("YG008", "李师傅", 3)));
    Protocol::SessionInfo session;
    session.merchantCode = "M0001";
    session.shopCode = "S01";

    // An empty member id goes out as "000000", and prices go out as fen in float fields.
    const Protocol::ItemStockOutRequest walkIn =
        itemStockOutRequest(session, "cashier", bill.lines(), "");
    EXPECT_EQ(walkIn.memberId, "000000");
    EXPECT_EQ(walkIn.extraText, "");
    EXPECT_EQ(walkIn.merchantCode, "M0001");
    EXPECT_EQ(walkIn.operatorName, "cashier");
    ASSERT_EQ(walkIn.lines.items.size(), 2u);
    const Protocol::ItemStockOutLine& haircut = walkIn.lines.items[0];
    EXPECT_EQ(haircut.itemKey, "XM0001");
    EXPECT_FLOAT_EQ(haircut.quantity, 2);
    EXPECT_FLOAT_EQ(haircut.retailPrice, 3800);
    EXPECT_FLOAT_EQ(haircut.discount, 8.5f);
    // 3800 at 8.5 is 3230 fen a unit, and 2 × 3230 = 6460 for the line.
    EXPECT_FLOAT_EQ(haircut.unitPrice, 3230);
    EXPECT_FLOAT_EQ(haircut.lineAmount, 6460);
    ASSERT_EQ(haircut.staff.items.size(), 2u);
    EXPECT_EQ(haircut.staff.items[0], staff("YG004", "王师傅", 1, 1));
    // A line with no staff sends an empty staff list rather than being dropped.
    EXPECT_THAT(walkIn.lines.items[1].staff.items, ::testing::IsEmpty());
    // The bill's own lines keep their fen.
    EXPECT_EQ(bill.lines()[0].unitFen, 3230);

    // A non-empty member id is passed through unchanged.
    EXPECT_EQ(itemStockOutRequest(session, "cashier", bill.lines(), "77").memberId, "77");
}

}  // namespace
