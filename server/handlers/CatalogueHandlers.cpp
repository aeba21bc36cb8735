// The catalogue as the counter browses it: products, categories, suppliers, departments and staff.
#include <string>

#include "server/data/Money.h"
#include "server/data/StockLedger.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

constexpr const char* kAny = "*";

// The list queries number their parameters, and each statement binds all of them: a number that its
// filters leave out binds to nothing.
enum ProductParameter { kPMerchant = 1, kPShop, kPCode, kPCategory, kPName, kPLimit, kPOffset };

// The products of the session's merchant that match the request's filters: "*" is any; the category
// takes its sub-categories along; the code is exact; the name is a part of the name. The SQL is made of
// the program's own fragments only.
std::string ProductQuery(const Protocol::QueryProductRequest& request) {
    std::string sql;
    bool byCategory = request.categoryFilter != kAny;
    if (byCategory)
        sql +=
            "WITH RECURSIVE wanted(id) AS (VALUES(?4) UNION SELECT c.category_id FROM product_categories c"
            " JOIN wanted w ON c.parent_id = w.id WHERE c.merchant_code = ?1)";
    sql += " SELECT {columns} FROM products p {joins} WHERE p.merchant_code = ?1";
    if (request.codeFilter != kAny) sql += " AND p.product_code = ?3";
    if (byCategory) sql += " AND p.category_id IN wanted";
    if (request.nameFilter != kAny) sql += " AND instr(lower(p.name), lower(?5)) > 0";
    return sql;
}

std::string Replace(std::string sql, const std::string& mark, const std::string& text) {
    return sql.replace(sql.find(mark), mark.size(), text);
}

Protocol::ProductRecord ProductFrom(const Statement& row, const HandlerContext& context) {
    Protocol::ProductRecord product;
    product.productKey = row.columnText(0);
    product.merchantCode = context.session.merchantCode;
    product.shopCode = context.session.shopCode;
    product.categoryId = row.columnText(1);
    product.categoryName = row.columnText(2);
    product.productCode = row.columnText(3);
    product.productId = row.columnText(4);
    product.productName = row.columnText(5);
    product.spec = row.columnText(6);
    product.stockQuantity = MilliToQuantity(row.columnInt(7));
    product.unit = row.columnText(8);
    product.purchasePrice = FenOnWire(row.columnInt(9));
    product.retailPrice = FenOnWire(row.columnInt(10));
    product.thirdPrice = FenOnWire(row.columnInt(11));
    product.memberPrice = FenOnWire(row.columnInt(12));
    product.soldByWeight = static_cast<uint8_t>(row.columnInt(13));
    return product;
}

}  // namespace

Protocol::QueryProductReply HandleQueryProduct(HandlerContext& context,
                                               const Protocol::QueryProductRequest& request) {
    Protocol::QueryProductReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    const std::string query = ProductQuery(request);
    auto bindFilters = [&](Statement& statement) {
        statement.bind(kPMerchant, context.session.merchantCode).bind(kPShop, context.session.shopCode);
        statement.bind(kPCode, request.codeFilter).bind(kPCategory, request.categoryFilter);
        statement.bind(kPName, request.nameFilter);
    };
    Statement count = context.db.prepare(Replace(Replace(query, "{columns}", "COUNT(*)"), "{joins}", ""));
    bindFilters(count);
    reply.products.header.totalCount = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;

    std::string sql =
        Replace(query, "{columns}",
                "p.product_key, p.category_id, COALESCE(c.name, ''), p.product_code, p.product_id,"
                " p.name, p.spec, COALESCE(s.quantity_milli, 0), p.unit, p.purchase_fen,"
                " p.retail_fen, p.third_fen, p.member_fen, p.by_weight");
    sql = Replace(sql, "{joins}",
                  "LEFT JOIN product_categories c ON c.merchant_code = p.merchant_code"
                  " AND c.category_id = p.category_id"
                  " LEFT JOIN product_stock s ON s.product = p.id AND s.shop_code = ?2");
    Statement rows = context.db.prepare(sql + " ORDER BY p.category_id, p.id LIMIT ?6 OFFSET ?7");
    bindFilters(rows);
    RowRange range = RowsBetween(request.firstRow, request.endRow);
    rows.bind(kPLimit, range.limit).bind(kPOffset, range.offset);
    while (rows.step()) reply.products.items.push_back(ProductFrom(rows, context));
    return reply;
}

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
        supplier.phone = rows.columnText(2);
        reply.suppliers.items.push_back(supplier);
    }
    return reply;
}

Protocol::GetDepartmentsReply HandleGetDepartments(HandlerContext& context,
                                                   const Protocol::GetDepartmentsRequest& request) {
    Protocol::GetDepartmentsReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    Statement rows = context.db.prepare(
        "SELECT department_id, name, parent_id FROM departments WHERE merchant_code = ? AND shop_code = ?"
        " ORDER BY department_id LIMIT 65535");
    rows.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
    while (rows.step()) {
        Protocol::DepartmentRecord department;
        department.merchantCode = context.session.merchantCode;
        department.shopCode = context.session.shopCode;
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
    bool byDepartment = request.departmentFilter != kAny;
    if (byDepartment)
        query +=
            "WITH RECURSIVE wanted(id) AS (VALUES(?3) UNION SELECT d.department_id FROM departments d"
            " JOIN wanted w ON d.parent_id = w.id WHERE d.merchant_code = ?1 AND d.shop_code = ?2)";
    query += " SELECT {columns} FROM staff s {joins} WHERE s.merchant_code = ?1 AND s.shop_code = ?2";
    if (byDepartment) query += " AND s.department_id IN wanted";
    if (request.nameFilter != kAny) query += " AND instr(s.name, ?4) > 0";
    auto bindFilters = [&](Statement& statement) {
        statement.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
        statement.bind(3, request.departmentFilter).bind(4, request.nameFilter);
    };

    Statement count = context.db.prepare(Replace(Replace(query, "{columns}", "COUNT(*)"), "{joins}", ""));
    bindFilters(count);
    reply.advisers.header.totalCount = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;

    std::string sql =
        Replace(query, "{columns}", "s.staff_key, s.name, s.mobile, s.post, COALESCE(d.name, '')");
    sql = Replace(sql, "{joins}",
                  "LEFT JOIN departments d ON d.merchant_code = s.merchant_code AND d.shop_code = s.shop_code"
                  " AND d.department_id = s.department_id");
    Statement rows = context.db.prepare(sql + " ORDER BY s.staff_key LIMIT ?5 OFFSET ?6");
    bindFilters(rows);
    RowRange range = RowsBetween(request.firstRow, request.endRow);
    rows.bind(5, range.limit).bind(6, range.offset);
    while (rows.step()) {
        Protocol::SalesAdviser adviser;
        adviser.adviserKey = rows.columnText(0);
        adviser.merchantCode = context.session.merchantCode;
        adviser.shopCode = context.session.shopCode;
        adviser.name = rows.columnText(1);
        adviser.mobile = rows.columnText(2);
        adviser.post = rows.columnText(3);
        adviser.department = rows.columnText(4);
        reply.advisers.items.push_back(adviser);
    }
    return reply;
}

}  // namespace Server
