// Products, categories, suppliers, stock-in, stock-out, departments and staff.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Gbk.h"
#include "server/data/StockLedger.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

// The filter value that switches a filter off. It is compared as an exact string, so an empty
// filter is a real filter, not "any".
constexpr const char* kAny = "*";
// The longest code, name, specification or unit a product may have, in GBK bytes.
constexpr size_t kMaxProductText = 50;

// Reply result codes. Each handler starts its reply at the info-error code and writes 0 only at
// the end of a path that succeeded.
enum ProductRefusal : uint8_t { kProductExists = 1, kProductInfoError = 2 };
enum StockInRefusal : uint8_t { kStockInNoProduct = 1, kStockInInfoError = 2 };
enum CancelRefusal : uint8_t { kNoSuchStockIn = 1, kStockInNotCancellable = 2, kCancelInfoError = 3 };
// kStockShort is returned when the shop's stock cannot cover the summed quantity of a product
// across all lines of one sale.
enum StockOutRefusal : uint8_t { kUnknownProduct = 1, kStockOutInfoError = 2, kStockShort = 3 };

// The list queries number their parameters, and each statement binds all of them: a number that its
// filters leave out binds to nothing.
enum ProductParameter { kPMerchant = 1, kPShop, kPCode, kPCategory, kPName, kPLimit, kPOffset };

// The products of the session's merchant that match the request's filters: "*" is any; the category
// takes its sub-categories along; the code is exact; the name is a part of the name. The SQL is made of
// the program's own fragments only.
std::string ProductQuery(const Protocol::QueryProductRequest& request) {
    std::string sql;
    // With a category filter, the recursive CTE collects the category and every descendant. For
    // example, 01 has children 0101 and 0102, and 0101 has child 010101, so wanted becomes {01,
    // 0101, 0102, 010101}. UNION drops repeated ids, so the recursion ends once no new ids appear.
    bool byCategory = request.categoryFilter != kAny;
    if (byCategory)
        sql +=
            "WITH RECURSIVE wanted(id) AS (VALUES(?4) UNION SELECT c.category_id FROM product_categories c"
            " JOIN wanted w ON c.parent_id = w.id WHERE c.merchant_code = ?1)";
    // {columns} and {joins} each appear once and are filled by Replace. The count query fills them
    // with COUNT(*) and nothing, and the row query fills them with the full select list and the
    // LEFT JOINs.
    sql += " SELECT {columns} FROM products p {joins} WHERE p.merchant_code = ?1";
    if (request.codeFilter != kAny) sql += " AND p.product_code = ?3";
    if (byCategory) sql += " AND p.category_id IN wanted";
    // The name filter is a substring match on lower() of both sides, so matching ignores the case
    // that SQLite's lower() folds.
    if (request.nameFilter != kAny) sql += " AND instr(lower(p.name), lower(?5)) > 0";
    return sql;
}

// Replaces only the first occurrence of mark, so each placeholder must appear exactly once in the
// query.
std::string Replace(std::string sql, const std::string& mark, const std::string& text) {
    return sql.replace(sql.find(mark), mark.size(), text);
}

// Reads columns by position, so the order here must match the select list built in
// HandleQueryProduct. Merchant and shop come from the session rather than the row. Stock arrives
// in thousandths and is converted by MilliToQuantity.
Protocol::ProductRecord ProductFrom(const Statement& row, const HandlerContext& context) {
    Protocol::ProductRecord product;
    product.productKey = row.columnText(0);
    product.text1 = context.session.merchantCode;
    product.text2 = context.session.shopCode;
    product.categoryId = row.columnText(1);
    product.categoryName = row.columnText(2);
    product.productCode = row.columnText(3);
    product.productId = row.columnText(4);
    product.productName = row.columnText(5);
    product.spec = row.columnText(6);
    product.stockQuantity = MilliToQuantity(row.columnInt(7));
    product.unit = row.columnText(8);
    product.purchasePrice = static_cast<float>(row.columnInt(9));
    product.retailPrice = static_cast<float>(row.columnInt(10));
    product.thirdPrice = static_cast<float>(row.columnInt(11));
    product.memberPrice = static_cast<float>(row.columnInt(12));
    product.byte1 = static_cast<uint8_t>(row.columnInt(13));  // 1: sold by weight, priced per kg
    return product;
}

// Measures the text in GBK bytes, not characters.
bool FitsProductText(const std::string& text) {
    return WexoCommon::GbkLength(text) <= kMaxProductText;
}

}  // namespace

// Returns an empty reply unless the session owns the requested merchant and shop. Two statements
// share one WHERE clause, so totalCount counts every match while items holds only the requested
// page.
Protocol::QueryProductReply HandleQueryProduct(HandlerContext& context,
                                               const Protocol::QueryProductRequest& request) {
    Protocol::QueryProductReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    const std::string query = ProductQuery(request);
    // Both statements go through the same binder, so the count and the page always see the same
    // filter values, taken from the session and the request.
    auto bindFilters = [&](Statement& statement) {
        statement.bind(kPMerchant, context.session.merchantCode).bind(kPShop, context.session.shopCode);
        statement.bind(kPCode, request.codeFilter).bind(kPCategory, request.categoryFilter);
        statement.bind(kPName, request.nameFilter);
    };
    // The count runs without the joins. Shop parameter ?2 appears only in the stock join, so the
    // count does not depend on the shop.
    Statement count = context.db.prepare(Replace(Replace(query, "{columns}", "COUNT(*)"), "{joins}", ""));
    bindFilters(count);
    // When the count yields no row, the total is 0.
    reply.products.header.totalCount = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;

    std::string sql =
        Replace(query, "{columns}",
                "p.product_key, p.category_id, COALESCE(c.name, ''), p.product_code, p.product_id,"
                " p.name, p.spec, COALESCE(s.quantity_milli, 0), p.unit, p.purchase_fen,"
                " p.retail_fen, p.third_fen, p.member_fen, p.by_weight");
    // The LEFT JOINs keep products that have no category row or no stock row for this shop;
    // COALESCE turns those into an empty name and 0 stock.
    sql = Replace(sql, "{joins}",
                  "LEFT JOIN product_categories c ON c.merchant_code = p.merchant_code"
                  " AND c.category_id = p.category_id"
                  " LEFT JOIN product_stock s ON s.product = p.id AND s.shop_code = ?2");
    // Ordering by category and then row id gives pages a fixed order, so consecutive pages neither
    // overlap nor skip rows.
    Statement rows = context.db.prepare(sql + " ORDER BY p.category_id, p.id LIMIT ?6 OFFSET ?7");
    bindFilters(rows);
    // Turns the request's first and end rows into the LIMIT and OFFSET bound to ?6 and ?7.
    RowRange range = RowsBetween(request.firstRow, request.endRow);
    rows.bind(kPLimit, range.limit).bind(kPOffset, range.offset);
    while (rows.step()) reply.products.items.push_back(ProductFrom(rows, context));
    return reply;
}

// Returns the merchant's whole category list flat, at most 65535 rows, with parent ids left for
// the client to build the tree.
Protocol::QueryProductCategoriesReply HandleQueryProductCategories(
    HandlerContext& context, const Protocol::QueryProductCategoriesRequest& request) {
    Protocol::QueryProductCategoriesReply reply;
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    Statement rows = context.db.prepare(
        "SELECT category_id, name, parent_id FROM product_categories WHERE merchant_code = ?"
        " ORDER BY category_id LIMIT 65535");
    rows.bind(1, context.session.merchantCode);
    while (rows.step()) {
        Protocol::CategoryRecord category;
        category.categoryId = rows.columnText(0);
        category.categoryName = rows.columnText(1);
        category.parentId = rows.columnText(2);
        reply.categories.items.push_back(category);
    }
    return reply;
}

Protocol::QuerySuppliersReply HandleQuerySuppliers(HandlerContext& context,
                                                   const Protocol::QuerySuppliersRequest& request) {
    Protocol::QuerySuppliersReply reply;
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    Statement count = context.db.prepare("SELECT COUNT(*) FROM suppliers WHERE merchant_code = ?");
    count.bind(1, context.session.merchantCode);
    // The header takes the merchant's total supplier count, while items holds only the page
    // selected by LIMIT and OFFSET.
    reply.suppliers.header = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;
    RowRange range = RowsBetween(request.firstRow, request.endRow);
    Statement rows = context.db.prepare(
        "SELECT supplier_code, name, phone FROM suppliers WHERE merchant_code = ?"
        " ORDER BY supplier_code LIMIT ? OFFSET ?");
    rows.bind(1, context.session.merchantCode).bind(2, range.limit).bind(3, range.offset);
    while (rows.step()) {
        Protocol::SupplierRecord supplier;
        supplier.supplierCode = rows.columnText(0);
        supplier.supplierName = rows.columnText(1);
        supplier.text1 = rows.columnText(2);
        reply.suppliers.items.push_back(supplier);
    }
    return reply;
}

Protocol::AddProductReply HandleAddProduct(HandlerContext& context,
                                           const Protocol::AddProductRequest& request) {
    Protocol::AddProductReply reply;
    reply.result = kProductInfoError;
    // Every early return below leaves result at kProductInfoError. Name and code must be
    // non-empty, and all four texts must fit kMaxProductText GBK bytes.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    if (request.productName.empty() || request.productCode.empty() || !FitsProductText(request.productName) ||
        !FitsProductText(request.productCode) || !FitsProductText(request.spec) ||
        !FitsProductText(request.unit))
        return reply;
    // Each price must convert to fen and be non-negative. The third price is not read, so new
    // products get no third_fen value here.
    std::optional<int64_t> purchase = YuanToFen(request.purchasePrice),
                           retail = YuanToFen(request.retailPrice);
    std::optional<int64_t> member = YuanToFen(request.memberPrice);
    if (!purchase || !retail || !member || *purchase < 0 || *retail < 0 || *member < 0) return reply;
    Database& db = context.db;
    Statement category =
        db.prepare("SELECT 1 FROM product_categories WHERE merchant_code = ? AND category_id = ?");
    category.bind(1, context.session.merchantCode).bind(2, request.categoryId);
    // The category must belong to the session's merchant; an unknown category is an info error,
    // not kProductExists.
    bool knownCategory = category.step();
    if (!knownCategory) return reply;
    Statement existing = db.prepare("SELECT 1 FROM products WHERE merchant_code = ? AND product_code = ?");
    existing.bind(1, context.session.merchantCode).bind(2, request.productCode);
    // Product codes are unique per merchant; a repeat returns kProductExists before any id is
    // taken.
    bool exists = existing.step();
    if (exists) {
        reply.result = kProductExists;
        return reply;
    }

    // The new id is one above the highest id over all merchants' products, and both keys derive
    // from it. For example, id 42 gives key SP00000042 and productId P000042.
    Statement last = db.prepare("SELECT COALESCE(MAX(id), 0) FROM products");
    int64_t id = (last.step() ? last.columnInt(0) : 0) + 1;
    char key[32], productId[32];
    std::snprintf(key, sizeof key, "SP%08lld", static_cast<long long>(id));
    std::snprintf(productId, sizeof productId, "P%06lld", static_cast<long long>(id));
    Statement insert = db.prepare(
        "INSERT INTO products(id, product_key, merchant_code, product_id, product_code, name, spec, unit,"
        " category_id, purchase_fen, retail_fen, member_fen, created_by) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, id).bind(2, key).bind(3, context.session.merchantCode).bind(4, productId);
    insert.bind(5, request.productCode)
        .bind(6, request.productName)
        .bind(7, request.spec)
        .bind(8, request.unit);
    insert.bind(9, request.categoryId).bind(10, *purchase).bind(11, *retail).bind(12, *member);
    // If the insert fails, the reply keeps the info error and carries no productId.
    if (!insert.bind(13, request.operatorCode).run()) return reply;
    reply.result = 0;
    reply.productId = productId;
    return reply;
}

Protocol::StockInReply HandleStockIn(HandlerContext& context, const Protocol::StockInRequest& request) {
    Protocol::StockInReply reply;
    reply.result = kStockInInfoError;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    // Quantity must be above 0, and purchase price and amount must be at least 0. Retail, third
    // and member prices only need to convert.
    std::optional<int64_t> quantity = QuantityMilli(request.quantity);
    std::optional<int64_t> purchase = MoneyFen(request.purchasePrice),
                           amount = MoneyFen(request.stockInAmount);
    std::optional<int64_t> retail = MoneyFen(request.retailPrice), third = MoneyFen(request.thirdPrice);
    std::optional<int64_t> member = MoneyFen(request.memberPrice);
    if (!quantity || *quantity <= 0 || !purchase || *purchase < 0 || !amount || *amount < 0 || !retail ||
        !third || !member)
        return reply;
    Database& db = context.db;
    // An empty supplier code skips the check; a non-empty one must name one of the merchant's
    // suppliers.
    if (!request.supplierCode.empty()) {
        Statement supplier =
            db.prepare("SELECT 1 FROM suppliers WHERE merchant_code = ? AND supplier_code = ?");
        supplier.bind(1, context.session.merchantCode).bind(2, request.supplierCode);
        bool known = supplier.step();
        if (!known) return reply;
    }
    // Looks the product up by product_id, the P-number that HandleAddProduct returns, not by
    // product_key.
    Statement product = db.prepare("SELECT id FROM products WHERE merchant_code = ? AND product_id = ?");
    product.bind(1, context.session.merchantCode).bind(2, request.productId);
    std::optional<int64_t> productRow;
    if (product.step()) productRow = product.columnInt(0);
    // Resets the lookup to end its read before the writes that follow.
    product.reset();
    if (!productRow) {
        reply.result = kStockInNoProduct;
        return reply;
    }

    // The booking number, made with prefix RK, goes into the row and back to the caller as
    // stockInNumber.
    std::string number = NextBookingNumber(db, "stock_ins", "RK");
    Statement insert = db.prepare(
        "INSERT INTO stock_ins(stock_in_number, merchant_code, shop_code, product, supplier_code, "
        "quantity_milli,"
        " purchase_fen, amount_fen, retail_fen, third_fen, member_fen, handler_name, operator_code, "
        "booked_at)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, number).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    insert.bind(4, *productRow).bind(5, request.supplierCode).bind(6, *quantity).bind(7, *purchase);
    insert.bind(8, *amount).bind(9, *retail).bind(10, *third).bind(11, *member).bind(12, request.handlerName);
    // The stock-in row is written first and the shop's stock is raised by the same thousandths
    // afterwards; either failure returns the info error.
    if (!insert.bind(13, request.operatorCode).bind(14, BookingTime()).run() ||
        !AddShopStock(db, *productRow, context.session.shopCode, *quantity))
        return reply;
    reply.result = 0;
    reply.stockInNumber = number;
    return reply;
}

Protocol::CancelStockInReply HandleCancelStockIn(HandlerContext& context,
                                                 const Protocol::CancelStockInRequest& request) {
    Protocol::CancelStockInReply reply;
    reply.result = kCancelInfoError;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    Database& db = context.db;
    // The lookup is limited to the session's merchant and shop, so another shop's number reads as
    // kNoSuchStockIn.
    Statement stockIn = db.prepare(
        "SELECT product, quantity_milli, cancelled_at IS NOT NULL FROM stock_ins"
        " WHERE stock_in_number = ? AND merchant_code = ? AND shop_code = ?");
    stockIn.bind(1, request.stockInNumber)
        .bind(2, context.session.merchantCode)
        .bind(3, context.session.shopCode);
    if (!stockIn.step()) {
        stockIn.reset();
        reply.result = kNoSuchStockIn;
        return reply;
    }
    int64_t product = stockIn.columnInt(0), quantity = stockIn.columnInt(1);
    bool cancelled = stockIn.columnInt(2) != 0;
    // Goods already sold cannot be sent back: the stock must cover the whole delivery.
    if (cancelled || ShopStockMilli(db, product, context.session.shopCode) < quantity) {
        reply.result = kStockInNotCancellable;
        return reply;
    }
    // Marks the stock-in cancelled, so a second cancel meets the cancelled test above, then lowers
    // stock by the delivered quantity.
    Statement cancel = db.prepare("UPDATE stock_ins SET cancelled_at = ? WHERE stock_in_number = ?");
    if (!cancel.bind(1, BookingTime()).bind(2, request.stockInNumber).run() ||
        !AddShopStock(db, product, context.session.shopCode, -quantity))
        return reply;
    reply.result = 0;
    return reply;
}

Protocol::StockOutReply HandleStockOut(HandlerContext& context, const Protocol::StockOutRequest& request) {
    Protocol::StockOutReply reply;
    reply.result = kStockOutInfoError;
    // A sale needs a serial number and at least one line.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || request.serialNumber.empty() ||
        request.lines.items.empty())
        return reply;
    Database& db = context.db;
    // A sale whose goods are already out (the answer was lost and the cashier sends it again) is not
    // taken out twice.
    Statement booked = db.prepare(
        "SELECT 1 FROM stock_outs WHERE serial_number = ? AND merchant_code = ? AND shop_code = ?");
    booked.bind(1, request.serialNumber).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    const bool alreadyOut = booked.step();
    // A repeated serial for this merchant and shop succeeds again with the same serial and changes
    // nothing.
    if (alreadyOut) {
        reply.result = 0;
        reply.text1 = request.serialNumber;
        return reply;
    }
    // One request line after conversion: the product's row id, quantity in thousandths, and unit
    // price and amount in fen.
    struct Line {
        int64_t product, quantity, unitFen, amountFen;
    };
    std::vector<Line> lines;
    // Summing per product makes repeated lines count together. For example, lines of 2000 and 1500
    // for one product against 3000 in stock total 3500, so the sale is short even though each line
    // fits alone.
    std::map<int64_t, int64_t> wanted;  // product -> thousandths taken out by all its lines
    Statement product = db.prepare("SELECT id FROM products WHERE product_key = ? AND merchant_code = ?");
    for (const Protocol::StockOutLine& line : request.lines.items) {
        std::optional<int64_t> quantity = QuantityMilli(line.quantity);
        std::optional<int64_t> unit = MoneyFen(line.unitPrice), amount = MoneyFen(line.lineAmount);
        // Negative quantities are refused and zero is accepted; unit price and amount only need to
        // convert.
        if (!quantity || *quantity < 0 || !unit || !amount) return reply;
        product.bind(1, line.productKey).bind(2, context.session.merchantCode);
        std::optional<int64_t> row;
        if (product.step()) row = product.columnInt(0);
        // Resets so the same prepared lookup can be bound again for the next line.
        product.reset();
        if (!row) {
            reply.result = kUnknownProduct;
            return reply;
        }
        lines.push_back({*row, *quantity, *unit, *amount});
        wanted[*row] += *quantity;
    }
    // All products and stock levels are checked before anything is written, so an unknown product
    // or short stock leaves no booking behind.
    for (const auto& [row, quantity] : wanted) {
        if (ShopStockMilli(db, row, context.session.shopCode) < quantity) {
            reply.result = kStockShort;
            return reply;
        }
    }

    // The header total is the sum of the line amounts as sent, not unit price times quantity.
    int64_t total = 0;
    for (const Line& line : lines) total += line.amountFen;
    Statement booking = db.prepare(
        "INSERT INTO stock_outs(serial_number, merchant_code, shop_code, member_id, operator_name, "
        "amount_fen,"
        " booked_at) VALUES(?,?,?,?,?,?,?)");
    booking.bind(1, request.serialNumber)
        .bind(2, context.session.merchantCode)
        .bind(3, context.session.shopCode);
    booking.bind(4, request.memberId).bind(5, request.operatorName).bind(6, total).bind(7, BookingTime());
    if (!booking.run()) return reply;
    // The header row's id links each line to its sale.
    int64_t stockOut = db.lastInsertId();
    Statement insertLine = db.prepare(
        "INSERT INTO stock_out_lines(stock_out, line_no, serial_number, product, quantity_milli, unit_fen,"
        " amount_fen) VALUES(?,?,?,?,?,?,?)");
    // Line numbers start at 1 and follow the request's line order.
    int64_t lineNo = 0;
    for (const Line& line : lines) {
        insertLine.bind(1, stockOut).bind(2, ++lineNo).bind(3, request.serialNumber).bind(4, line.product);
        insertLine.bind(5, line.quantity).bind(6, line.unitFen).bind(7, line.amountFen);
        if (!insertLine.run() || !AddShopStock(db, line.product, context.session.shopCode, -line.quantity))
            return reply;
    }
    reply.result = 0;
    reply.text1 = request.serialNumber;
    return reply;
}

Protocol::GetDepartmentsReply HandleGetDepartments(HandlerContext& context,
                                                   const Protocol::GetDepartmentsRequest& request) {
    Protocol::GetDepartmentsReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    // Returns the shop's departments flat, at most 65535 rows, each stamped with the session's
    // merchant and shop.
    Statement rows = context.db.prepare(
        "SELECT department_id, name, parent_id FROM departments WHERE merchant_code = ? AND shop_code = ?"
        " ORDER BY department_id LIMIT 65535");
    rows.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
    while (rows.step()) {
        Protocol::DepartmentRecord department;
        department.text1 = context.session.merchantCode;
        department.text2 = context.session.shopCode;
        department.departmentId = rows.columnText(0);
        department.departmentName = rows.columnText(1);
        department.parentId = rows.columnText(2);
        reply.departments.items.push_back(department);
    }
    return reply;
}

Protocol::GetSalesAdvisersReply HandleGetSalesAdvisers(HandlerContext& context,
                                                       const Protocol::GetSalesAdvisersRequest& request) {
    Protocol::GetSalesAdvisersReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    // The shop's staff; a department takes its sub-departments along, the name is a part of the name.
    // Parameters: ?1 merchant, ?2 shop, ?3 department, ?4 name, ?5 limit, ?6 offset.
    std::string query;
    // Uses the same recursive descent as the category filter, walking the departments of this
    // merchant and shop only.
    bool byDepartment = request.departmentFilter != kAny;
    if (byDepartment)
        query +=
            "WITH RECURSIVE wanted(id) AS (VALUES(?3) UNION SELECT d.department_id FROM departments d"
            " JOIN wanted w ON d.parent_id = w.id WHERE d.merchant_code = ?1 AND d.shop_code = ?2)";
    query += " SELECT {columns} FROM staff s {joins} WHERE s.merchant_code = ?1 AND s.shop_code = ?2";
    if (byDepartment) query += " AND s.department_id IN wanted";
    // Unlike the product name filter, this substring match has no lower(), so case must match.
    if (request.nameFilter != kAny) query += " AND instr(s.name, ?4) > 0";
    auto bindFilters = [&](Statement& statement) {
        statement.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
        statement.bind(3, request.departmentFilter).bind(4, request.nameFilter);
    };

    // As with products, the count has no joins and shares its WHERE clause and bindings with the
    // page query.
    Statement count = context.db.prepare(Replace(Replace(query, "{columns}", "COUNT(*)"), "{joins}", ""));
    bindFilters(count);
    reply.advisers.header.totalCount = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;

    std::string sql =
        Replace(query, "{columns}", "s.staff_key, s.name, s.mobile, s.post, COALESCE(d.name, '')");
    sql = Replace(sql, "{joins}",
                  "LEFT JOIN departments d ON d.merchant_code = s.merchant_code AND d.shop_code = s.shop_code"
                  " AND d.department_id = s.department_id");
    // Pages are ordered by staff_key, and LIMIT and OFFSET come from the same RowsBetween
    // conversion.
    Statement rows = context.db.prepare(sql + " ORDER BY s.staff_key LIMIT ?5 OFFSET ?6");
    bindFilters(rows);
    RowRange range = RowsBetween(request.firstRow, request.endRow);
    rows.bind(5, range.limit).bind(6, range.offset);
    while (rows.step()) {
        Protocol::SalesAdviser adviser;
        adviser.adviserKey = rows.columnText(0);
        adviser.text1 = context.session.merchantCode;
        adviser.text2 = context.session.shopCode;
        adviser.name = rows.columnText(1);
        adviser.mobile = rows.columnText(2);
        adviser.post = rows.columnText(3);
        adviser.department = rows.columnText(4);
        reply.advisers.items.push_back(adviser);
    }
    return reply;
}

}  // namespace Server
