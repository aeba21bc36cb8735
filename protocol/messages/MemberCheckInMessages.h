// Period-card visits: CHECK_IN, CHECK_OUT, GET_CHECK_IN_DETAILS. Dates are year*10000 + month*100 + day,
// times hour*10000 + minute*100 + second.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"
#include "protocol/ResultCodes.h"

namespace Protocol {

enum class CheckInResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchCard = 1,
    InformationError = 2,
    MemberFrozen = 3,
    MemberExpired = 4,
    NotPeriodCard = 5,
    ExpiredForConsumption = 6,
};

enum class CheckOutResult : uint8_t {
    Ok = kSuccessResult,
    InformationError = 1,
    AlreadyCheckedOut = 2,
    NoSuchVisit = 3,
    MemberDeleted = 4,
};

// text1 and byte1 are unused by this client (sent empty and 255).
struct GetCheckInDetailsRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string cardNumber;
    std::string text1;
    uint8_t byte1 = 255;
    uint32_t fromDate = 0;
    uint32_t toDate = 0;
    uint32_t firstRow = 0;
    uint32_t rowCount = 1;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, cardNumber, text1, byte1, fromDate, toDate, firstRow, rowCount);
    }
    bool operator==(const GetCheckInDetailsRequest&) const = default;
};

// operatorName is who checked in; the cashier shows it for the check-out too. cardNumber, memberName,
// shopCode and checkOutOperator are the back office's; text4 and text5 are unused by this client.
struct CheckInRecord {
    std::string checkInId;
    std::string cardNumber;
    std::string memberName;
    std::string shopCode;
    std::string text4, text5;
    uint32_t checkInDate = 0;
    uint32_t checkInTime = 0;
    uint32_t checkOutDate = 0;
    uint32_t checkOutTime = 0;
    std::string checkInRemark;
    std::string operatorName;
    std::string checkOutOperator;
    uint8_t waitingCheckOut = 0;

    template <class V>
    void describe(V& v) {
        v(checkInId, cardNumber, memberName, shopCode, text4, text5, checkInDate, checkInTime, checkOutDate,
          checkOutTime, checkInRemark, operatorName, checkOutOperator, waitingCheckOut);
    }
    bool operator==(const CheckInRecord&) const = default;
};

// The cashier offers a capacity of 1.
struct GetCheckInDetailsReply {
    ReplyList<CheckInRecord> records;

    template <class V>
    void describe(V& v) {
        v(records);
    }
    bool operator==(const GetCheckInDetailsReply&) const = default;
};

struct CheckInRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string cardNumber;
    std::string remark;
    std::string operatorName;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, cardNumber, remark, operatorName);
    }
    bool operator==(const CheckInRequest&) const = default;
};

// The answer to a check-in or a check-out. A refusal (any result but success) is the result byte alone. The back office
// fills checkInId, memberName and bookedAt (when it was booked); the cashier does not read them. byte1 and
// text4 are unused by this client.
struct CheckInReply {
    uint8_t result = 0;
    std::string checkInId;
    std::string memberName;
    std::string bookedAt;
    uint8_t byte1 = 0;
    std::string text4;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(checkInId, memberName, bookedAt, byte1, text4);
    }
    bool operator==(const CheckInReply&) const = default;
};

// The presence map is four bytes; optional field i travels only when bit (7 - i % 8) of byte i / 8 is set,
// which, read as one big-endian u32, is bit 31 - i. byte1 is unused by this client (sent as 1).
struct CheckOutRequest {
    static constexpr uint32_t kRemarkPresent = 0x80000000u;
    static constexpr uint32_t kByte1Present = 0x40000000u;

    std::string merchantCode;
    std::string checkInId;
    std::string operatorName;
    uint32_t presenceMap = kRemarkPresent | kByte1Present;
    std::string remark;
    uint8_t byte1 = 1;

    template <class V>
    void describe(V& v) {
        v(merchantCode, checkInId, operatorName, presenceMap);
        if (presenceMap & kRemarkPresent) v(remark);
        if (presenceMap & kByte1Present) v(byte1);
    }
    bool operator==(const CheckOutRequest&) const = default;
};

using CheckOutReply = CheckInReply;

}  // namespace Protocol
