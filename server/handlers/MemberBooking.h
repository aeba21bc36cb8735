// What the member account and visit handlers share: session scoping, money and digest checks, the booking
// row and the current time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ResultCodes.h"
#include "server/data/Members.h"
#include "server/handlers/Handlers.h"

namespace Server::MemberBooking {

// Money from the wire (fen held in a float): nullopt when negative, not finite or beyond any real amount.
std::optional<int64_t> fenOf(float wireFen);

// 32 hexadecimal digits.
bool isHexDigest(std::string_view text);

// The member's stored swipe-password digest as the cashier's check digests use it ("" stands for the digest
// of the empty password).
std::string passwordDigestOf(const MemberRow& member);

// Lower-case comparison of two hex digests.
bool sameDigest(std::string_view a, std::string_view b);

struct Now {
    uint32_t date = 0;
    uint32_t time = 0;
};
Now now();

struct Booking {
    const char* kind = "";  // 'consume', 'recharge', 'give_points'
    char serialPrefix = 'C';
    std::optional<int64_t> memberId;
    std::string cardNumber;
    int consumeKind = 0;
    int payKind = 0;
    int64_t beforeDiscountFen = 0;
    double discount = 0;
    int64_t amountFen = 0;
    int64_t bonusFen = 0;
    int64_t balanceChangeFen = 0;
    int64_t pointsChange = 0;
    int64_t balanceAfterFen = 0;
    int64_t pointsAfter = 0;
    std::string note;
};

// Inserts the booking row for the session's merchant, shop and user; returns its serial number, or
// nullopt on a database failure.
std::optional<std::string> insertBooking(HandlerContext& context, const Booking& booking, const Now& at);

}  // namespace Server::MemberBooking
