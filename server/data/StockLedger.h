// Stock and booking helpers shared by the catalogue and service-item handlers.
//
// Stock is kept per product and shop in thousandths of the product's unit (INTEGER quantity_milli), money
// in fen (INTEGER), so whole quantities and sums are exact. A product without a stock row has none.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "common/Clock.h"
#include "server/Database.h"
#include "server/data/Money.h"

namespace Server {

// A real4 quantity in thousandths of its unit.
[[nodiscard]] inline std::optional<int64_t> QuantityMilli(float quantity) {
    return ScaledInteger(quantity, 1000);
}

inline float MilliToQuantity(int64_t milli) {
    return static_cast<float>(static_cast<double>(milli) / 1000.0);
}

// The shop's stock of a product, in thousandths.
inline int64_t ShopStockMilli(Database& db, int64_t product, const std::string& shopCode) {
    Statement stock =
        db.prepare("SELECT quantity_milli FROM product_stock WHERE product = ? AND shop_code = ?");
    stock.bind(1, product).bind(2, shopCode);
    int64_t milli = stock.step() ? stock.columnInt(0) : 0;
    return milli;
}

// Adds deltaMilli (negative: takes out) to the shop's stock of a product. The caller checks the result
// stays non-negative before it books.
[[nodiscard]] inline bool AddShopStock(Database& db, int64_t product, const std::string& shopCode,
                                       int64_t deltaMilli) {
    Statement add = db.prepare(
        "INSERT INTO product_stock(product, shop_code, quantity_milli) VALUES(?, ?, ?)"
        " ON CONFLICT(product, shop_code) DO UPDATE SET quantity_milli = quantity_milli + "
        "excluded.quantity_milli");
    return add.bind(1, product).bind(2, shopCode).bind(3, deltaMilli).run();
}

// "YYYY-MM-DD HH:MM:SS" of now at UTC+8, as bookings store their time.
inline std::string BookingTime() {
    WexoCommon::CalendarTime now = WexoCommon::NowUtc8();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    return text;
}

// A new booking number: prefix, today's date and a six-digit sequence that follows the table's last rowid,
// e.g. "RK20240501000042". `table` is one of the program's own table names.
inline std::string NextBookingNumber(Database& db, const char* table, const char* prefix) {
    Statement last = db.prepare(std::string("SELECT COALESCE(MAX(rowid), 0) FROM ") + table);
    int64_t next = (last.step() ? last.columnInt(0) : 0) + 1;
    char text[48];
    std::snprintf(text, sizeof text, "%s%08u%06lld", prefix, WexoCommon::DateNumber(WexoCommon::NowUtc8()),
                  static_cast<long long>(next));
    return text;
}

}  // namespace Server
