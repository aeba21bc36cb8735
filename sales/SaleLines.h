// The sale lines of the front desk: how a line's prices and quantity go from texts to numbers and back,
// and the running total. Numbers are written and read the same way whatever the process's C locale.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "protocol/messages/SalesMessages.h"
#include "sales/ScaleCode.h"

namespace Sales {

// The value with two decimals, as "%0.2f" writes it in the C locale ("12.50", "0.00", "-3.10").
[[nodiscard]] std::string FormatAmount(double value);

// The decimal number at the start of `text` (WexoCommon::ReadTypedNumber): leading blanks are skipped and
// reading stops at the first character that does not fit ("1.2.3" gives 1.2). Text that does not start
// with a finite number ("", "abc", "nan", "inf") gives 0.
[[nodiscard]] double ParseAmount(std::string_view text);

// A product as a QUERY_PRODUCT reply carries it, with its four prices turned from fen into yuan.
[[nodiscard]] Protocol::ProductRecord WithPricesInYuan(Protocol::ProductRecord product);

// The line for `product` shown with `texts`: its retail price, member price and sale quantity are the
// numbers parsed back from the texts, so the prices are rounded to 2 decimals.
[[nodiscard]] Protocol::ProductRecord MakeSaleLine(Protocol::ProductRecord product,
                                                   const SaleLineTexts& texts);

// The texts a product's line shows before a scale label changes them: the retail and member price
// "%0.2f" and the given quantity text.
[[nodiscard]] SaleLineTexts ProductLineTexts(const Protocol::ProductRecord& product, std::string quantity);

// The quantity of a line that adds up several pieces or weights: one decimal ("3.0"), or two when the
// second is not 0 ("2.25"), so a weight is never shown rounded.
[[nodiscard]] std::string MergedQuantityText(double quantity);

// The sum over the lines of retail price × sale quantity, in double precision. The total always uses the
// retail price, even when a member will pay member prices.
[[nodiscard]] double SaleTotal(std::span<const Protocol::ProductRecord> lines);

}  // namespace Sales
