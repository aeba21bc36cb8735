// Numbers the cashier types: amounts, prices, quantities, discounts.
#pragma once

#include <optional>
#include <string_view>

namespace WexoCommon {

// Typed numbers larger than this are refused: no amount or quantity comes near, and a single-precision
// wire field keeps it finite even in fen.
inline constexpr double kLargestTypedNumber = 1e12;

// The number at the start of `text`, read as the C library reads a decimal number in the C locale: blanks
// before it are skipped, then an optional sign, digits with an optional point and an optional exponent;
// reading stops at the first character that does not fit ("12.5kg" is 12.5, "1.2.3" is 1.2). nullopt when
// the text does not start with a number ("", "abc", ".") or the number is not finite or larger than
// kLargestTypedNumber ("nan", "inf", "1e999", "2e12"): such a field is refused, never read as a number.
[[nodiscard]] std::optional<double> ReadTypedNumber(std::string_view text);

}  // namespace WexoCommon
