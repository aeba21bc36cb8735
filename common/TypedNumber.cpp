/*
 * Skips leading C-locale blanks (space and '\t' through '\r') and one sign by hand, lets
 * std::from_chars read the unsigned rest, and refuses anything that is not finite or exceeds
 * kLargestTypedNumber.
 */
#include "common/TypedNumber.h"

#include <charconv>
#include <cmath>

namespace WexoCommon {

std::optional<double> ReadTypedNumber(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')))
        text.remove_prefix(1);
    bool negative = false;
    // from_chars accepts no leading '+', so the sign is taken off here and applied at the end:
    // "+3.5" gives 3.5, and "-2" gives -2.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which no cashier means as a number.
    if (read.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > kLargestTypedNumber)
        return std::nullopt;
    return negative ? -value : value;
}

}  // namespace WexoCommon
