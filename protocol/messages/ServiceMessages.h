// Member registration and service counter messages: OPEN_CARD, card names, service items and discounts.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"
#include "protocol/messages/SalesMessages.h"

namespace Protocol {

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

// A refusal (result != 0) is the result byte alone.
struct OpenCardReply {
    uint8_t result = 0;
    std::string text1, text2, text3, text4;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != 0) return;
        v(text1, text2, text3, text4);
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

struct CardNameRecord {
    std::string text1;
    std::string cardName;
    uint32_t value1 = 0, value2 = 0, value3 = 0, value4 = 0;

    template <class V>
    void describe(V& v) {
        v(text1, cardName, value1, value2, value3, value4);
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

struct QueryItemCategoriesRequest {
    std::string merchantCode;
    std::string star = "*";

    template <class V>
    void describe(V& v) {
        v(merchantCode, star);
    }
    bool operator==(const QueryItemCategoriesRequest&) const = default;
};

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
struct ServiceItem {
    std::string itemKey;
    std::string text1, text2, text3;
    std::string itemCode;
    std::string itemName;
    uint32_t value1 = 0;
    std::string text4, text5, text6;
    float retailPrice = 0;
    std::string text7;
    uint32_t value2 = 0, value3 = 0;
    uint8_t byte1 = 0;

    // Client side only, never on the wire.
    float quantity = 0;

    template <class V>
    void describe(V& v) {
        v(itemKey, text1, text2, text3, itemCode, itemName, value1, text4, text5, text6, retailPrice, text7,
          value2, value3, byte1);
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
    std::string text1;
    std::string cardName;
    std::string text2;
    std::string itemKey;
    float discount = 0;  // on a scale of 10

    template <class V>
    void describe(V& v) {
        v(text1, cardName, text2, itemKey, discount);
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
