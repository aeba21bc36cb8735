// Member lookup: QUERY_MEMBER and the member record every membership operation reads.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"

namespace Protocol {

// One member as QUERY_MEMBER returns it. Money (balance, reservedAmount) is in fen as on the wire. The
// reserved* fields are unused by this client.
struct MemberRecord {
    std::string merchantCode;
    std::string shopCode;
    std::string reservedText1;
    std::string cardName;
    std::string cardNumber;
    std::string icCardSerial;
    std::string reservedText2;
    std::string mobile;
    uint32_t recordFlags = 0;
    uint8_t cardAuthMode = 0;
    uint8_t cardType = 0;
    std::string queryPasswordDigest;
    std::string swipePasswordDigest;
    std::string homePhone;
    uint8_t sex = 0;
    uint32_t birthYear = 0;
    uint32_t birthMonth = 0;
    uint32_t birthDay = 0;
    std::string province;
    std::string city;
    std::string county;
    std::string streetAddress;
    std::string reservedText3;
    uint32_t reservedInt1 = 0;
    uint32_t reservedInt2 = 0;
    uint32_t validFrom = 0;
    uint32_t reservedInt3 = 0;
    uint32_t validTo = 0;
    uint32_t reservedInt4 = 0;
    std::string email;
    std::string qq;
    std::string memberName;
    std::string identityNumber;
    float balance = 0;
    uint32_t points = 0;
    float reservedReal1 = 0;
    float reservedReal2 = 0;
    uint32_t reservedInt5 = 0;
    uint32_t reservedInt6 = 0;
    uint8_t reservedByte1 = 0;
    uint32_t reservedInt7 = 0;
    uint32_t reservedInt8 = 0;
    uint32_t reservedInt9 = 0;
    uint32_t reservedInt10 = 0;
    std::string cardLevel;
    float discount = 0;
    float pointsRate = 0;
    std::string adviserKey;
    uint8_t status = 0;
    std::string photoName;
    std::string remark;
    std::string memberId;
    uint8_t reservedByte2 = 0;
    std::string extField1;
    std::string extField2;
    std::string extField3;
    std::string extField4;
    std::string extField5;
    std::string reservedText4;
    std::string referrerMobile;
    std::string reservedText5;
    std::string reservedText6;
    std::string reservedText7;
    uint8_t reservedByte3 = 0;
    uint32_t reservedInt11 = 0;
    uint32_t reservedInt12 = 0;
    float reservedReal3 = 0;
    float reservedAmount = 0;
    uint32_t reservedInt13 = 0;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, reservedText1, cardName, cardNumber, icCardSerial, reservedText2, mobile,
          recordFlags, cardAuthMode, cardType, queryPasswordDigest, swipePasswordDigest, homePhone, sex);
        v(birthYear, birthMonth, birthDay, province, city, county, streetAddress, reservedText3, reservedInt1,
          reservedInt2, validFrom, reservedInt3, validTo, reservedInt4, email, qq, memberName,
          identityNumber);
        v(balance, points, reservedReal1, reservedReal2, reservedInt5, reservedInt6, reservedByte1,
          reservedInt7, reservedInt8, reservedInt9, reservedInt10, cardLevel, discount, pointsRate,
          adviserKey, status, photoName, remark, memberId, reservedByte2);
        v(extField1, extField2, extField3, extField4, extField5, reservedText4, referrerMobile, reservedText5,
          reservedText6, reservedText7, reservedByte3, reservedInt11, reservedInt12, reservedReal3,
          reservedAmount, reservedInt13);
    }
    bool operator==(const MemberRecord&) const = default;
};

struct QueryMemberRequest {
    uint8_t queryKind = 0;
    std::string merchantCode;
    std::string scope = "*";
    std::string queryText;
    uint32_t firstRow = 0;
    uint32_t rowCount = 5;

    template <class V>
    void describe(V& v) {
        v(queryKind, merchantCode, scope, queryText, firstRow, rowCount);
    }
    bool operator==(const QueryMemberRequest&) const = default;
};

// The block between the member count and the members: how many members match, their balances (fen) and
// their points in all. real3 and real4 are money in fen as well; real3..real6 are unused by this client.
struct QueryMemberSummary {
    uint32_t memberCount = 0;
    double balanceTotal = 0;
    double pointsTotal = 0;
    double real3 = 0;
    double real4 = 0;
    double real5 = 0;
    double real6 = 0;

    template <class V>
    void describe(V& v) {
        v(memberCount, balanceTotal, pointsTotal, real3, real4, real5, real6);
    }
    bool operator==(const QueryMemberSummary&) const = default;
};

// The member count is signed: 0x8000 and above read no member. The cashier offers a capacity of 5.
struct QueryMemberReply {
    WireList<int16_t, QueryMemberSummary, MemberRecord> members;

    template <class V>
    void describe(V& v) {
        v(members);
    }
    bool operator==(const QueryMemberReply&) const = default;
};

}  // namespace Protocol
