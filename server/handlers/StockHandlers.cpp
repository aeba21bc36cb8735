// Stock bookings of the shop: new products, deliveries (stock-in) and their cancellation, and the goods of
// a sale (stock-out).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/Gbk.h"
#include "server/data/Money.h"
#include "server/data/StockLedger.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

using Protocol::AddProductResult;
using Protocol::CancelStockInResult;
using Protocol::StockInResult;
using Protocol::StockOutResult;

// The longest code, name, specification or unit a product may have, in GBK bytes.
constexpr size_t kMaxProductText = 50;

// GbkLength counts GBK bytes, so characters taking two bytes each fit only 25 to the 50-byte
// limit.
bool FitsProductText(const std::string& text) {
    return WexoCommon::GbkLength(text) <= kMaxProductText;
}

// The product's row id for a key of the session's merchant.
std::optional<int64_t> ProductRow(Database& db, const std::string& merchantCode, const char* keyColumn,
                                  const std::string& key) {
    // keyColumn is pasted into the SQL; callers pass only the fixed names product_key,
    // product_code and product_id, while the key itself is bound.
    Statement product =
        db.prepare(std::string("SELECT id FROM products WHERE merchant_code = ? AND ") + keyColumn + " = ?");
    product.bind(1, merchantCode).bind(2, key);
    if (!product.step()) return std::nullopt;
    return product.columnInt(0);
}

// sql must take the merchant at placeholder 1 and the key at 2; the result is true when a row
// matches.
bool Exists(Database& db, const std::string& sql, const std::string& merchantCode, const std::string& key) {
    Statement row = db.prepare(sql);
    return row.bind(1, merchantCode).bind(2, key).step();
}

// --- ADD_PRODUCT ---

struct NewProductPrices {
    // Prices in fen, converted from the yuan the request sends.
    int64_t purchaseFen = 0, retailFen = 0, memberFen = 0;
};

// The prices of a new product (sent in yuan) when its texts and prices are acceptable.
std::optional<NewProductPrices> CheckNewProduct(const Protocol::AddProductRequest& request) {
    // Name and code must be non-empty; spec and unit may be empty, but all four must fit
    // kMaxProductText.
    if (request.productName.empty() || request.productCode.empty() || !FitsProductText(request.productName) ||
        !FitsProductText(request.productCode) || !FitsProductText(request.spec) ||
        !FitsProductText(request.unit))
        return std::nullopt;
    std::optional<int64_t> purchase = YuanToFen(request.purchasePrice);
    std::optional<int64_t> retail = YuanToFen(request.retailPrice), member = YuanToFen(request.memberPrice);
    // A price that fails to convert or comes out negative refuses the product; zero is accepted.
    if (!purchase || !retail || !member || *purchase < 0 || *retail < 0 || *member < 0) return std::nullopt;
    return NewProductPrices{*purchase, *retail, *member};
}

// Inserts the product under the next id; its product id, or nothing on a storage failure.
std::optional<std::string> InsertProduct(HandlerContext& context, const Protocol::AddProductRequest& request,
                                         const NewProductPrices& prices) {
    Database& db = context.db;
    // The new id is one above the highest id of any merchant's product, so ids are shared across
    // merchants; an empty table gives id 1.
    Statement last = db.prepare("SELECT COALESCE(MAX(id), 0) FROM products");
    int64_t id = (last.step() ? last.columnInt(0) : 0) + 1;
    char key[32], productId[32];
    // Both keys derive from the id: id 42 gives product key "SP00000042" and product id "P000042".
    std::snprintf(key, sizeof key, "SP%08lld", static_cast<long long>(id));
    std::snprintf(productId, sizeof productId, "P%06lld", static_cast<long long>(id));
    Statement insert = db.prepare(
        "INSERT INTO products(id, product_key, merchant_code, product_id, product_code, name, spec, unit,"
        " category_id, purchase_fen, retail_fen, member_fen, created_by) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, id).bind(2, key).bind(3, context.session.merchantCode).bind(4, productId);
    insert.bind(5, request.productCode).bind(6, request.productName).bind(7, request.spec);
    insert.bind(8, request.unit).bind(9, request.categoryId).bind(10, prices.purchaseFen);
    insert.bind(11, prices.retailFen).bind(12, prices.memberFen).bind(13, request.operatorCode);
    if (!insert.run()) return std::nullopt;
    // The product id, not the key, is what the reply carries and what HandleStockIn looks products
    // up by.
    return productId;
}

// --- STOCK_IN ---

struct Delivery {
    int64_t quantityMilli = 0;
    int64_t purchaseFen = 0, amountFen = 0, retailFen = 0, thirdFen = 0, memberFen = 0;
};

// The delivery's quantity and money (sent in fen) when they are acceptable.
std::optional<Delivery> CheckDelivery(const Protocol::StockInRequest& request) {
    std::optional<int64_t> quantity = QuantityMilli(request.quantity);
    std::optional<int64_t> purchase = MoneyFen(request.purchasePrice),
                           amount = MoneyFen(request.stockInAmount);
    std::optional<int64_t> retail = MoneyFen(request.retailPrice), third = MoneyFen(request.thirdPrice);
    std::optional<int64_t> member = MoneyFen(request.memberPrice);
    // A delivery must bring a positive quantity; purchase price and amount may be zero but not
    // negative, and the retail, third and member prices need only convert.
    if (!quantity || *quantity <= 0 || !purchase || *purchase < 0 || !amount || *amount < 0 || !retail ||
        !third || !member)
        return std::nullopt;
    return Delivery{*quantity, *purchase, *amount, *retail, *third, *member};
}

// Books the delivery into the shop's stock; its stock-in number, or nothing on a storage failure.
std::optional<std::string> BookDelivery(HandlerContext& context, const Protocol::StockInRequest& request,
                                        int64_t product, const Delivery& delivery) {
    Database& db = context.db;
    // The stock-in number is drawn before the insert and returned to the client, who names it
    // again to cancel the delivery.
    std::string number = NextBookingNumber(db, "stock_ins", "RK");
    Statement insert = db.prepare(
        "INSERT INTO stock_ins(stock_in_number, merchant_code, shop_code, product, supplier_code, "
        "quantity_milli,"
        " purchase_fen, amount_fen, retail_fen, third_fen, member_fen, handler_name, operator_code, "
        "booked_at)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, number).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    insert.bind(4, product).bind(5, request.supplierCode).bind(6, delivery.quantityMilli);
    insert.bind(7, delivery.purchaseFen).bind(8, delivery.amountFen).bind(9, delivery.retailFen);
    insert.bind(10, delivery.thirdFen).bind(11, delivery.memberFen).bind(12, request.handlerName);
    insert.bind(13, request.operatorCode).bind(14, BookingTime());
    // Stock rises by the delivered quantity only after the row is stored; if either step fails, no
    // number is returned.
    if (!insert.run() || !AddShopStock(db, product, context.session.shopCode, delivery.quantityMilli))
        return std::nullopt;
    return number;
}

// --- CANCEL_STOCK_IN ---

struct BookedDelivery {
    int64_t product = 0, quantityMilli = 0;
    bool cancelled = false;
};

// Finds the delivery only within the session's merchant and shop, so another shop's number is
// answered as NoSuchStockIn.
std::optional<BookedDelivery> LoadDelivery(HandlerContext& context, const std::string& stockInNumber) {
    Statement stockIn = context.db.prepare(
        "SELECT product, quantity_milli, cancelled_at IS NOT NULL FROM stock_ins"
        " WHERE stock_in_number = ? AND merchant_code = ? AND shop_code = ?");
    stockIn.bind(1, stockInNumber).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    if (!stockIn.step()) return std::nullopt;
    // cancelled is true once BookCancellation has set cancelled_at.
    return BookedDelivery{stockIn.columnInt(0), stockIn.columnInt(1), stockIn.columnInt(2) != 0};
}

[[nodiscard]] bool BookCancellation(HandlerContext& context, const std::string& stockInNumber,
                                    const BookedDelivery& delivery) {
    // The row is matched by number alone, as LoadDelivery has already tied that number to the
    // session's shop.
    Statement cancel = context.db.prepare("UPDATE stock_ins SET cancelled_at = ? WHERE stock_in_number = ?");
    // Stamps the cancellation time, then takes the delivered quantity back out of the shop's
    // stock; false if either step fails.
    return cancel.bind(1, BookingTime()).bind(2, stockInNumber).run() &&
           AddShopStock(context.db, delivery.product, context.session.shopCode, -delivery.quantityMilli);
}

// --- STOCK_OUT ---

struct SaleLine {
    // One sale line with its product's row id, and its quantity and money as converted from the
    // request.
    int64_t product = 0, quantityMilli = 0, unitFen = 0, amountFen = 0;
};

// A sale whose goods are already out (the answer was lost and the cashier sends it again).
bool SaleAlreadyOut(HandlerContext& context, const std::string& serialNumber) {
    // The client's own serial number identifies a sale, so a resend with the same serial in this
    // shop is recognised.
    Statement booked = context.db.prepare(
        "SELECT 1 FROM stock_outs WHERE serial_number = ? AND merchant_code = ? AND shop_code = ?");
    booked.bind(1, serialNumber).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    return booked.step();
}

// Checks every line against the merchant's products and the shop's stock.
StockOutResult ResolveSaleLines(HandlerContext& context, const Protocol::StockOutRequest& request,
                                std::vector<SaleLine>& lines) {
    StockWanted wanted;
    for (const Protocol::StockOutLine& line : request.lines.items) {
        std::optional<int64_t> quantity = QuantityMilli(line.quantity);
        std::optional<int64_t> unit = MoneyFen(line.unitPrice), amount = MoneyFen(line.lineAmount);
        // A quantity of zero passes; a negative or unconvertible quantity, or an unconvertible
        // price, refuses the whole sale.
        if (!quantity || *quantity < 0 || !unit || !amount) return StockOutResult::InformationError;
        std::optional<int64_t> product =
            ProductRow(context.db, context.session.merchantCode, "product_key", line.productKey);
        // The product key must belong to the session's merchant.
        if (!product) return StockOutResult::UnknownProduct;
        lines.push_back({*product, *quantity, *unit, *amount});
        // Lines of one product add up before the stock check, e.g. 1000 and 2500 must be covered
        // as 3500.
        wanted[*product] += *quantity;
    }
    // Stock is checked once, against the session's shop, after every line resolves.
    return StockCovers(context.db, wanted, context.session.shopCode) ? StockOutResult::Ok
                                                                     : StockOutResult::StockShort;
}

[[nodiscard]] bool BookSale(HandlerContext& context, const Protocol::StockOutRequest& request,
                            const std::vector<SaleLine>& lines) {
    Database& db = context.db;
    int64_t total = 0;
    // The header's amount is the sum of the line amounts.
    for (const SaleLine& line : lines) total += line.amountFen;
    Statement booking = db.prepare(
        "INSERT INTO stock_outs(serial_number, merchant_code, shop_code, member_id, operator_name, "
        "amount_fen,"
        " booked_at) VALUES(?,?,?,?,?,?,?)");
    booking.bind(1, request.serialNumber).bind(2, context.session.merchantCode);
    booking.bind(3, context.session.shopCode).bind(4, request.memberId).bind(5, request.operatorName);
    if (!booking.bind(6, total).bind(7, BookingTime()).run()) return false;
    // The id of the stock_outs row just inserted links each line to this sale, so it is read
    // before any other insert.
    int64_t stockOut = db.lastInsertId();
    Statement insertLine = db.prepare(
        "INSERT INTO stock_out_lines(stock_out, line_no, serial_number, product, quantity_milli, unit_fen,"
        " amount_fen) VALUES(?,?,?,?,?,?,?)");
    // Lines are numbered from 1 in request order.
    int64_t lineNo = 0;
    for (const SaleLine& line : lines) {
        insertLine.bind(1, stockOut).bind(2, ++lineNo).bind(3, request.serialNumber).bind(4, line.product);
        insertLine.bind(5, line.quantityMilli).bind(6, line.unitFen).bind(7, line.amountFen);
        // Each line lowers the shop's stock by its quantity right after it is stored; the first
        // failure stops the booking.
        if (!insertLine.run() ||
            !AddShopStock(db, line.product, context.session.shopCode, -line.quantityMilli))
            return false;
    }
    return true;
}

}  // namespace

// A session mismatch, bad texts or prices, or a category the merchant lacks answer
// InformationError; a product code the merchant already uses answers ProductExists.
Protocol::AddProductReply HandleAddProduct(HandlerContext& context,
                                           const Protocol::AddProductRequest& request) {
    using Reply = Protocol::AddProductReply;
    const std::string& merchant = context.session.merchantCode;
    std::optional<NewProductPrices> prices = CheckNewProduct(request);
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || !prices ||
        !Exists(context.db, "SELECT 1 FROM product_categories WHERE merchant_code = ? AND category_id = ?",
                merchant, request.categoryId))
        return Refusal<Reply>(AddProductResult::InformationError);
    // Codes are unique per merchant, so the same code under another merchant does not block the
    // new product.
    if (ProductRow(context.db, merchant, "product_code", request.productCode))
        return Refusal<Reply>(AddProductResult::ProductExists);
    std::optional<std::string> productId = InsertProduct(context, request, *prices);
    if (!productId) return Refusal<Reply>(AddProductResult::InformationError);
    Reply reply;
    reply.productId = *productId;
    return reply;
}

Protocol::StockInReply HandleStockIn(HandlerContext& context, const Protocol::StockInRequest& request) {
    using Reply = Protocol::StockInReply;
    const std::string& merchant = context.session.merchantCode;
    std::optional<Delivery> delivery = CheckDelivery(request);
    // An empty supplier code skips the lookup; a non-empty one must name one of the merchant's
    // suppliers.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || !delivery ||
        (!request.supplierCode.empty() &&
         !Exists(context.db, "SELECT 1 FROM suppliers WHERE merchant_code = ? AND supplier_code = ?",
                 merchant, request.supplierCode)))
        return Refusal<Reply>(StockInResult::InformationError);
    // The product is found by the product id that AddProduct returned, within the session's
    // merchant.
    std::optional<int64_t> product = ProductRow(context.db, merchant, "product_id", request.productId);
    if (!product) return Refusal<Reply>(StockInResult::NoSuchProduct);
    std::optional<std::string> number = BookDelivery(context, request, *product, *delivery);
    if (!number) return Refusal<Reply>(StockInResult::InformationError);
    Reply reply;
    reply.stockInNumber = *number;
    return reply;
}

Protocol::CancelStockInReply HandleCancelStockIn(HandlerContext& context,
                                                 const Protocol::CancelStockInRequest& request) {
    using Reply = Protocol::CancelStockInReply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode))
        return Refusal<Reply>(CancelStockInResult::InformationError);
    // E.g. a delivery of 5000 with only 3000 left in the shop's stock is NotCancellable, and so is
    // one already cancelled.
    std::optional<BookedDelivery> delivery = LoadDelivery(context, request.stockInNumber);
    if (!delivery) return Refusal<Reply>(CancelStockInResult::NoSuchStockIn);
    // Goods already sold cannot be sent back: the stock must cover the whole delivery.
    if (delivery->cancelled ||
        ShopStockMilli(context.db, delivery->product, context.session.shopCode) < delivery->quantityMilli)
        return Refusal<Reply>(CancelStockInResult::NotCancellable);
    // Only now do the delivery and the stock change; a storage failure answers InformationError.
    if (!BookCancellation(context, request.stockInNumber, *delivery))
        return Refusal<Reply>(CancelStockInResult::InformationError);
    return Reply{};
}

Protocol::StockOutReply HandleStockOut(HandlerContext& context, const Protocol::StockOutRequest& request) {
    using Reply = Protocol::StockOutReply;
    // The client's serial number is required, since it is what makes a resent sale recognisable.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || request.serialNumber.empty() ||
        request.lines.items.empty())
        return Refusal<Reply>(StockOutResult::InformationError);
    Reply done;
    done.serialNumber = request.serialNumber;
    // A sale already booked under this serial is answered as done with the same serial, without
    // being checked or booked again, so a resend after a lost answer takes no stock twice.
    if (SaleAlreadyOut(context, request.serialNumber)) return done;
    std::vector<SaleLine> lines;
    StockOutResult result = ResolveSaleLines(context, request, lines);
    if (result != StockOutResult::Ok) return Refusal<Reply>(result);
    // Lines are resolved and stock checked before the first write, so a refusal books nothing; a
    // storage failure answers InformationError.
    if (!BookSale(context, request, lines)) return Refusal<Reply>(StockOutResult::InformationError);
    return done;
}

}  // namespace Server
