// Service items for the service counter: categories, items, card discounts, and booking items out.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "server/data/Money.h"
#include "server/data/StockLedger.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

// The wildcard that HandleQueryConsumeItems compares the request's category key and code filter
// against; a field equal to it adds no condition for that field.
constexpr const char* kAny = "*";

using Protocol::ItemStockOutResult;

// Runs a COUNT query whose placeholders take the values in order (values[0] at position 1,
// values[1] at 2) and gives 0 when the statement yields no row.
int64_t CountRows(Database& db, const std::string& sql, const std::vector<std::string>& values) {
    Statement count = db.prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) count.bind(static_cast<int>(i + 1), values[i]);
    return count.step() ? count.columnInt(0) : 0;
}

// One line of an ITEM_STOCK_OUT as it will be booked.
struct ItemLine {
    // Row id of the service item in service_items, filled in by LoadItem.
    int64_t item = 0;
    std::optional<int64_t> product;  // goods: the product whose stock the line takes
    // Filled in by ReadLineAmounts from the request; amountFen is also the base of each staff
    // member's commission and is part of the booking's total.
    int64_t quantity = 0, retailFen = 0, unitFen = 0, amountFen = 0;
    // Starts at 10 and is replaced by the request's value, which ReadLineAmounts keeps between 0
    // and 10.
    double discount = 10;
    struct Staff {
        std::string key;
        // commissionFen comes from PermilleOfFen, given the line's amount and the rate_permille
        // the item has for this grade.
        int64_t grade, assignment, commissionFen;
    };
    std::vector<Staff> staff;
};

// The line's quantity, money (in fen) and discount (0 to 10), when they are acceptable.
bool ReadLineAmounts(const Protocol::ItemStockOutLine& in, ItemLine& out) {
    // Each conversion gives nothing for a value it cannot accept; a quantity of zero passes, while
    // a negative quantity or a NaN, infinite or out-of-range discount refuses the line.
    std::optional<int64_t> quantity = QuantityMilli(in.quantity), retail = MoneyFen(in.retailPrice);
    std::optional<int64_t> unit = MoneyFen(in.unitPrice), amount = MoneyFen(in.lineAmount);
    if (!quantity || *quantity < 0 || !retail || !unit || !amount || !std::isfinite(in.discount) ||
        in.discount < 0 || in.discount > 10)
        return false;
    // out is written only after every check passes, so a refused line leaves it as it was.
    out.quantity = *quantity;
    out.retailFen = *retail;
    out.unitFen = *unit;
    out.amountFen = *amount;
    out.discount = in.discount;
    return true;
}

// The merchant's item of the line, and the product it takes out of stock if it is goods.
bool LoadItem(HandlerContext& context, const std::string& itemKey, ItemLine& out) {
    // The item must belong to the session's merchant, so another merchant's item key is not found
    // and the caller answers UnknownItem.
    Statement item =
        context.db.prepare("SELECT id, product FROM service_items WHERE item_key = ? AND merchant_code = ?");
    item.bind(1, itemKey).bind(2, context.session.merchantCode);
    if (!item.step()) return false;
    out.item = item.columnInt(0);
    // A NULL product marks a service without stock; out.product stays empty, so the stock check
    // and the stock booking skip the line.
    if (!item.columnIsNull(1)) out.product = item.columnInt(1);
    return true;
}

// Each staff member of the line must work in the shop, and the item must pay their grade a commission.
ItemStockOutResult ResolveStaff(HandlerContext& context, const Protocol::ItemStockOutLine& in,
                                ItemLine& out) {
    Database& db = context.db;
    // Both statements are prepared once and rebound for each assignment; the reset after each step
    // lets the next assignment run them again.
    Statement staff =
        db.prepare("SELECT 1 FROM staff WHERE staff_key = ? AND merchant_code = ? AND shop_code = ?");
    Statement rate = db.prepare("SELECT rate_permille FROM item_commissions WHERE item = ? AND grade = ?");
    for (const Protocol::StaffAssignment& assignment : in.staff.items) {
        staff.bind(1, assignment.staffKey).bind(2, context.session.merchantCode);
        // The staff member must belong to both the session's merchant and its shop, so staff of
        // another shop of the same merchant are refused.
        bool isStaff = staff.bind(3, context.session.shopCode).step();
        staff.reset();
        if (!isStaff) return ItemStockOutResult::InformationError;
        rate.bind(1, out.item).bind(2, int64_t{assignment.grade});
        std::optional<int64_t> permille;
        if (rate.step()) permille = rate.columnInt(0);
        rate.reset();
        // An item with no commission row for the assignment's grade refuses the whole request,
        // even when the line's other staff resolve.
        if (!permille) return ItemStockOutResult::NoCommission;
        // Staff are appended in request order; a refusal midway leaves the earlier ones in
        // out.staff, but the caller then books nothing.
        out.staff.push_back({assignment.staffKey, assignment.grade, assignment.assignment,
                             PermilleOfFen(out.amountFen, *permille)});
    }
    return ItemStockOutResult::Ok;
}

// Checks one request line against the merchant's items, staff and commissions.
ItemStockOutResult ResolveLine(HandlerContext& context, const Protocol::ItemStockOutLine& in, ItemLine& out) {
    // The checks run in this order, so a line with bad amounts and an unknown item answers
    // InformationError, not UnknownItem.
    if (!ReadLineAmounts(in, out)) return ItemStockOutResult::InformationError;
    if (!LoadItem(context, in.itemKey, out)) return ItemStockOutResult::UnknownItem;
    return ResolveStaff(context, in, out);
}

// Checks every line, then the shop's stock of the goods lines.
ItemStockOutResult ResolveLines(HandlerContext& context, const Protocol::ItemStockOutRequest& request,
                                std::vector<ItemLine>& lines) {
    // There is one ItemLine per request line, in the same order, so BookItems numbers them from 1
    // as they were sent.
    lines.resize(request.lines.items.size());
    StockWanted wanted;
    for (size_t i = 0; i < lines.size(); ++i) {
        ItemStockOutResult result = ResolveLine(context, request.lines.items[i], lines[i]);
        // The first refused line ends the check, and its result becomes the answer for the whole
        // request.
        if (result != ItemStockOutResult::Ok) return result;
        // Goods lines of the same product add up: two lines of product 5 with quantities 2000 and
        // 3000 ask the stock to cover 5000 together, not each line alone.
        if (lines[i].product) wanted[*lines[i].product] += lines[i].quantity;
    }
    // Stock is checked once, after all lines resolve, against the session's shop; service lines
    // add nothing to wanted.
    return StockCovers(context.db, wanted, context.session.shopCode) ? ItemStockOutResult::Ok
                                                                     : ItemStockOutResult::StockShort;
}

// Writes one line and its staff rows, then takes a goods line out of the shop's stock by passing
// the negated quantity; returns false at the first storage failure.
[[nodiscard]] bool BookLine(Database& db, const std::string& serial, int64_t lineNo, const ItemLine& line,
                            const std::string& shopCode) {
    Statement insert = db.prepare(
        "INSERT INTO item_stock_out_lines(serial_number, line_no, item, quantity_milli, retail_fen, discount,"
        " unit_fen, amount_fen) VALUES(?,?,?,?,?,?,?,?)");
    insert.bind(1, serial).bind(2, lineNo).bind(3, line.item).bind(4, line.quantity).bind(5, line.retailFen);
    if (!insert.bind(6, line.discount).bind(7, line.unitFen).bind(8, line.amountFen).run()) return false;
    Statement staff = db.prepare(
        "INSERT INTO item_stock_out_staff(serial_number, line_no, staff_key, grade, assignment, "
        "commission_fen)"
        " VALUES(?,?,?,?,?,?)");
    for (const ItemLine::Staff& s : line.staff) {
        staff.bind(1, serial).bind(2, lineNo).bind(3, s.key).bind(4, s.grade).bind(5, s.assignment);
        if (!staff.bind(6, s.commissionFen).run()) return false;
    }
    // A line without a product books no stock movement and counts as done.
    return !line.product || AddShopStock(db, *line.product, shopCode, -line.quantity);
}

// Books the items under a new serial; the serial, or nothing on a storage failure.
std::optional<std::string> BookItems(HandlerContext& context, const Protocol::ItemStockOutRequest& request,
                                     const std::vector<ItemLine>& lines) {
    Database& db = context.db;
    // The serial is drawn before any insert and keys the header, its lines and their staff rows.
    std::string serial = NextBookingNumber(db, "item_stock_outs", "XMCK");
    int64_t total = 0;
    // The booking's amount is the sum of the line amounts, e.g. lines of 1500 and 2500 fen give
    // 4000; unit and retail prices do not enter it.
    for (const ItemLine& line : lines) total += line.amountFen;
    Statement booking = db.prepare(
        "INSERT INTO item_stock_outs(serial_number, merchant_code, shop_code, member_id, operator_name, "
        "text1,"
        " extra_text, amount_fen, booked_at) VALUES(?,?,?,?,?,?,?,?,?)");
    booking.bind(1, serial).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    booking.bind(4, request.memberId).bind(5, request.operatorName).bind(6, request.text1);
    // A header that cannot be stored ends the booking before any line is written.
    if (!booking.bind(7, request.extraText).bind(8, total).bind(9, BookingTime()).run()) return std::nullopt;
    // Lines are numbered from 1 in request order, and the first line that fails ends the booking
    // with no serial returned.
    for (size_t i = 0; i < lines.size(); ++i)
        if (!BookLine(db, serial, static_cast<int64_t>(i + 1), lines[i], context.session.shopCode))
            return std::nullopt;
    return serial;
}

}  // namespace

// Lists the merchant's categories sorted by key, up to 65535 rows; a request naming a merchant
// other than the session's gets an empty reply rather than a refusal.
Protocol::QueryItemCategoriesReply HandleQueryItemCategories(
    HandlerContext& context, const Protocol::QueryItemCategoriesRequest& request) {
    Protocol::QueryItemCategoriesReply reply;
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    Statement rows = context.db.prepare(
        "SELECT category_key, name FROM item_categories WHERE merchant_code = ? ORDER BY category_key LIMIT "
        "65535");
    rows.bind(1, context.session.merchantCode);
    while (rows.step()) {
        Protocol::ItemCategory category;
        category.categoryKey = rows.columnText(0);
        category.categoryName = rows.columnText(1);
        reply.categories.items.push_back(category);
    }
    return reply;
}

Protocol::QueryConsumeItemsReply HandleQueryConsumeItems(HandlerContext& context,
                                                         const Protocol::QueryConsumeItemsRequest& request) {
    Protocol::QueryConsumeItemsReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    // "*" is any category or code; a code is matched exactly. The SQL is the program's own fragments.
    std::string where = " FROM service_items i WHERE i.merchant_code = ?";
    std::vector<std::string> values{context.session.merchantCode};
    // Placeholders and values grow in step: with both filters set, values holds merchant, category
    // and code at positions 1 to 3.
    if (request.categoryKey != kAny) {
        where += " AND i.category_key = ?";
        values.push_back(request.categoryKey);
    }
    if (request.codeFilter != kAny) {
        where += " AND i.item_code = ?";
        values.push_back(request.codeFilter);
    }
    // The header carries the total of matching items, whatever page is asked for.
    reply.items.header = static_cast<uint32_t>(CountRows(context.db, "SELECT COUNT(*)" + where, values));
    // The row query reuses the filters from " WHERE" on: substr drops " FROM service_items i" so
    // the LEFT JOIN's FROM takes its place, and an item whose category has no row is still listed
    // with an empty category name.
    Statement rows = context.db.prepare(
        "SELECT i.item_key, i.category_key, COALESCE(c.name, ''), i.item_code, i.name, i.unit, i.retail_fen,"
        " i.product IS NOT NULL FROM service_items i LEFT JOIN item_categories c"
        " ON c.merchant_code = i.merchant_code AND c.category_key = i.category_key" +
        where.substr(where.find(" WHERE")) + " ORDER BY i.item_code LIMIT ? OFFSET ?");
    int index = 0;
    // Filter values take positions 1 to index, then LIMIT and OFFSET follow: with no filters index
    // is 1, so LIMIT binds at 2 and OFFSET at 3; with both filters they move to 4 and 5.
    for (const std::string& value : values) rows.bind(++index, value);
    rows.bind(index + 1, RowsBetween(request.firstRow, request.endRow).limit)
        .bind(index + 2, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::ServiceItem item;
        item.itemKey = rows.columnText(0);
        item.categoryKey = rows.columnText(1);
        item.categoryName = rows.columnText(2);
        item.itemCode = rows.columnText(3);
        item.itemName = rows.columnText(4);
        item.unit = rows.columnText(5);
        item.retailPrice = FenOnWire(rows.columnInt(6));
        // 1 when the item has a product and so draws on stock, 0 for a pure service.
        item.fromStock = static_cast<uint8_t>(rows.columnInt(7));
        reply.items.items.push_back(item);
    }
    return reply;
}

Protocol::QueryItemDiscountReply HandleQueryItemDiscount(HandlerContext& context,
                                                         const Protocol::QueryItemDiscountRequest& request) {
    Protocol::QueryItemDiscountReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    // The total counts the merchant's discounts, whatever page is asked for.
    reply.discounts.header.totalCount = static_cast<uint32_t>(
        CountRows(context.db, "SELECT COUNT(*) FROM item_discounts WHERE merchant_code = ?",
                  {context.session.merchantCode}));
    Statement rows = context.db.prepare(
        "SELECT d.id, d.card_name, i.name, i.item_key, d.discount FROM item_discounts d"
        " JOIN service_items i ON i.id = d.item WHERE d.merchant_code = ? ORDER BY d.id LIMIT ? OFFSET ?");
    rows.bind(1, context.session.merchantCode).bind(2, RowsBetween(request.firstRow, request.lastRow).limit);
    rows.bind(3, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::ItemDiscount discount;
        // The discount's id travels as the decimal text of its row id, e.g. 17 becomes "17".
        discount.discountId = std::to_string(rows.columnInt(0));
        discount.cardName = rows.columnText(1);
        discount.itemName = rows.columnText(2);
        discount.itemKey = rows.columnText(3);
        discount.discount = static_cast<float>(rows.columnDouble(4));
        reply.discounts.items.push_back(discount);
    }
    return reply;
}

Protocol::ItemStockOutReply HandleItemStockOut(HandlerContext& context,
                                               const Protocol::ItemStockOutRequest& request) {
    using Reply = Protocol::ItemStockOutReply;
    // Refused before anything is read when the session does not match the request's merchant and
    // shop, or when the bill has no lines.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || request.lines.items.empty())
        return Refusal<Reply>(ItemStockOutResult::InformationError);
    // Every request is a booking of its own: nothing in it tells a bill sent again from the next bill of the
    // same items, so the cashier asks before sending items whose answer was lost.
    Reply done;
    std::vector<ItemLine> lines;
    // Every check runs before the first write, so a refused line, staff member or commission, or
    // short stock, books nothing.
    ItemStockOutResult result = ResolveLines(context, request, lines);
    if (result != ItemStockOutResult::Ok) return Refusal<Reply>(result);
    std::optional<std::string> serial = BookItems(context, request, lines);
    // A storage failure is answered as InformationError, the same result as a bad request.
    if (!serial) return Refusal<Reply>(ItemStockOutResult::InformationError);
    done.serialNumber = *serial;
    return done;
}

}  // namespace Server
