/*
 * Exercises the back office's catalogue commands through the in-process fixture: product,
 * category, supplier, department and staff queries, add product, stock in, stock out and stock-in
 * cancel. Each reply is checked against counts and rows read straight from the database. The
 * helpers build requests for the session's merchant and shop, and they read or overwrite a
 * product's stock in product_stock, where quantities are stored in thousandths. Stock tests set
 * the stock first and then compare stock and the stock_outs/stock_ins tables afterwards, so a
 * refused request must leave them exactly as they were. A last test seeds its own database with
 * generated bulk products.
 */
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "tests/server/BackOfficeFixture.h"

using namespace ServerTest;
using Protocol::Command;

namespace {

// Several sizes share this name, so lookups narrow it by spec or take the first row.
constexpr const char* kCola = "冰爽可乐";  // three sizes in the demo catalogue

class CatalogueHandlersTest : public BackOfficeFixture {
protected:
    // "*" in a filter means no filtering, as the filter cases below show. The row range is
    // zero-based with an exclusive end, so 0..20 is the first page of twenty.
    Protocol::QueryProductRequest productQuery(const std::string& category, const std::string& code,
                                               const std::string& name, uint32_t first = 0,
                                               uint32_t end = 20) {
        Protocol::QueryProductRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.categoryFilter = category;
        request.codeFilter = code;
        request.nameFilter = name;
        request.firstRow = first;
        request.endRow = end;
        return request;
    }

    // The one product with this code, as QUERY_PRODUCT returns it.
    Protocol::ProductRecord productByCode(const std::string& code) {
        // A code filter with rows 0..1 returns at most one item. When nothing comes back, a
        // default record is returned, so callers' field checks fail instead of indexing an empty
        // list.
        auto reply = call<Command::QueryProduct>(productQuery("*", code, "*", 0, 1));
        EXPECT_TRUE(reply && reply->products.items.size() == 1) << code;
        return reply && !reply->products.items.empty() ? reply->products.items[0] : Protocol::ProductRecord{};
    }

    // With no row the result is an empty string, and an empty code or key then matches nothing in
    // later requests.
    std::string text(const std::string& sql) {
        Server::Statement statement = m_db.prepare(sql);
        std::string value = statement.step() ? statement.columnText(0) : std::string();
        statement.reset();
        return value;
    }

    // COALESCE turns a missing stock row for this shop into 0, so unstocked and unknown products
    // both read 0. Only a failed step reads -1.
    int64_t stockMilli(const std::string& productKey) {
        Server::Statement stock = m_db.prepare(
            "SELECT COALESCE((SELECT s.quantity_milli FROM product_stock s JOIN products p ON p.id = "
            "s.product"
            " WHERE p.product_key = ? AND s.shop_code = ?), 0)");
        stock.bind(1, productKey).bind(2, m_info.shopCode);
        int64_t milli = stock.step() ? stock.columnInt(0) : -1;
        stock.reset();
        return milli;
    }

    // The product id is selected by key, so a key that matches no product inserts nothing.
    void setStockMilli(const std::string& productKey, int64_t milli) {
        Server::Statement set = m_db.prepare(
            "INSERT OR REPLACE INTO product_stock(product, shop_code, quantity_milli)"
            " SELECT id, ?, ? FROM products WHERE product_key = ?");
        ASSERT_TRUE(set.bind(1, m_info.shopCode).bind(2, milli).bind(3, productKey).run());
    }

    // The serial is the consume serial of the sale, and "000000" is the walk-in member.
    Protocol::StockOutRequest stockOut(const std::string& serial, std::vector<Protocol::StockOutLine> lines) {
        Protocol::StockOutRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.memberId = "000000";
        request.operatorName = Server::Demo::kCashierName;
        request.serialNumber = serial;
        request.lines.items = std::move(lines);
        return request;
    }

    // The line amount is quantity times unit price in fen, so line(apples, 1.35, 1000) carries
    // 1350.
    static Protocol::StockOutLine line(const std::string& key, float quantity, float unitFen) {
        return {key, quantity, 1.0f, unitFen, quantity * unitFen};
    }

    // The purchase price is 250 fen and the amount is 250 × quantity, so 24 units gives the 6000
    // checked in the stock_ins row. GY001 must be a seeded supplier, because an unknown supplier
    // is refused.
    Protocol::StockInRequest stockIn(const std::string& productId, float quantity) {
        Protocol::StockInRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.productId = productId;
        request.supplierCode = "GY001";
        request.purchasePrice = 250;
        request.quantity = quantity;
        request.stockInAmount = 250 * quantity;
        request.retailPrice = 350;
        request.memberPrice = 330;
        request.handlerName = "沈国平";
        request.operatorCode = m_info.operatorCode;
        return request;
    }

    // Prices are given in yuan, for example 98.5; the product test expects them back in fen, for
    // example 9850.
    Protocol::AddProductRequest newProduct(const std::string& code) {
        Protocol::AddProductRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.productName = "西湖龙井明前茶";
        request.unit = "罐";
        request.categoryId = "0104";
        request.productCode = code;
        request.spec = "250g";
        request.purchasePrice = 98.5f;
        request.retailPrice = 168.0f;
        request.memberPrice = 158.8f;
        request.operatorCode = m_info.operatorCode;
        return request;
    }

    // The query plan's detail lines of every cached statement whose SQL contains `marker`.
    std::vector<std::string> plansOfStatementsWith(const std::string& marker) {
        // Walks every statement the connection still holds prepared, so a handler's statement is
        // only found while it stays cached after the call. Each matching SQL is re-prepared behind
        // EXPLAIN QUERY PLAN, and column 3 of each plan row is the detail text.
        std::vector<std::string> details;
        for (sqlite3_stmt* s = sqlite3_next_stmt(m_db.handle(), nullptr); s;
             s = sqlite3_next_stmt(m_db.handle(), s)) {
            std::string sql = sqlite3_sql(s);
            if (sql.find(marker) == std::string::npos) continue;
            sqlite3_stmt* plan = nullptr;
            EXPECT_EQ(
                sqlite3_prepare_v2(m_db.handle(), ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &plan, nullptr),
                SQLITE_OK);
            while (plan && sqlite3_step(plan) == SQLITE_ROW)
                details.push_back(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
            sqlite3_finalize(plan);
        }
        return details;
    }
};

}  // namespace

// Prices arrive as fen in floats, and stockQuantity is in whole units, so multiplying it by 1000
// must give the stored thousandths.
TEST_F(CatalogueHandlersTest, ProductByCodeCarriesItsFieldsAndPricesInFen) {
    std::string code = text("SELECT product_code FROM products WHERE name = '冰爽可乐' AND spec = '500ml'");
    Protocol::ProductRecord cola = productByCode(code);
    EXPECT_EQ(cola.productName, kCola);
    EXPECT_EQ(cola.spec, "500ml");
    EXPECT_EQ(cola.categoryId, "0201");
    EXPECT_EQ(cola.categoryName, "饮料");
    EXPECT_EQ(cola.unit, "瓶");
    EXPECT_EQ(cola.retailPrice, 350.0f);
    EXPECT_EQ(cola.memberPrice, 333.0f);
    EXPECT_EQ(cola.stockQuantity * 1000, static_cast<float>(stockMilli(cola.productKey)));
    EXPECT_GT(cola.stockQuantity, 0.0f);
    EXPECT_FALSE(cola.productId.empty());
    EXPECT_NE(cola.productId, cola.productKey);

    // A scale label's short code finds a product sold by weight, priced per kilogram.
    Protocol::ProductRecord apples = productByCode("10001");
    EXPECT_EQ(apples.productName, "红富士苹果");
    EXPECT_EQ(apples.unit, "千克");
    EXPECT_EQ(apples.retailPrice, 1190.0f);
    EXPECT_EQ(apples.byte1, 1);
}

// The lookup must leave its statement cached for the plan walk. rfind at position 0 is a
// starts-with test, so no plan step may begin with SCAN, and one step must search alias p through
// an index on product_code.
TEST_F(CatalogueHandlersTest, ProductByCodeSearchesAnIndexNotTheTable) {
    Protocol::ProductRecord apples = productByCode("10001");
    ASSERT_EQ(apples.productName, "红富士苹果");
    std::vector<std::string> plan = plansOfStatementsWith("p.product_code = ?");
    ASSERT_FALSE(plan.empty());
    bool searchesProducts = false;
    for (const std::string& detail : plan) {
        EXPECT_EQ(detail.rfind("SCAN", 0), std::string::npos) << detail;
        if (detail.find("SEARCH p USING") != std::string::npos && detail.find("INDEX") != std::string::npos &&
            detail.find("product_code=?") != std::string::npos)
            searchesProducts = true;
    }
    EXPECT_TRUE(searchesProducts);
}

// Each case pairs a filter with SQL counting the rows it should match. The category "03" counts
// the four-character codes under it, codes match exactly, filters combine with AND, and "%" is
// matched as a literal character.
TEST_F(CatalogueHandlersTest, FiltersMatchCategoryTreeCodeAndPartOfTheName) {
    std::string colaCode = text("SELECT product_code FROM products WHERE name = '冰爽可乐' LIMIT 1");
    struct Case {
        const char* category;
        std::string code;
        const char* name;
        const char* expectedCountSql;
    } cases[] = {
        {"*", "*", "*", "SELECT COUNT(*) FROM products"},
        {"03", "*", "*",
         "SELECT COUNT(*) FROM products WHERE category_id LIKE '03__'"},  // with sub-categories
        {"0301", "*", "*", "SELECT COUNT(*) FROM products WHERE category_id = '0301'"},
        {"*", "*", "可乐", "SELECT COUNT(*) FROM products WHERE name LIKE '%可乐%'"},
        {"02", "*", "可乐", "SELECT COUNT(*) FROM products WHERE name LIKE '%可乐%'"},
        {"01", "*", "可乐", "SELECT 0"},
        {"*", colaCode, "*", "SELECT 1"},
        {"0201", colaCode, "冰爽", "SELECT 1"},
        {"0101", colaCode, "*", "SELECT 0"},
        {"*", "", "*", "SELECT 0"},      // an empty code (a cut-off scale label) matches nothing
        {"*", "1000", "*", "SELECT 0"},  // codes are exact, not prefixes
        {"*", "*", "%", "SELECT 0"},     // the name filter is text, not a pattern
        {"nope", "*", "*", "SELECT 0"},
    };
    for (const Case& c : cases) {
        auto reply = call<Command::QueryProduct>(productQuery(c.category, c.code, c.name, 0, 1000));
        ASSERT_TRUE(reply);
        int64_t expected = queryInt(c.expectedCountSql);
        EXPECT_EQ(reply->products.header.totalCount, expected)
            << c.category << " " << c.code << " " << c.name;
        EXPECT_EQ(reply->products.items.size(), static_cast<size_t>(expected)) << c.category << " " << c.name;
    }
    // These floors keep the cases meaningful: a big enough catalogue, and a name filter that
    // actually matches more than one product.
    EXPECT_GE(queryInt("SELECT COUNT(*) FROM products"), 200);
    EXPECT_GE(queryInt("SELECT COUNT(*) FROM products WHERE name LIKE '%可乐%'"), 2);
}

// Page n asks for rows 20n-20 to 20n, and the loop runs while (n-1)*20 < total. For example, 205
// products give 11 pages, the last holding 5. The key set shows no product repeats or goes
// missing.
TEST_F(CatalogueHandlersTest, PagesOfTwentyCoverEveryProductOnceWithTheTotal) {
    const int64_t total = queryInt("SELECT COUNT(*) FROM products");
    std::set<std::string> keys;
    for (uint32_t page = 1; (page - 1) * 20 < total; ++page) {
        auto reply = call<Command::QueryProduct>(productQuery("*", "*", "*", page * 20 - 20, page * 20));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->products.header.totalCount, total);
        size_t expected = static_cast<size_t>(std::min<int64_t>(20, total - (page - 1) * 20));
        ASSERT_EQ(reply->products.items.size(), expected) << "page " << page;
        for (const auto& product : reply->products.items) keys.insert(product.productKey);
    }
    EXPECT_EQ(static_cast<int64_t>(keys.size()), total);

    // A range past the end returns no items but still carries the full total, and a range whose
    // end lies before its start returns no items.
    auto past = call<Command::QueryProduct>(productQuery("*", "*", "*", 100000, 100020));
    ASSERT_TRUE(past);
    EXPECT_TRUE(past->products.items.empty());
    EXPECT_EQ(past->products.header.totalCount, total);
    auto backwards = call<Command::QueryProduct>(productQuery("*", "*", "*", 20, 10));
    ASSERT_TRUE(backwards);
    EXPECT_TRUE(backwards->products.items.empty());
}

// A second merchant, M0002, gets a product with the same code as the demo product, plus its own
// category and supplier.
TEST_F(CatalogueHandlersTest, ListsStayWithinTheSessionMerchant) {
    // A second merchant with a product of the same code as a demo product.
    std::string colaCode = text("SELECT product_code FROM products WHERE name = '冰爽可乐' LIMIT 1");
    Server::Statement foreign = m_db.prepare(
        "INSERT INTO products(product_key, merchant_code, product_id, product_code, name, category_id, "
        "retail_fen)"
        " VALUES('FOREIGN-1', 'M0002', 'F1', ?, '别家可乐', '0201', 300)");
    ASSERT_TRUE(foreign.bind(1, colaCode).run());
    ASSERT_TRUE(
        m_db.exec("INSERT INTO product_categories VALUES('M0002', '99', '别家类别', '');"
                  "INSERT INTO suppliers VALUES('M0002', 'X1', '别家供应商', '');"));

    auto own = call<Command::QueryProduct>(productQuery("*", colaCode, "*"));
    ASSERT_TRUE(own);
    ASSERT_EQ(own->products.items.size(), 1u);
    EXPECT_EQ(own->products.items[0].productName, kCola);

    // M0002's rows do exist, yet a request naming M0002 from this session gets nothing with a
    // total of 0. An unknown shop code likewise yields nothing.
    Protocol::QueryProductRequest other = productQuery("*", colaCode, "*");
    other.merchantCode = "M0002";
    auto otherReply = call<Command::QueryProduct>(other);
    ASSERT_TRUE(otherReply);
    EXPECT_TRUE(otherReply->products.items.empty());
    EXPECT_EQ(otherReply->products.header.totalCount, 0u);
    Protocol::QueryProductRequest otherShop = productQuery("*", colaCode, "*");
    otherShop.shopCode = "S99";
    EXPECT_TRUE(call<Command::QueryProduct>(otherShop).value().products.items.empty());

    EXPECT_TRUE(call<Command::QueryProductCategories>({"M0002", "*"}).value().categories.items.empty());
    EXPECT_TRUE(call<Command::QuerySuppliers>({"M0002", "*", 0, 100}).value().suppliers.items.empty());
    EXPECT_TRUE(
        call<Command::GetDepartments>({"M0002", m_info.shopCode, "*"}).value().departments.items.empty());
    Protocol::GetSalesAdvisersRequest advisers{"*", "M0002", m_info.shopCode, "*", "*", 0, 0, 100};
    EXPECT_TRUE(call<Command::GetSalesAdvisers>(advisers).value().advisers.items.empty());

    // The other merchant's product key is unknown to a sale of this merchant.
    auto sale = call<Command::StockOut>(stockOut("C1", {line("FOREIGN-1", 1, 300)}));
    ASSERT_TRUE(sale);
    EXPECT_EQ(sale->result, 1);
}

// Every non-empty parent must be among the returned ids. At least two roots, and fewer roots than
// categories, mean the tree has real nesting.
TEST_F(CatalogueHandlersTest, CategoriesFormOneTree) {
    auto reply = call<Command::QueryProductCategories>({m_info.merchantCode, "*"});
    ASSERT_TRUE(reply);
    const auto& categories = reply->categories.items;
    EXPECT_EQ(static_cast<int64_t>(categories.size()), queryInt("SELECT COUNT(*) FROM product_categories"));
    std::set<std::string> ids;
    for (const auto& category : categories) ids.insert(category.categoryId);
    size_t topLevel = 0;
    for (const auto& category : categories) {
        EXPECT_FALSE(category.categoryName.empty());
        if (category.parentId.empty())
            ++topLevel;
        else
            EXPECT_TRUE(ids.count(category.parentId)) << category.categoryId;
    }
    EXPECT_GE(topLevel, 2u);
    EXPECT_LT(topLevel, categories.size());
    // Every product sits in a category the tree shows.
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM products p WHERE NOT EXISTS (SELECT 1 FROM product_categories c"
                       " WHERE c.merchant_code = p.merchant_code AND c.category_id = p.category_id)"),
              0);
}

// Here the header is compared directly with the count. Rows 1..3 must equal items 1 and 2 of the
// full list, so the range is zero-based with an exclusive end and the order is stable.
TEST_F(CatalogueHandlersTest, SuppliersPageWithTheirTotal) {
    const int64_t total = queryInt("SELECT COUNT(*) FROM suppliers");
    ASSERT_GE(total, 4);
    auto all = call<Command::QuerySuppliers>({m_info.merchantCode, "*", 0, 100});
    ASSERT_TRUE(all);
    EXPECT_EQ(static_cast<int64_t>(all->suppliers.items.size()), total);
    EXPECT_EQ(all->suppliers.header, total);
    auto middle = call<Command::QuerySuppliers>({m_info.merchantCode, "*", 1, 3});
    ASSERT_TRUE(middle);
    ASSERT_EQ(middle->suppliers.items.size(), 2u);
    EXPECT_EQ(middle->suppliers.items[0], all->suppliers.items[1]);
    EXPECT_EQ(middle->suppliers.items[1], all->suppliers.items[2]);
}

TEST_F(CatalogueHandlersTest, StockOutTakesEveryLineOutAndKeepsTheConsumeSerial) {
    std::string colaKey = text("SELECT product_key FROM products WHERE name = '冰爽可乐' LIMIT 1");
    std::string applesKey = text("SELECT product_key FROM products WHERE product_code = '10001'");
    setStockMilli(colaKey, 10000);
    setStockMilli(applesKey, 5000);
    // The same product on two lines, and 1.35 kg of apples from a weight label.
    auto reply = call<Command::StockOut>(stockOut(
        "C2024050100000001", {line(colaKey, 2, 300), line(applesKey, 1.35f, 1000), line(colaKey, 8, 300)}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 0);
    EXPECT_EQ(stockMilli(colaKey), 0);
    EXPECT_EQ(stockMilli(applesKey), 3650);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM stock_outs WHERE serial_number = 'C2024050100000001'"), 1);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM stock_out_lines WHERE serial_number = 'C2024050100000001'"), 3);
    EXPECT_EQ(queryInt("SELECT amount_fen FROM stock_outs"), 600 + 1350 + 2400);
    EXPECT_EQ(queryInt("SELECT quantity_milli FROM stock_out_lines WHERE line_no = 2"), 1350);
    EXPECT_EQ(text("SELECT member_id FROM stock_outs"), "000000");

    // Sent again (its answer was lost): answered as done, nothing taken out twice.
    setStockMilli(colaKey, 10000);
    auto again = call<Command::StockOut>(stockOut("C2024050100000001", {line(colaKey, 2, 300)}));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->result, 0);
    EXPECT_EQ(stockMilli(colaKey), 10000);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM stock_outs"), 1);
}

// Result codes: 3 means not enough stock, 1 means an unknown key, and 2 means an invalid request.
// Valid lines come before the failing one, so the empty tables also show that nothing is written
// in part. Every case reuses "C1", which works only because no refusal records it.
TEST_F(CatalogueHandlersTest, StockOutRefusalsChangeNothing) {
    std::string colaKey = text("SELECT product_key FROM products WHERE name = '冰爽可乐' LIMIT 1");
    std::string waterKey = text("SELECT product_key FROM products WHERE name = '饮用天然水' LIMIT 1");
    setStockMilli(colaKey, 3000);
    setStockMilli(waterKey, 10000);
    struct Case {
        const char* what;
        Protocol::StockOutRequest request;
        uint8_t expected;
    } cases[] = {
        {"more than in stock", stockOut("C1", {line(waterKey, 1, 200), line(colaKey, 4, 300)}), 3},
        {"two lines that together exceed the stock",
         stockOut("C1", {line(colaKey, 2, 300), line(waterKey, 1, 200), line(colaKey, 1.5f, 300)}), 3},
        {"unknown product key", stockOut("C1", {line(waterKey, 1, 200), line("NO-SUCH-KEY", 1, 100)}), 1},
        {"no consume serial", stockOut("", {line(waterKey, 1, 200)}), 2},
        {"no lines", stockOut("C1", {}), 2},
        {"negative quantity", stockOut("C1", {line(waterKey, -1, 200)}), 2},
        {"another merchant",
         [&] {
             auto r = stockOut("C1", {line(waterKey, 1, 200)});
             r.merchantCode = "M0002";
             return r;
         }(),
         2},
        {"another shop",
         [&] {
             auto r = stockOut("C1", {line(waterKey, 1, 200)});
             r.shopCode = "S99";
             return r;
         }(),
         2},
    };
    for (const Case& c : cases) {
        auto reply = call<Command::StockOut>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
        EXPECT_EQ(stockMilli(colaKey), 3000) << c.what;
        EXPECT_EQ(stockMilli(waterKey), 10000) << c.what;
        // Both tables must stay empty after every case.
        EXPECT_EQ(
            queryInt("SELECT COUNT(*) FROM stock_outs") + queryInt("SELECT COUNT(*) FROM stock_out_lines"), 0)
            << c.what;
    }
    // Exactly the stock is fine.
    EXPECT_EQ(call<Command::StockOut>(stockOut("C1", {line(colaKey, 1.5f, 300), line(colaKey, 1.5f, 300)}))
                  .value()
                  .result,
              0);
    // 1.5 + 1.5 uses exactly the 3000 thousandths in stock, so the sale succeeds and leaves 0.
    EXPECT_EQ(stockMilli(colaKey), 0);
}

// Stock-in numbers start with "RK", and 24 units add 24000 thousandths. Cancelling the first
// delivery leaves only the second delivery's 1000. A repeat cancel gets 2, an unknown number gets
// 1, and another merchant gets 3, with stock unchanged each time.
TEST_F(CatalogueHandlersTest, StockInAndItsCancelRoundTrip) {
    std::string code = text("SELECT product_code FROM products WHERE name = '冰爽可乐' LIMIT 1");
    Protocol::ProductRecord cola = productByCode(code);
    const int64_t before = stockMilli(cola.productKey);

    auto booked = call<Command::StockIn>(stockIn(cola.productId, 24));
    ASSERT_TRUE(booked);
    ASSERT_EQ(booked->result, 0);
    EXPECT_EQ(booked->stockInNumber.rfind("RK", 0), 0u) << booked->stockInNumber;
    EXPECT_EQ(stockMilli(cola.productKey), before + 24000);
    EXPECT_EQ(productByCode(code).stockQuantity, cola.stockQuantity + 24);
    Server::Statement row = m_db.prepare(
        "SELECT quantity_milli, purchase_fen, amount_fen, supplier_code, handler_name FROM stock_ins"
        " WHERE stock_in_number = ?");
    row.bind(1, booked->stockInNumber);
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.columnInt(0), 24000);
    EXPECT_EQ(row.columnInt(1), 250);
    EXPECT_EQ(row.columnInt(2), 6000);
    EXPECT_EQ(row.columnText(3), "GY001");
    EXPECT_EQ(row.columnText(4), "沈国平");
    row.reset();

    // A second delivery gets its own number.
    auto second = call<Command::StockIn>(stockIn(cola.productId, 1));
    ASSERT_TRUE(second);
    EXPECT_NE(second->stockInNumber, booked->stockInNumber);

    Protocol::CancelStockInRequest cancel{m_info.merchantCode, m_info.shopCode, booked->stockInNumber};
    EXPECT_EQ(call<Command::CancelStockIn>(cancel).value().result, 0);
    EXPECT_EQ(stockMilli(cola.productKey), before + 1000);
    EXPECT_EQ(call<Command::CancelStockIn>(cancel).value().result, 2);  // already cancelled
    EXPECT_EQ(stockMilli(cola.productKey), before + 1000);
    EXPECT_EQ(call<Command::CancelStockIn>({m_info.merchantCode, m_info.shopCode, "RK-NONE"}).value().result,
              1);
    EXPECT_EQ(call<Command::CancelStockIn>({"M0002", m_info.shopCode, second->stockInNumber}).value().result,
              3);
    EXPECT_EQ(stockMilli(cola.productKey), before + 1000);
}

// Starting from 0, 5 units come in and 3 are sold, leaving 2. Cancelling the delivery of 5 would
// take more than remains, so it gets 2, and the stock stays 2000 with no delivery marked
// cancelled.
TEST_F(CatalogueHandlersTest, SoldGoodsKeepTheirDeliveryFromBeingCancelled) {
    std::string key = text("SELECT product_key FROM products WHERE name = '冰爽可乐' LIMIT 1");
    std::string id = text("SELECT product_id FROM products WHERE name = '冰爽可乐' LIMIT 1");
    setStockMilli(key, 0);
    auto booked = call<Command::StockIn>(stockIn(id, 5));
    ASSERT_EQ(booked->result, 0);
    ASSERT_EQ(call<Command::StockOut>(stockOut("C9", {line(key, 3, 350)})).value().result, 0);
    EXPECT_EQ(call<Command::CancelStockIn>({m_info.merchantCode, m_info.shopCode, booked->stockInNumber})
                  .value()
                  .result,
              2);
    EXPECT_EQ(stockMilli(key), 2000);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM stock_ins WHERE cancelled_at IS NOT NULL"), 0);
}

// Ids and keys are distinct, so a product key passed as an id is unknown (result 1). Zero
// quantity, another merchant and an unknown supplier each get 2, and no stock_ins row may appear.
TEST_F(CatalogueHandlersTest, StockInRefusals) {
    std::string id = text("SELECT product_id FROM products LIMIT 1");
    struct Case {
        const char* what;
        Protocol::StockInRequest request;
        uint8_t expected;
    } cases[] = {
        {"unknown product", stockIn("P-NONE", 1), 1},
        {"a product key instead of its id", stockIn(text("SELECT product_key FROM products LIMIT 1"), 1), 1},
        {"no quantity", stockIn(id, 0), 2},
        {"another merchant",
         [&] {
             auto r = stockIn(id, 1);
             r.merchantCode = "M0002";
             return r;
         }(),
         2},
        {"unknown supplier",
         [&] {
             auto r = stockIn(id, 1);
             r.supplierCode = "GY999";
             return r;
         }(),
         2},
    };
    for (const Case& c : cases) {
        auto reply = call<Command::StockIn>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
    }
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM stock_ins"), 0);
    // Without a supplier chosen the delivery is booked with none.
    auto noSupplier = stockIn(id, 1);
    noSupplier.supplierCode.clear();
    EXPECT_EQ(call<Command::StockIn>(noSupplier).value().result, 0);
}

// The new product starts with stock 0 and shows 6 after a stock-in of 6. Its category 0104 must
// resolve to a category name.
TEST_F(CatalogueHandlersTest, NewProductIsAddedThenStockedIn) {
    auto added = call<Command::AddProduct>(newProduct("6931234500017"));
    ASSERT_TRUE(added);
    ASSERT_EQ(added->result, 0);
    Protocol::ProductRecord tea = productByCode("6931234500017");
    EXPECT_EQ(tea.productId, added->productId);
    EXPECT_EQ(tea.productName, "西湖龙井明前茶");
    EXPECT_EQ(tea.categoryName, "乳品冲饮");
    EXPECT_EQ(tea.purchasePrice, 9850.0f);  // typed in yuan, stored and sent in fen
    EXPECT_EQ(tea.retailPrice, 16800.0f);
    EXPECT_EQ(tea.memberPrice, 15880.0f);
    EXPECT_EQ(tea.stockQuantity, 0.0f);
    ASSERT_EQ(call<Command::StockIn>(stockIn(added->productId, 6)).value().result, 0);
    EXPECT_EQ(productByCode("6931234500017").stockQuantity, 6.0f);

    // Each failing case uses its own unused code, so it fails only for the reason named. A
    // duplicate code gets 1, including the scale product's short code, and invalid fields get 2.
    struct Case {
        const char* what;
        Protocol::AddProductRequest request;
        uint8_t expected;
    } cases[] = {
        {"code exists", newProduct("6931234500017"), 1},
        {"code of a scale product exists", newProduct("10001"), 1},
        {"unknown category",
         [&] {
             auto r = newProduct("111");
             r.categoryId = "nope";
             return r;
         }(),
         2},
        {"51-character code", newProduct(std::string(51, '7')), 2},
        {"no name",
         [&] {
             auto r = newProduct("112");
             r.productName.clear();
             return r;
         }(),
         2},
        {"negative price",
         [&] {
             auto r = newProduct("113");
             r.retailPrice = -1;
             return r;
         }(),
         2},
        {"another merchant",
         [&] {
             auto r = newProduct("114");
             r.merchantCode = "M0002";
             return r;
         }(),
         2},
    };
    const int64_t products = queryInt("SELECT COUNT(*) FROM products");
    for (const Case& c : cases) {
        auto reply = call<Command::AddProduct>(c.request);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->result, c.expected) << c.what;
    }
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM products"), products);
    // 50 characters is accepted where 51 was refused, which marks the length limit.
    EXPECT_EQ(call<Command::AddProduct>(newProduct(std::string(50, '7'))).value().result, 0);
}

// The id set's size must match the table's row count, so a repeated or missing department would
// show. Every parent must be listed.
TEST_F(CatalogueHandlersTest, DepartmentsAndStaffOfTheShop) {
    auto departments = call<Command::GetDepartments>({m_info.merchantCode, m_info.shopCode, "*"});
    ASSERT_TRUE(departments);
    std::set<std::string> ids;
    for (const auto& d : departments->departments.items) ids.insert(d.departmentId);
    EXPECT_EQ(static_cast<int64_t>(ids.size()), queryInt("SELECT COUNT(*) FROM departments"));
    for (const auto& d : departments->departments.items)
        EXPECT_TRUE(d.parentId.empty() || ids.count(d.parentId)) << d.departmentId;

    const int64_t staff = queryInt("SELECT COUNT(*) FROM staff");
    // These preconditions keep the filter cases meaningful: enough staff to fill a second page,
    // staff in groups under D03, and more than one name match.
    ASSERT_GT(staff, 10);
    ASSERT_GT(queryInt("SELECT COUNT(*) FROM staff WHERE department_id LIKE 'D03_%'"), 0);
    ASSERT_GT(queryInt("SELECT COUNT(*) FROM staff WHERE name LIKE '%丽%'"), 1);
    // A department prefix includes its groups, and the name is matched as a part of the name.
    struct Case {
        const char* department;
        const char* name;
        const char* expectedCountSql;
    } cases[] = {
        {"*", "*", "SELECT COUNT(*) FROM staff"},
        {"D03", "*", "SELECT COUNT(*) FROM staff WHERE department_id LIKE 'D03%'"},  // with its groups
        {"D0302", "*", "SELECT COUNT(*) FROM staff WHERE department_id = 'D0302'"},
        {"*", "丽", "SELECT COUNT(*) FROM staff WHERE name LIKE '%丽%'"},
        {"D04", "丽", "SELECT 0"},
    };
    for (const Case& c : cases) {
        Protocol::GetSalesAdvisersRequest request{
            "*", m_info.merchantCode, m_info.shopCode, c.department, c.name, 0, 0, 100};
        auto reply = call<Command::GetSalesAdvisers>(request);
        ASSERT_TRUE(reply);
        int64_t expected = queryInt(c.expectedCountSql);
        EXPECT_EQ(reply->advisers.header.totalCount, expected) << c.department << " " << c.name;
        EXPECT_EQ(static_cast<int64_t>(reply->advisers.items.size()), expected)
            << c.department << " " << c.name;
    }

    // The staff list's pages of 20: the second page holds the rest, with the same total.
    Protocol::GetSalesAdvisersRequest page2{"*", m_info.merchantCode, m_info.shopCode, "*", "*", 0, 10, 20};
    auto reply = call<Command::GetSalesAdvisers>(page2);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->advisers.header.totalCount, staff);
    ASSERT_EQ(static_cast<int64_t>(reply->advisers.items.size()), std::min<int64_t>(10, staff - 10));
    const auto& first = reply->advisers.items.front();
    EXPECT_FALSE(first.adviserKey.empty());
    EXPECT_FALSE(first.name.empty());
    EXPECT_EQ(first.mobile.size(), 11u);
    EXPECT_FALSE(first.post.empty());
    EXPECT_FALSE(first.department.empty());
}

// Uses a database of its own seeded with 5000 generated products marked 'bench'. All product codes
// must be distinct, every bench product must have stock above zero, and every product not sold by
// weight must have a 13-character code.
TEST(CatalogueSeedTest, LargeProductsAreGeneratedWithUniqueCodesAndStock) {
    Server::Database db;
    ASSERT_TRUE(db.open(":memory:"));
    ASSERT_TRUE(Server::CreateSchema(db)) << db.error();
    Server::SeedOptions options;
    options.largeProducts = 5000;
    ASSERT_TRUE(Server::SeedDemo(db, options)) << db.error();
    auto count = [&](const char* sql) {
        Server::Statement statement = db.prepare(sql);
        int64_t value = statement.step() ? statement.columnInt(0) : -1;
        statement.reset();
        return value;
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE created_by = 'bench'"), 5000);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT product_code) FROM products"),
              count("SELECT COUNT(*) FROM products"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM products p JOIN product_stock s ON s.product = p.id"
                    " WHERE p.created_by = 'bench' AND s.quantity_milli > 0"),
              5000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM products WHERE length(product_code) <> 13 AND by_weight = 0"), 0);
}
