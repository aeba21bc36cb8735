// Login and session messages: LOGIN, GET_MERCHANT_LOGIN_IPS, GET_POINTS_RULES.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"
#include "protocol/ResultCodes.h"

namespace Protocol {

// LOGIN's result byte.
enum class LoginResult : uint8_t {
    // Any value but Ok is a refusal, and SessionInfo then carries only this byte.
    Ok = kSuccessResult,
    NoSuchUser = 1,
    WrongPassword = 2,
    UserDisabled = 3,
    UserDeleted = 4,
    WrongLoginType = 5,
    NoMerchantProperties = 6,
    MerchantDisabled = 7,
    MerchantDeleted = 8,
    ShopDisabled = 9,
    ShopDeleted = 10,
    MerchantNotActivated = 11,
};

struct LoginRequest {
    std::string userName;
    std::string passwordDigest;
    // Sent as one byte; the server's WrongLoginType result refuses a login type.
    uint8_t loginType = 2;

    // Fields are passed to the visitor in the order they travel; reordering the arguments changes
    // the message.
    template <class V>
    void describe(V& v) {
        v(userName, passwordDigest, loginType);
    }
    // The defaulted comparison checks every member, so two requests are equal only when all three
    // fields match.
    bool operator==(const LoginRequest&) const = default;
};

// The LOGIN reply: the session context. A refusal (any result but success) is the result byte alone.
// The reserved fields are unused by this client.
struct SessionInfo {
    // Read first; on a refusal nothing after it is read or written, so the other fields keep their
    // defaults.
    uint8_t result = 0;
    std::string merchantCode;
    std::string merchantName;
    std::string shopCode;
    std::string shopName;
    std::string operatorCode;
    std::string contactPhone;
    std::string reservedText1, reservedText2, reservedText3;
    uint8_t ipCheckExempt = 0;
    uint32_t menuRights = 0;
    uint32_t menuRights2 = 0;
    std::string reservedText4;
    uint32_t reservedValue1 = 0;
    uint16_t memberService = 0;
    uint16_t reservedService = 0;
    uint16_t storeService = 0;
    uint8_t memberAuthMode = 0;
    uint32_t merchantOptions = 0;
    uint32_t featureFlags = 0;
    uint32_t modeFlags = 0;
    uint8_t openCardFlag = 0;
    std::string reservedText5;
    uint8_t reservedByte = 0;
    float reservedRate1 = 0;
    float pointsPer100Yuan = 0;
    float defaultDiscount = 0;
    float reservedRate2 = 0;
    std::string reservedText6;
    std::string receiptFooter;
    std::string openCardText;
    uint32_t reservedValue2 = 0;
    std::string memberFieldLabels;
    uint32_t memberFieldMask = 0;
    std::string reservedText7, reservedText8;
    uint32_t reservedValue3 = 0;
    std::string reservedText9;
    // Paired with merchantOptions in hasOption; receiptsEnabled and oneStubOnly test the same two
    // words the same way.
    uint32_t shopOptions = 0;
    uint32_t reservedValue4 = 0;
    std::string reservedText10;
    std::string memberQueryScope;
    uint8_t reservedByte2 = 0;
    std::string functionCodes;
    std::string reservedText11, reservedText12;
    uint32_t registrationFields = 0;

    template <class V>
    void describe(V& v) {
        v(result);
        // A refusal ends the message here, so decoding stops after one byte.
        if (result != kSuccessResult) return;
        v(merchantCode, merchantName, shopCode, shopName, operatorCode, contactPhone, reservedText1,
          reservedText2, reservedText3, ipCheckExempt, menuRights, menuRights2, reservedText4, reservedValue1,
          memberService, reservedService, storeService, memberAuthMode, merchantOptions, featureFlags,
          modeFlags, openCardFlag, reservedText5, reservedByte, reservedRate1, pointsPer100Yuan, defaultDiscount, reservedRate2,
          reservedText6, receiptFooter, openCardText, reservedValue2, memberFieldLabels, memberFieldMask,
          reservedText7, reservedText8, reservedValue3, reservedText9, shopOptions, reservedValue4,
          reservedText10, memberQueryScope, reservedByte2, functionCodes, reservedText11, reservedText12,
          registrationFields);
    }
    // An option is on only when both the merchant and the shop have its bit.
    bool hasOption(uint32_t bit) const { return (merchantOptions & bit) && (shopOptions & bit); }
    bool operator==(const SessionInfo&) const = default;
};
using LoginReply = SessionInfo;

// `fixedOne` and `star` are unused by this client (always 1 and "*").
struct GetMerchantLoginIpsRequest {
    std::string merchantCode;
    std::string shopCode;
    uint8_t fixedOne = 1;
    std::string star = "*";
    uint32_t firstRow = 0;
    uint32_t rowCount = 100;

    template <class V>
    void describe(V& v) {
        // fixedOne and star travel between the shop code and the row window.
        v(merchantCode, shopCode, fixedOne, star, firstRow, rowCount);
    }
    bool operator==(const GetMerchantLoginIpsRequest&) const = default;
};

// The fields after the shop code, except the address, are unused by this client.
struct LoginAddressEntry {
    std::string merchantCode, shopCode;
    std::string text3;
    std::string address;  // compared with the client's own address
    uint8_t byte1 = 0;
    uint32_t value1 = 0;
    std::string text4;
    uint32_t value2 = 0;
    uint32_t value3 = 0;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, text3, address, byte1, value1, text4, value2, value3);
    }
    bool operator==(const LoginAddressEntry&) const = default;
};

struct GetMerchantLoginIpsReply {
    ReplyList<LoginAddressEntry> addresses;

    template <class V>
    void describe(V& v) {
        v(addresses);
    }
    bool operator==(const GetMerchantLoginIpsReply&) const = default;
};

// `star` is unused by this client (always "*").
struct GetPointsRulesRequest {
    // Here star comes first, before the merchant code, unlike the login address request where it
    // follows the shop code.
    std::string star = "*";
    std::string merchantCode;
    std::string shopCode;
    uint32_t firstRow = 0;
    uint32_t rowCount = 100;

    template <class V>
    void describe(V& v) {
        v(star, merchantCode, shopCode, firstRow, rowCount);
    }
    bool operator==(const GetPointsRulesRequest&) const = default;
};

// `text2` and `text3` are unused by this client.
struct PointsRule {
    std::string ruleId;
    std::string text2, text3;
    uint8_t ruleKind = 0;  // 1 = proportional, otherwise fixed
    float amountPerPoint = 0;
    uint32_t rulePoints = 0;
    std::string ruleName;

    template <class V>
    void describe(V& v) {
        // ruleKind is sent as one byte between the two texts and the float amount, as the field
        // types require.
        v(ruleId, text2, text3, ruleKind, amountPerPoint, rulePoints, ruleName);
    }
    bool operator==(const PointsRule&) const = default;
};

struct GetPointsRulesReply {
    ReplyList<PointsRule> rules;

    template <class V>
    void describe(V& v) {
        v(rules);
    }
    bool operator==(const GetPointsRulesReply&) const = default;
};

}  // namespace Protocol
