/*
 * Tests the back office's service handlers through the fixture's call<Command> helper, checking
 * each reply against direct SQL on the same database. Item and category queries are checked for
 * wildcard and exact filters, paging, and staying within the session merchant. Item stock-out
 * bills are checked for what they book: a header, lines, staff commissions and reduced goods
 * stock. Refused bills must book nothing, and repeated identical bills must each book on their
 * own. The protected helpers build requests and read back single values, so each test only states
 * its data and expectations.
 */
#include <set>
#include <string>
#include <vector>

#include "tests/server/BackOfficeFixture.h"

using namespace ServerTest;
using Protocol::Command;

namespace {

class ServiceHandlersTest : public BackOfficeFixture {
protected:
    // Builds a consume-items query for the fixture's merchant and shop; "*" acts as a wildcard,
    // and first/end select a slice of the matching rows while the reply header still carries the
    // full count.
    Protocol::QueryConsumeItemsRequest itemsQuery(const std::string& category, const std::string& code,
                                                  uint32_t first = 0, uint32_t end = 200) {
        return {m_info.merchantCode, m_info.shopCode, "*", category, code, first, end};
    }

    // Returns the first column of the first row, or an empty string when the query yields no row.
    std::string text(const std::string& sql) {
        Server::Statement statement = m_db.prepare(sql);
        std::string value = statement.step() ? statement.columnText(0) : std::string();
        statement.reset();
        return value;
    }

    std::string itemKey(const std::string& code) {
        return text("SELECT item_key FROM service_items WHERE item_code = '" + code + "'");
    }

    // The shop's stock of the product a goods item sells, in thousandths.
    int64_t goodsStock(const std::string& code) {
        // COALESCE turns a missing stock row into 0, so a goods item with no stock for shop S01
        // reads as empty rather than failing.
        return queryInt(
            "SELECT COALESCE((SELECT s.quantity_milli FROM service_items i JOIN product_stock s"
            " ON s.product = i.product AND s.shop_code = 'S01' WHERE i.item_code = '" +
            code + "'), 0)");
    }

    // A bill line as the service counter sends it: money in fen, the discount on a scale of 10.
    Protocol::ItemStockOutLine billLine(const std::string& key, float quantity, float unitFen,
                                        std::vector<Protocol::StaffAssignment> staff = {}) {
        // The discount of 10 on that scale means full price, so lineAmount is quantity times unit
        // price; e.g. 2 × 5990 = 11980 fen, which the booked header total then checks.
        Protocol::ItemStockOutLine line;
        line.itemKey = key;
        line.quantity = quantity;
        line.retailPrice = unitFen;
        line.discount = 10;
        line.unitPrice = unitFen;
        line.lineAmount = quantity * unitFen;
        line.staff.items = std::move(staff);
        return line;
    }

    Protocol::ItemStockOutRequest itemStockOut(std::vector<Protocol::ItemStockOutLine> lines) {
        Protocol::ItemStockOutRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.memberId = "000000";
        request.operatorName = Server::Demo::kCashierName;
        request.lines.items = std::move(lines);
        return request;
    }

    // Sums the rows of the three booking tables, so zero means a request left no header, line or
    // staff row behind.
    int64_t bookedRows() {
        return queryInt(
            "SELECT (SELECT COUNT(*) FROM item_stock_outs) + (SELECT COUNT(*) FROM item_stock_out_lines)"
            " + (SELECT COUNT(*) FROM item_stock_out_staff)");
    }
};

// Leaves the second field empty; assignment defaults to 0, and the stock-out test checks that a
// non-zero value is stored as given.
Protocol::StaffAssignment staff(const char* key, uint8_t grade, uint8_t assignment = 0) {
    return {key, "", grade, assignment};
}

}  // namespace

TEST_F(ServiceHandlersTest, CategoriesItemsAndTheirFilters) {
    // The category reply must list every category row, with the first one the hair service
    // category.
    auto categories = call<Command::QueryItemCategories>({m_info.merchantCode, "*"});
    ASSERT_TRUE(categories);
    EXPECT_EQ(static_cast<int64_t>(categories->categories.items.size()),
              queryInt("SELECT COUNT(*) FROM item_categories"));
    EXPECT_EQ(categories->categories.items[0].categoryName, "美发服务");

    // Each case pairs a filter with SQL giving the count it should match; "100" matching nothing
    // shows codes are compared whole, not as prefixes of "1003".
    struct Case {
        const char* category;
        const char* code;
        const char* expectedCountSql;
    } cases[] = {
        {"*", "*", "SELECT COUNT(*) FROM service_items"},
        {"IC02", "*", "SELECT COUNT(*) FROM service_items WHERE category_key = 'IC02'"},
        {"*", "1003", "SELECT 1"},
        {"IC01", "1003", "SELECT 1"},
        {"IC02", "1003", "SELECT 0"},
        {"*", "100", "SELECT 0"},  // codes are exact
        {"*", "", "SELECT 0"},
        {"nope", "*", "SELECT 0"},
    };
    for (const Case& c : cases) {
        auto reply = call<Command::QueryConsumeItems>(itemsQuery(c.category, c.code));
        ASSERT_TRUE(reply);
        int64_t expected = queryInt(c.expectedCountSql);
        EXPECT_EQ(reply->items.header, expected) << c.category << " " << c.code;
        EXPECT_EQ(static_cast<int64_t>(reply->items.items.size()), expected) << c.category << " " << c.code;
    }
    // Guards the IC02 case so it really filters a category holding more than one item.
    ASSERT_GT(queryInt("SELECT COUNT(*) FROM service_items WHERE category_key = 'IC02'"), 1);

    auto cut = call<Command::QueryConsumeItems>(itemsQuery("*", "1003"));
    ASSERT_EQ(cut.value().items.items.size(), 1u);
    const Protocol::ServiceItem& item = cut->items.items[0];
    EXPECT_EQ(item.itemName, "洗剪吹");
    EXPECT_EQ(item.itemCode, "1003");
    // Prices come back in fen, the same unit as retail_fen in the table.
    EXPECT_EQ(item.retailPrice, 4800.0f);  // fen
    EXPECT_EQ(item.itemKey, itemKey("1003"));
    // A service item is not drawn from stock, while the goods category IC05 checked below is.
    EXPECT_EQ(item.fromStock, 0);
    auto goods = call<Command::QueryConsumeItems>(itemsQuery("IC05", "*"));
    ASSERT_FALSE(goods.value().items.items.empty());
    EXPECT_EQ(goods->items.items[0].fromStock, 1);
}

TEST_F(ServiceHandlersTest, ListsPageAndStayWithinTheSessionMerchant) {
    const int64_t items = queryInt("SELECT COUNT(*) FROM service_items");
    // With first 10 and end 20 the slice is at most ten rows, fewer when the table ends sooner,
    // and the header still carries the full total.
    auto page = call<Command::QueryConsumeItems>(itemsQuery("*", "*", 10, 20));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->items.header, items);
    EXPECT_EQ(static_cast<int64_t>(page->items.items.size()), std::min<int64_t>(10, items - 10));

    // The discount table is fetched in pages of 100 by the count already held.
    const int64_t discounts = queryInt("SELECT COUNT(*) FROM item_discounts");
    ASSERT_GT(discounts, 30);
    std::set<std::string> seen;
    std::set<std::string> itemKeys;
    auto allItems = call<Command::QueryConsumeItems>(itemsQuery("*", "*"));
    ASSERT_TRUE(allItems);
    for (const auto& i : allItems->items.items) itemKeys.insert(i.itemKey);
    // Each request asks from the count already held, and held grows by what came back; the
    // non-empty assertion stops the loop from spinning forever if a page returns nothing.
    for (uint32_t held = 0; held < discounts;) {
        auto reply =
            call<Command::QueryItemDiscount>({m_info.merchantCode, m_info.shopCode, "*", held, held + 30});
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->discounts.header.totalCount, discounts);
        ASSERT_FALSE(reply->discounts.items.empty());
        for (const auto& d : reply->discounts.items) {
            seen.insert(d.discountId);
            // Every discount must point at an item the same merchant can query and carry a rate
            // within the 0 to 10 scale.
            EXPECT_TRUE(itemKeys.count(d.itemKey)) << d.itemKey;
            EXPECT_FALSE(d.cardName.empty());
            EXPECT_GT(d.discount, 0.0f);
            EXPECT_LE(d.discount, 10.0f);
        }
        held += static_cast<uint32_t>(reply->discounts.items.size());
    }
    EXPECT_EQ(static_cast<int64_t>(seen.size()), discounts);

    // Adds a category and an item under a second merchant, reusing code 1003, to show queries
    // never cross merchants.
    ASSERT_TRUE(
        m_db.exec("INSERT INTO item_categories VALUES('M0002', 'X', '别家');"
                  "INSERT INTO service_items(item_key, merchant_code, category_key, item_code, name,"
                  " retail_fen) VALUES('FOREIGN-ITEM', 'M0002', 'X', '1003', '别家洗剪吹', 100);"));
    // Even with a category of its own, M0002 gets none back, so the handler answers for the
    // session merchant rather than the requested one.
    EXPECT_TRUE(call<Command::QueryItemCategories>({"M0002", "*"}).value().categories.items.empty());
    auto foreign = itemsQuery("*", "1003");
    foreign.merchantCode = "M0002";
    EXPECT_TRUE(call<Command::QueryConsumeItems>(foreign).value().items.items.empty());
    EXPECT_EQ(call<Command::QueryConsumeItems>(itemsQuery("*", "1003")).value().items.items.size(), 1u);
    EXPECT_TRUE(call<Command::QueryItemDiscount>({"M0002", m_info.shopCode, "*", 0, 100})
                    .value()
                    .discounts.items.empty());
}

TEST_F(ServiceHandlersTest, ItemStockOutBooksLinesStaffCommissionsAndGoods) {
    // Shampoo stock must cover at least the two units this bill sells.
    const int64_t shampooBefore = goodsStock("5001");
    ASSERT_GE(shampooBefore, 2000);
    // A service line with two staff at different grades plus a goods line of two units, so one
    // bill covers both item kinds and several commissions.
    auto reply = call<Command::ItemStockOut>(itemStockOut({
        billLine(itemKey("1003"), 1, 4800, {staff("YG004", 1, 1), staff("YG008", 3, 0)}),
        billLine(itemKey("5001"), 2, 5990, {staff("YG004", 1)}),
    }));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result, 0);
    const std::string serial = reply->serialNumber;
    // rfind with position 0 only matches at the start, so this checks the serial begins with XMCK.
    EXPECT_EQ(serial.rfind("XMCK", 0), 0u) << serial;
    EXPECT_EQ(goodsStock("5001"), shampooBefore - 2000);

    // The header total is the sum of the line amounts: 4800 + 2 × 5990.
    EXPECT_EQ(queryInt("SELECT amount_fen FROM item_stock_outs WHERE serial_number = '" + serial + "'"),
              4800 + 11980);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM item_stock_out_lines WHERE serial_number = '" + serial + "'"),
              2);
    EXPECT_EQ(queryInt("SELECT quantity_milli FROM item_stock_out_lines WHERE line_no = 2"), 2000);
    // Expected commission in fen per line, staff and grade from the seeded rates; for example 960
    // is a fifth of the 4800 line.
    struct Commission {
        int line;
        const char* staffKey;
        int grade;
        int64_t fen;
    } expected[] = {{1, "YG004", 1, 960}, {1, "YG008", 3, 288}, {2, "YG004", 1, 599}};
    for (const Commission& c : expected)
        EXPECT_EQ(queryInt("SELECT commission_fen FROM item_stock_out_staff WHERE serial_number = '" +
                           serial + "' AND line_no = " + std::to_string(c.line) + " AND staff_key = '" +
                           c.staffKey + "' AND grade = " + std::to_string(c.grade)),
                  c.fen)
            << c.staffKey;
    EXPECT_EQ(
        queryInt("SELECT assignment FROM item_stock_out_staff WHERE staff_key = 'YG004' AND line_no = 1"), 1);

    // A second bill gets its own serial.
    auto again = call<Command::ItemStockOut>(itemStockOut({billLine(itemKey("1001"), 1, 3800)}));
    ASSERT_EQ(again.value().result, 0);
    EXPECT_NE(again->serialNumber, serial);
}

TEST_F(ServiceHandlersTest, ItemStockOutRefusalsBookNothing) {
    const std::string haircut = itemKey("1003"), shampoo = itemKey("5001");
    const int64_t shampooStock = goodsStock("5001");
    // Stock is in thousandths, so integer division gives whole units; one more than that always
    // exceeds the stock.
    const float tooMany = static_cast<float>(shampooStock / 1000 + 1);
    struct Case {
        const char* what;
        Protocol::ItemStockOutRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown item", itemStockOut({billLine(haircut, 1, 4800), billLine("NO-SUCH-ITEM", 1, 100)}), 1},
        {"goods beyond the stock", itemStockOut({billLine(shampoo, tooMany, 5990)}), 3},
        {"goods lines that together exceed the stock",
         itemStockOut({billLine(shampoo, tooMany - 1, 5990), billLine(shampoo, 1, 5990)}), 3},
        {"no commission for that grade", itemStockOut({billLine(shampoo, 1, 5990, {staff("YG004", 2)})}), 4},
        {"an unknown grade", itemStockOut({billLine(haircut, 1, 4800, {staff("YG004", 7)})}), 4},
        {"unknown staff", itemStockOut({billLine(haircut, 1, 4800, {staff("YG999", 1)})}), 2},
        {"no lines", itemStockOut({}), 2},
        {"negative quantity", itemStockOut({billLine(haircut, -1, 4800)}), 2},
        {"another merchant",
         [&] {
             // Same valid bill but for another merchant; it is refused with the same code as a
             // bill with no lines.
             auto r = itemStockOut({billLine(haircut, 1, 4800)});
             r.merchantCode = "M0002";
             return r;
         }(),
         2},
    };
    // Whatever the refusal code, no booking rows may appear and the shampoo stock must stay as it
    // was.
    for (const Case& c : cases) {
        auto reply = call<Command::ItemStockOut>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
        EXPECT_EQ(bookedRows(), 0) << c.what;
        EXPECT_EQ(goodsStock("5001"), shampooStock) << c.what;
    }
    // Exactly the stock is fine.
    auto all = call<Command::ItemStockOut>(itemStockOut({billLine(shampoo, tooMany - 1, 5990)}));
    EXPECT_EQ(all.value().result, 0);
    EXPECT_EQ(goodsStock("5001"), 0);
}

// The extra text means nothing to the back office: the same items sent twice are two bookings, whatever
// the text says (two customers may buy the same things one after the other).
TEST_F(ServiceHandlersTest, EachItemStockOutIsABookingOfItsOwnWhateverItsExtraText) {
    const int64_t shampooBefore = goodsStock("5001");
    // Both the empty text and a repeated customer-style text appear twice, so duplicates of either
    // kind must still book separately.
    for (const char* extra : {"", "", "C2024000001", "C2024000001"}) {
        SCOPED_TRACE(extra);
        auto request = itemStockOut({billLine(itemKey("5001"), 1, 5990, {staff("YG004", 1)})});
        request.extraText = extra;
        ASSERT_EQ(call<Command::ItemStockOut>(request).value().result, 0);
    }
    // Four calls give four distinct serials, one staff row each, and four units taken from stock.
    EXPECT_EQ(queryInt("SELECT COUNT(DISTINCT serial_number) FROM item_stock_outs"), 4);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM item_stock_out_staff"), 4);
    EXPECT_EQ(goodsStock("5001"), shampooBefore - 4000);
}
