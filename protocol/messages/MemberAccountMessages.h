// Member account bookings: CONSUME, RECHARGE, GIVE_POINTS, GET_GIVE_POINTS_ITEMS and the consumption items'
// ITEM_STOCK_OUT. Money is in fen as on the wire.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"
#include "protocol/ResultCodes.h"
#include "protocol/messages/SalesMessages.h"

namespace Protocol {

// CONSUME's results; the cashier's checkout, member consumption, points redemption and item payment show
// them.
enum class ConsumeResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchCard = 1,
    BalanceShort = 2,
    InformationError = 3,
    WrongPassword = 4,
    MemberFrozen = 5,
    MemberExpired = 6,
    PointsShort = 7,
};

enum class RechargeResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchCard = 1,
    InformationError = 2,
    CardFrozen = 3,
    NotStoredValueCard = 4,
    CardExpired = 5,
    WrongPassword = 6,
};

enum class GivePointsResult : uint8_t {
    Ok = kSuccessResult,
    WrongPassword = 1,
    NoSuchMember = 2,
    InformationError = 3,
    MemberFrozen = 4,
};

// swipePasswordInUse: 1 when the merchant offers members a swipe password. flag2, value1 and text1..text5
// are unused by this client (sent as 2, 2 and empty).
struct ConsumeRequest {
    std::string merchantCode;
    std::string shopCode;
    uint8_t consumeKind = 0;
    std::string cardNumber;
    uint8_t authKind = 0;
    float beforeDiscountAmount = 0;
    float discount1 = 0;  // discount x 100: 950 for 9.5
    float discount2 = 1000.0f;
    float payAmount = 0;
    uint32_t pointsToAdd = 0;
    std::string operatorName;
    std::string checkDigest;
    std::string note;
    uint8_t swipePasswordInUse = 0;
    uint8_t flag2 = 2;
    uint32_t value1 = 2;
    std::string text1, text2, text3, text4, text5;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, consumeKind, cardNumber, authKind, beforeDiscountAmount, discount1,
          discount2, payAmount, pointsToAdd, operatorName, checkDigest, note, swipePasswordInUse, flag2,
          value1, text1, text2, text3, text4, text5);
    }
    bool operator==(const ConsumeRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone. The back office fills memberName (empty for a
// walk-in), bookingKind (the request's consume or pay kind) and bookedAt (when it was booked); the cashier
// does not read them.
struct ConsumeReply {
    uint8_t result = 0;
    std::string serialNumber;
    uint32_t pointsAfter = 0;
    float balanceAfter = 0;
    std::string memberName;
    uint8_t bookingKind = 0;
    std::string bookedAt;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(serialNumber, pointsAfter, balanceAfter, memberName, bookingKind, bookedAt);
    }
    bool operator==(const ConsumeReply&) const = default;
};

// value1, text1 and byte1 are unused by this client (sent as 0, empty and 2).
struct RechargeRequest {
    std::string merchantCode;
    std::string shopCode;
    uint8_t payKind = 0;
    std::string cardNumber;
    uint8_t authKind = 0;
    float rechargeAmount = 0;
    float bonusAmount = 0;
    uint32_t value1 = 0;
    std::string operatorName;
    std::string text1;
    uint8_t byte1 = 2;
    std::string checkDigest;
    uint8_t swipePasswordInUse = 0;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, payKind, cardNumber, authKind, rechargeAmount, bonusAmount, value1,
          operatorName, text1, byte1, checkDigest, swipePasswordInUse);
    }
    bool operator==(const RechargeRequest&) const = default;
};

using RechargeReply = ConsumeReply;

struct GetGivePointsItemsRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string scope = "*";
    uint32_t firstRow = 0;
    uint32_t rowCount = 100;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, scope, firstRow, rowCount);
    }
    bool operator==(const GetGivePointsItemsRequest&) const = default;
};

// itemKey, merchantCode and shopScope ("*" for every shop) are the back office's; the cashier shows only
// the name and the points.
struct GivePointsItem {
    std::string itemKey;
    std::string merchantCode;
    std::string shopScope;
    std::string itemName;
    uint32_t itemPoints = 0;

    template <class V>
    void describe(V& v) {
        v(itemKey, merchantCode, shopScope, itemName, itemPoints);
    }
    bool operator==(const GivePointsItem&) const = default;
};

// The cashier offers a capacity of 100.
struct GetGivePointsItemsReply {
    ReplyList<GivePointsItem> items;

    template <class V>
    void describe(V& v) {
        v(items);
    }
    bool operator==(const GetGivePointsItemsReply&) const = default;
};

// byte1 and text1 are unused by this client (sent as 2 and empty).
struct GivePointsRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string cardNumber;
    uint8_t authKind = 0;
    uint32_t pointsGiven = 0;
    std::string operatorName;
    std::string checkDigest;
    uint8_t swipePasswordInUse = 0;
    uint8_t byte1 = 2;
    std::string text1;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, cardNumber, authKind, pointsGiven, operatorName, checkDigest,
          swipePasswordInUse, byte1, text1);
    }
    bool operator==(const GivePointsRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone. memberName and bookedAt as in ConsumeReply; byte1 is
// unused by this client.
struct GivePointsReply {
    uint8_t result = 0;
    std::string serialNumber;
    uint32_t pointsAfter = 0;
    std::string memberName;
    uint8_t byte1 = 0;
    std::string bookedAt;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(serialNumber, pointsAfter, memberName, byte1, bookedAt);
    }
    bool operator==(const GivePointsReply&) const = default;
};

// One service staff member on a consumption line. staffName is the cashier's own and does not travel.
struct StaffAssignment {
    std::string staffKey;
    std::string staffName;
    uint8_t grade = 0;
    uint8_t assignment = 0;

    template <class V>
    void describe(V& v) {
        v(staffKey, grade, assignment);
    }
    bool operator==(const StaffAssignment&) const = default;
};

// One consumption line as ITEM_STOCK_OUT carries it; the money values are in fen, the discount on a scale
// of 10. The staff count is a u32 with no header value. text1, byte1 and text2 are unused by this client
// (sent empty, 0 and empty).
struct ItemStockOutLine {
    std::string itemKey;
    float quantity = 0;
    float retailPrice = 0;
    float discount = 0;
    float unitPrice = 0;
    float lineAmount = 0;
    std::string text1;
    uint8_t byte1 = 0;
    std::string text2;
    WireList<uint32_t, NoHeader, StaffAssignment> staff;

    template <class V>
    void describe(V& v) {
        v(itemKey, quantity, retailPrice, discount, unitPrice, lineAmount, text1, byte1, text2, staff);
    }
    bool operator==(const ItemStockOutLine&) const = default;
};

// The line count is a u32 with no header value. text1 and extraText are unused by this client (sent
// empty).
struct ItemStockOutRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string memberId;
    std::string operatorName;
    std::string text1;
    std::string extraText;
    WireList<uint32_t, NoHeader, ItemStockOutLine> lines;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, memberId, operatorName, text1, extraText, lines);
    }
    bool operator==(const ItemStockOutRequest&) const = default;
};

// The same record as STOCK_OUT's answer; serialNumber is the one the back office gave the stock-out.
using ItemStockOutReply = StockOutReply;

}  // namespace Protocol
