// Period-card visits: CHECK_IN, CHECK_OUT, GET_CHECK_IN_DETAILS. Dates are year*10000 + month*100 + day,
// times hour*10000 + minute*100 + second.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"

namespace Protocol {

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

struct CheckInRecord {
    std::string checkInId;
    std::string text1, text2, text3, text4, text5;
    uint32_t checkInDate = 0;
    uint32_t checkInTime = 0;
    uint32_t checkOutDate = 0;
    uint32_t checkOutTime = 0;
    std::string checkInRemark;
    std::string operatorName;
    std::string text6;
    uint8_t waitingCheckOut = 0;

    template <class V>
    void describe(V& v) {
        v(checkInId, text1, text2, text3, text4, text5, checkInDate, checkInTime, checkOutDate, checkOutTime,
          checkInRemark, operatorName, text6, waitingCheckOut);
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

// A refusal (result != 0) is the result byte alone.
struct CheckInReply {
    uint8_t result = 0;
    std::string text1, text2, text3;
    uint8_t byte1 = 0;
    std::string text4;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != 0) return;
        v(text1, text2, text3, byte1, text4);
    }
    bool operator==(const CheckInReply&) const = default;
};

// The presence map is four bytes; optional field i travels only when bit (7 - i % 8) of byte i / 8 is set,
// which, read as one big-endian u32, is bit 31 - i.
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

// A refusal (result != 0) is the result byte alone.
struct CheckOutReply {
    uint8_t result = 0;
    std::string text1, text2, text3;
    uint8_t byte1 = 0;
    std::string text4;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != 0) return;
        v(text1, text2, text3, byte1, text4);
    }
    bool operator==(const CheckOutReply&) const = default;
};

}  // namespace Protocol
