/*
 * Builds the back office's product and stock list definitions, reads one product with its total
 * stock, lists its recent movements and edits its prices and specification, each scoped by
 * merchant code. Both lists are built once in function-local statics and returned by reference.
 * Money columns turn fen into yuan and stock columns turn thousandths into units through SQL
 * printf, with the raw integer expression given beside each formatted one. UpdateProduct calls
 * ReadProduct inside its own transaction to check that the product exists before it writes.
 */
#include "server/data/ProductQueries.h"

namespace Server::Corp {

// Pastes the SQL expression into a printf call that prints two decimals, so 3800 fen shows as
// "38.00".
#define YUAN(x) "printf('%.2f', (" x ") / 100.0)"
// Sums the product's stock rows across all shops; COALESCE makes a product with no stock rows read
// 0, not NULL. It refers to p.id, so it only works where products is aliased p.
#define STOCK "(SELECT COALESCE(SUM(quantity_milli), 0) FROM product_stock WHERE product = p.id)"

const ListDefinition& ProductList() {
    static const ListDefinition list{
        {
            {"编码", "p.product_code", "p.product_code"},
            {"名称", "p.name", "p.name"},
            {"规格", "p.spec", "p.spec"},
            {"单位", "p.unit", "p.unit"},
            {"进价", YUAN("p.purchase_fen"), "p.purchase_fen", true},
            {"零售价", YUAN("p.retail_fen"), "p.retail_fen", true},
            {"会员价", YUAN("p.member_fen"), "p.member_fen", true},
            {"库存", "printf('%.3f', " STOCK " / 1000.0)", STOCK, true},
        },
        "p.id",
        "products p",
        "p.merchant_code",
        nullptr,
        0,
        false,
    };
    return list;
}

// Stock value is milli/1000 × fen/100, folded into one division by 100000: 2500 milli at 1200 fen
// gives 3000000/100000 = 30.00.
const ListDefinition& StockList() {
    // One row per product that has stock rows; no grouping, so a page in code order reads 51 products.
    static const ListDefinition list{
        {
            {"编码", "p.product_code", "p.product_code"},
            {"名称", "p.name", "p.name"},
            {"单位", "p.unit", "p.unit"},
            {"库存", "printf('%.3f', " STOCK " / 1000.0)", STOCK, true},
            {"库存金额(进价)", "printf('%.2f', " STOCK " * p.purchase_fen / 100000.0)", STOCK " * p.purchase_fen",
             true},
            {"门店数", "(SELECT COUNT(*) FROM product_stock WHERE product = p.id)",
             "(SELECT COUNT(*) FROM product_stock WHERE product = p.id)", true},
        },
        "p.id",
        "products p",
        "p.merchant_code",
        nullptr,
        0,
        false,
    };
    return list;
}

std::optional<ProductDetail> ReadProduct(Database& db, const std::string& merchantCode, int64_t id) {
    Statement select = db.prepare(
        "SELECT p.id, p.product_code, p.name, p.spec, p.unit, p.purchase_fen, p.retail_fen, p.third_fen,"
        " p.member_fen, " STOCK " FROM products p WHERE p.id = ? AND p.merchant_code = ?");
    // The merchant code in the WHERE clause means another merchant's id reads as absent (nullopt),
    // not as that merchant's product.
    if (!select.bind(1, id).bind(2, merchantCode).step()) return std::nullopt;
    ProductDetail p;
    p.id = select.columnInt(0);
    p.code = select.columnText(1), p.name = select.columnText(2), p.spec = select.columnText(3);
    p.unit = select.columnText(4), p.purchaseFen = select.columnInt(5), p.retailFen = select.columnInt(6);
    // stockMilli comes from the STOCK subquery, so it is the total over all shops.
    p.thirdFen = select.columnInt(7), p.memberFen = select.columnInt(8), p.stockMilli = select.columnInt(9);
    return p;
}

Table ProductMovements(Database& db, const std::string& merchantCode, int64_t productId) {
    // ?1 and ?2 are numbered parameters, so each of the three branches reuses the same two bound
    // values. A cancelled delivery gives two rows: the booking and a negated row at cancelled_at.
    // Times are text, so DESC ordering is newest first only while every branch stores the same
    // fixed-width "YYYY-MM-DD HH:MM:SS" form. Only the latest 100 rows are returned.
    return ReadTable(
        db, {"时间", "类型", "单号", "门店", "数量", "金额"},
        "SELECT at, kind, number, shop, printf('%.3f', milli / 1000.0), printf('%.2f', fen / 100.0) FROM ("
        " SELECT booked_at AS at, '入库' AS kind, stock_in_number AS number, shop_code AS shop,"
        " quantity_milli AS milli, amount_fen AS fen FROM stock_ins WHERE merchant_code = ?1 AND product = ?2"
        " UNION ALL SELECT cancelled_at, '取消入库', stock_in_number, shop_code, -quantity_milli, -amount_fen"
        " FROM stock_ins WHERE merchant_code = ?1 AND product = ?2 AND cancelled_at IS NOT NULL"
        " UNION ALL SELECT o.booked_at, '销售出库', o.serial_number, o.shop_code, -l.quantity_milli, l.amount_fen"
        " FROM stock_out_lines l JOIN stock_outs o ON o.id = l.stock_out WHERE o.merchant_code = ?1 AND l.product = ?2)"
        " ORDER BY at DESC LIMIT 100",
        {merchantCode, productId});
}

ProductChange UpdateProduct(Database& db, const std::string& merchantCode, int64_t id, const ProductEdit& edit) {
    Transaction transaction(db);
    // Nothing is written when the transaction cannot start.
    if (!transaction.active()) return ProductChange::StorageFailure;
    // The existence check is needed because an UPDATE that matches no row still runs successfully;
    // without the check, an unknown id or another merchant's product would be reported as Done.
    if (!ReadProduct(db, merchantCode, id)) return ProductChange::NoSuchProduct;
    Statement update = db.prepare(
        "UPDATE products SET purchase_fen = ?, retail_fen = ?, third_fen = ?, member_fen = ?, spec = ?"
        " WHERE id = ? AND merchant_code = ?");
    update.bind(1, edit.purchaseFen).bind(2, edit.retailFen).bind(3, edit.thirdFen).bind(4, edit.memberFen);
    update.bind(5, edit.spec).bind(6, id).bind(7, merchantCode);
    // A commit failure is reported the same way as a failed update.
    if (!update.run() || !transaction.commit()) return ProductChange::StorageFailure;
    return ProductChange::Done;
}

}  // namespace Server::Corp
