// What the package, punch-card and course dialogs share: the payment kind of a purchase, the wire dates
// they show and the reading of replies that must be taken exactly. Pure functions of their inputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "protocol/Packet.h"

namespace Member {

inline constexpr char kNoLimitText[] = "无期限";
inline constexpr char kDone[] = "已完成";
inline constexpr char kNotDone[] = "未完成";

// The consumeKind of a purchase: cash 5, bank card 6, card balance 1; nullopt for any other payment.
[[nodiscard]] std::optional<uint8_t> purchaseConsumeKind(int paymentKind);

// "%d-%02d-%02d" of a wire date (year × 10000 + month × 100 + day).
[[nodiscard]] std::string dateText(uint32_t date);
// An end date: "无期限" for 19990101, else its date text.
[[nodiscard]] std::string endDateText(uint32_t date);

// A printf of one value into a std::string.
template <class T>
[[nodiscard]] std::string formatted(const char* pattern, T value) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// Parses a reply body of one record, which must be taken exactly; nullopt when it does not parse.
template <class Reply>
[[nodiscard]] std::optional<Reply> takeExactReply(const uint8_t* body, size_t length) {
    Reply reply;
    int count = 1;
    if (Protocol::ParseMessage(body, length, &reply, count) != Protocol::kCodecOk) return std::nullopt;
    return reply;
}

// Parses a list reply, keeping at most `room` entries; nullopt when it does not parse.
template <class Reply>
[[nodiscard]] std::optional<Reply> takeListReply(const uint8_t* body, size_t length, int room) {
    Reply reply;
    if (Protocol::ParseMessage(body, length, &reply, room) != Protocol::kCodecOk) return std::nullopt;
    return reply;
}

}  // namespace Member
