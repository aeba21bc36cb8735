// Money in the back office. Storage keeps fen as INTEGER, so sums are exact; the wire carries real4 fen (most
// commands) or real4 yuan (the product prices of ADD_PRODUCT). Every conversion between them is here.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace Server {

// llround of value x scale; nullopt for a value that is not finite or too large to be a real amount.
[[nodiscard]] inline std::optional<int64_t> ScaledInteger(double value, double scale) {
    double scaled = value * scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e15) return std::nullopt;
    return std::llround(scaled);
}

// A real4 holding fen, as money travels.
[[nodiscard]] inline std::optional<int64_t> MoneyFen(float fen) {
    return ScaledInteger(fen, 1);
}

// Fen as money travels: a real4 holding fen.
inline float FenOnWire(int64_t fen) {
    return static_cast<float>(fen);
}

// Permille of an amount in fen, rounded to the fen (a commission of a line's amount).
inline int64_t PermilleOfFen(int64_t fen, int64_t permille) {
    return std::llround(static_cast<double>(fen) * static_cast<double>(permille) / 1000.0);
}

// A real4 holding yuan, as ADD_PRODUCT sends its prices.
[[nodiscard]] inline std::optional<int64_t> YuanToFen(float yuan) {
    return ScaledInteger(yuan, 100);
}

// Fen as yuan, for the replies that carry yuan.
inline double FenToYuan(int64_t fen) {
    return static_cast<double>(fen) / 100.0;
}

// Fen as the yuan text "12.30" ("-0.05" below zero).
inline std::string YuanText(int64_t fen) {
    char text[40];
    const unsigned long long magnitude =
        fen < 0 ? 0ULL - static_cast<unsigned long long>(fen) : static_cast<unsigned long long>(fen);
    std::snprintf(text, sizeof text, "%s%llu.%02llu", fen < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// The text "%0.2f" of a real4 holding fen, in yuan, as the cashier formats the amount it typed. It differs
// from YuanText of the rounded fen only for an amount typed with more than two decimals.
inline std::string YuanTextAsSent(float fen) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", static_cast<double>(fen) / 100.0);
    return text;
}

}  // namespace Server
