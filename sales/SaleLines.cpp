/*
 * Converts sale-line prices and quantities between numbers and texts, turns server prices from fen
 * into yuan, and totals a sale. Texts are written with std::to_chars, so no locale changes them.
 * MakeSaleLine parses back the texts that ProductLineTexts, and possibly ApplyScaleLabel,
 * produced, so a line's stored prices carry the two-decimal rounding of what was shown. SaleTotal
 * then sums over those lines.
 */
#include "sales/SaleLines.h"

#include <charconv>
#include <cmath>

#include "common/TypedNumber.h"

namespace Sales {

std::string FormatAmount(double value) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    // to_chars fails only when the fixed form does not fit in 64 characters (a magnitude such as
    // 1e100), and that gives "0.00".
    if (written.ec != std::errc()) return "0.00";
    std::string result(text, written.ptr);
    // A tiny negative such as -0.001 rounds to "-0.00"; it is shown as plain zero.
    if (result == "-0.00") result = "0.00";
    return result;
}

double ParseAmount(std::string_view text) {
    return WexoCommon::ReadTypedNumber(text).value_or(0);
}

Protocol::ProductRecord WithPricesInYuan(Protocol::ProductRecord product) {
    // Each price is divided by 100: 1250 fen becomes 12.5 yuan.
    product.purchasePrice /= 100;
    product.retailPrice /= 100;
    product.thirdPrice /= 100;
    product.memberPrice /= 100;
    return product;
}

Protocol::ProductRecord MakeSaleLine(Protocol::ProductRecord product, const SaleLineTexts& texts) {
    product.retailPrice = static_cast<float>(ParseAmount(texts.retailPrice));
    product.memberPrice = static_cast<float>(ParseAmount(texts.memberPrice));
    product.saleQuantity = static_cast<float>(ParseAmount(texts.quantity));
    return product;
}

SaleLineTexts ProductLineTexts(const Protocol::ProductRecord& product, std::string quantity) {
    return {FormatAmount(product.retailPrice), FormatAmount(product.memberPrice), std::move(quantity)};
}

std::string MergedQuantityText(double quantity) {
    const double tenths = quantity * 10;
    // A whole number of tenths keeps one decimal: 3 gives 30 tenths, so "3.0". A quantity of 2.25
    // gives 22.5 tenths, off by 0.5, so "2.25". The 1e-3 tolerance absorbs binary error, so 0.1 +
    // 0.2 still gives "0.3".
    const int decimals = std::fabs(tenths - std::round(tenths)) < 1e-3 ? 1 : 2;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, quantity, std::chars_format::fixed, decimals);
    return written.ec == std::errc() ? std::string(text, written.ptr) : "0.0";
}

double SaleTotal(std::span<const Protocol::ProductRecord> lines) {
    double total = 0;
    for (const Protocol::ProductRecord& line : lines) {
        // Both floats are widened before multiplying, so the product and the sum are computed in
        // double.
        total += static_cast<double>(line.retailPrice) * static_cast<double>(line.saleQuantity);
    }
    return total;
}

}  // namespace Sales
