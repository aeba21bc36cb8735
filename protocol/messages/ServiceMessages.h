// Member registration and service counter messages: OPEN_CARD, card names, service items and discounts.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"
#include "protocol/ResultCodes.h"
#include "protocol/messages/SalesMessages.h"

namespace Protocol {

// OPEN_CARD's result byte.
enum class OpenCardResult : uint8_t {
    Ok = kSuccessResult,
    CardExists = 1,
    InformationError = 2,
};

// ITEM_STOCK_OUT's result byte (its records travel with CONSUME's, in MemberAccountMessages.h).
enum class ItemStockOutResult : uint8_t {
    Ok = kSuccessResult,
    UnknownItem = 1,
    InformationError = 2,
    StockShort = 3,
    NoCommission = 4,
};


// `text1` to `text5`, `value1` to `value4` and `byte1` to `byte3` are unused by this client (always empty, 0,
// or 4 for `byte3`).
struct OpenCardRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string cardNumber;
    std::string cardName;
    std::string icCardSerial;
    std::string openCardText;
    std::string mobilePhone;
    uint32_t cardFeatureMask = 0;
    uint8_t memberAuthMode = 0;
    uint8_t cardKind = 0;
    std::string queryPasswordDigest;
    std::string swipePasswordDigest;
    std::string homePhone;
    uint8_t gender = 0xFF;  // 0 female, 1 male, 0xFF none
    uint32_t birthYear = 0;
    uint32_t birthMonth = 0;
    uint32_t birthDay = 0;
    std::string province;
    std::string city;
    std::string county;
    std::string addressDetail;
    std::string text1;
    uint32_t validFrom = 0;
    uint32_t validTo = 0;
    std::string email;
    std::string qq;
    std::string fullName;
    std::string identityNumber;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint8_t openCardFlag = 0;
    uint8_t byte1 = 0;
    std::string adviserKey;
    std::string text2;
    std::string photoName;
    std::string remarks;
    std::string operatorName;
    std::string packageKey;
    uint8_t byte2 = 0;
    std::string extensionField1, extensionField2, extensionField3, extensionField4, extensionField5;
    std::string text3;
    std::string referrerPhone;
    uint32_t value3 = 0;
    std::string text4, text5;
    uint8_t byte3 = 4;
    uint32_t value4 = 0;
    float discount = 10.0f;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, cardNumber, cardName, icCardSerial, openCardText, mobilePhone,
          cardFeatureMask, memberAuthMode, cardKind, queryPasswordDigest, swipePasswordDigest, homePhone,
          gender, birthYear, birthMonth, birthDay, province, city, county, addressDetail, text1, validFrom,
          validTo, email, qq, fullName, identityNumber, value1, value2, openCardFlag, byte1, adviserKey,
          text2, photoName, remarks, operatorName, packageKey, byte2, extensionField1, extensionField2,
          extensionField3, extensionField4, extensionField5, text3, referrerPhone, value3, text4, text5,
          byte3, value4, discount);
    }
    bool operator==(const OpenCardRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone. A success names the card it opened.
struct OpenCardReply {
    uint8_t result = 0;
    std::string memberId;
    std::string cardNumber;
    std::string cardName;
    std::string openedDate;  // YYYYMMDD

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(memberId, cardNumber, cardName, openedDate);
    }
    bool operator==(const OpenCardReply&) const = default;
};

struct GetCardNamesRequest {
    std::string merchantCode;

    template <class V>
    void describe(V& v) {
        v(merchantCode);
    }
    bool operator==(const GetCardNamesRequest&) const = default;
};

// `value4` is unused by this client.
struct CardNameRecord {
    std::string cardNameId;
    std::string cardName;
    uint32_t cardKind = 0;        // 1 stored value, 2 points, 3 punch card, 4 period card
    uint32_t discountTenths = 0;  // the card's discount (on a scale of 10) times 10: 95 is 9.5
    uint32_t validDays = 0;
    uint32_t value4 = 0;

    template <class V>
    void describe(V& v) {
        v(cardNameId, cardName, cardKind, discountTenths, validDays, value4);
    }
    bool operator==(const CardNameRecord&) const = default;
};

// A u16 count directly followed by the card names (no u32 header value); the caller offers room for 200.
struct GetCardNamesReply {
    WireList<uint16_t, NoHeader, CardNameRecord> cardNames;

    template <class V>
    void describe(V& v) {
        v(cardNames);
    }
    bool operator==(const GetCardNamesReply&) const = default;
};

using QueryItemCategoriesRequest = MerchantCategoriesRequest;

// `text1` to `text3` and `value1` are unused by this client.
struct ItemCategory {
    std::string categoryKey;
    std::string categoryName;
    std::string text1, text2, text3;
    uint32_t value1 = 0;

    template <class V>
    void describe(V& v) {
        v(categoryKey, categoryName, text1, text2, text3, value1);
    }
    bool operator==(const ItemCategory&) const = default;
};

// A u16 count directly followed by the categories (no u32 header value); the caller offers room for 256.
struct QueryItemCategoriesReply {
    WireList<uint16_t, NoHeader, ItemCategory> categories;

    template <class V>
    void describe(V& v) {
        v(categories);
    }
    bool operator==(const QueryItemCategoriesReply&) const = default;
};

// `star` is unused by this client (always "*").
struct QueryConsumeItemsRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string star = "*";
    std::string categoryKey = "*";
    std::string codeFilter = "*";
    uint32_t firstRow = 0;
    uint32_t endRow = 200;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, star, categoryKey, codeFilter, firstRow, endRow);
    }
    bool operator==(const QueryConsumeItemsRequest&) const = default;
};

// One service item as QUERY_CONSUME_ITEMS returns it, plus the quantity of the bill line that holds it.
// `text3`, `value1`, `text5` to `text7`, `value2` and `value3` are unused by this client.
struct ServiceItem {
    std::string itemKey;
    std::string categoryKey, categoryName;
    std::string text3;
    std::string itemCode;
    std::string itemName;
    uint32_t value1 = 0;
    std::string unit;
    std::string text5, text6;
    float retailPrice = 0;
    std::string text7;
    uint32_t value2 = 0, value3 = 0;
    uint8_t fromStock = 0;  // 1: goods, taken out of the shop's stock

    // Client side only, never on the wire.
    float quantity = 0;

    template <class V>
    void describe(V& v) {
        v(itemKey, categoryKey, categoryName, text3, itemCode, itemName, value1, unit, text5, text6,
          retailPrice, text7, value2, value3, fromStock);
    }
    bool operator==(const ServiceItem&) const = default;
};

// The caller offers room for 100 items, though the request asks for 200 rows.
struct QueryConsumeItemsReply {
    ReplyList<ServiceItem> items;

    template <class V>
    void describe(V& v) {
        v(items);
    }
    bool operator==(const QueryConsumeItemsReply&) const = default;
};

// `star` is unused by this client (always "*").
struct QueryItemDiscountRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string star = "*";
    uint32_t firstRow = 0;
    uint32_t lastRow = 100;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, star, firstRow, lastRow);
    }
    bool operator==(const QueryItemDiscountRequest&) const = default;
};

struct ItemDiscount {
    std::string discountId;
    std::string cardName;
    std::string itemName;
    std::string itemKey;
    float discount = 0;  // on a scale of 10

    template <class V>
    void describe(V& v) {
        v(discountId, cardName, itemName, itemKey, discount);
    }
    bool operator==(const ItemDiscount&) const = default;
};

// The caller offers room for 100 discounts.
struct QueryItemDiscountReply {
    ReplyList<ItemDiscount, ListTotal> discounts;

    template <class V>
    void describe(V& v) {
        v(discounts);
    }
    bool operator==(const QueryItemDiscountReply&) const = default;
};

}  // namespace Protocol
