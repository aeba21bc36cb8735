// What members buy in advance and use up: packages, punch cards and courses. Dates are
// year*10000 + month*100 + day, times hour*10000 + minute*100 + second.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodec.h"
#include "protocol/ResultCodes.h"

namespace Protocol {

enum class OrderPackageResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchCard = 1,
    NoSuchPackage = 2,
    InformationError = 3,
    BalanceShort = 4,
    MemberFrozen = 5,
    WrongPassword = 6,
    MemberExpired = 7,
};

enum class PackageItemConsumeResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchCard = 1,
    NoSuchItem = 2,
    QuantityShort = 3,
    ItemExpired = 4,
    InformationError = 5,
    MemberFrozen = 6,
    MemberExpired = 7,
    WrongPassword = 8,
};

enum class BuyTimesResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchTimesName = 1,
    NoSuchMember = 2,
    MemberFrozen = 3,
    PointsCard = 4,
    InformationError = 5,
    BalanceShort = 6,
    CardExpired = 7,
    WrongPassword = 8,
};

enum class TimesItemConsumeResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchItem = 1,
    TimesShort = 2,
    WrongPassword = 3,
    InformationError = 4,
    NoSuchMember = 5,
    MemberFrozen = 6,
};

// The consumption stands whatever the commission's result.
enum class AddTimesCommissionResult : uint8_t {
    Ok = kSuccessResult,
    InformationError = 1,
    NoCommissionRate = 2,
};

enum class CourseConsumeResult : uint8_t {
    Ok = kSuccessResult,
    NoSuchOrder = 1,
    InformationError = 2,
    CourseFinished = 3,
};

// In the booking requests below, swipePasswordInUse is 1 when the merchant offers members a swipe password.
// The replies' merchantCode, shopCode, cardNumber, memberName, consumeKind and bookedAt (when it was booked)
// are the back office's; the cashier does not read them.

// ---- Packages ----

struct GetPackagesRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string scope = "*";
    uint32_t firstRow = 0;
    uint32_t rowCount = 100;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, scope, firstRow, rowCount);
    }
    bool operator==(const GetPackagesRequest&) const = default;
};

// offerText1 is the package's name, offerText2 its price as text. text2 (the back office repeats the key
// there), text3, text4 and byte1 are unused by this client.
struct PackageOffer {
    std::string packageKey;
    std::string merchantCode;
    std::string text2;
    std::string offerText1;
    std::string offerText2;
    std::string text3, text4;
    uint32_t periodMonths = 0;
    uint8_t byte1 = 0;

    template <class V>
    void describe(V& v) {
        v(packageKey, merchantCode, text2, offerText1, offerText2, text3, text4, periodMonths, byte1);
    }
    bool operator==(const PackageOffer&) const = default;
};

// The cashier offers a capacity of 200.
struct GetPackagesReply {
    ReplyList<PackageOffer> offers;

    template <class V>
    void describe(V& v) {
        v(offers);
    }
    bool operator==(const GetPackagesReply&) const = default;
};

struct GetPackageDetailsRequest {
    std::string merchantCode;
    std::string memberId;
    uint32_t firstRow = 0;
    uint32_t rowCount = 100;

    template <class V>
    void describe(V& v) {
        v(merchantCode, memberId, firstRow, rowCount);
    }
    bool operator==(const GetPackageDetailsRequest&) const = default;
};

// memberPackageKey names the member's copy of the package. byte1 is unused by this client.
struct PackageItem {
    std::string itemKey;
    std::string memberPackageKey;
    std::string cardNumber;
    std::string memberName;
    std::string packageName;
    std::string packageItemName;
    float remaining = 0;
    uint8_t valid = 0;
    uint32_t orderedDate = 0;
    uint32_t expiryDate = 0;  // 19990101: no limit
    uint8_t byte1 = 0;

    template <class V>
    void describe(V& v) {
        v(itemKey, memberPackageKey, cardNumber, memberName, packageName, packageItemName, remaining, valid,
          orderedDate, expiryDate, byte1);
    }
    bool operator==(const PackageItem&) const = default;
};

// The cashier offers a capacity of 100.
struct GetPackageDetailsReply {
    ReplyList<PackageItem> items;

    template <class V>
    void describe(V& v) {
        v(items);
    }
    bool operator==(const GetPackageDetailsReply&) const = default;
};

struct OrderPackageRequest {
    std::string merchantCode;
    std::string shopCode;
    uint8_t consumeKind = 0;
    std::string memberId;
    std::string packageKey;
    uint8_t oldPackageMode = 0;
    float payAmount = 0;
    std::string passwordDigest;
    uint8_t swipePasswordInUse = 0;
    std::string operatorName;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, consumeKind, memberId, packageKey, oldPackageMode, payAmount,
          passwordDigest, swipePasswordInUse, operatorName);
    }
    bool operator==(const OrderPackageRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone.
struct OrderPackageReply {
    uint8_t result = 0;
    std::string serialNumber;
    std::string cardNumber;
    std::string memberName;
    uint8_t consumeKind = 0;
    std::string bookedAt;
    std::string orderedPackageName;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(serialNumber, cardNumber, memberName, consumeKind, bookedAt, orderedPackageName);
    }
    bool operator==(const OrderPackageReply&) const = default;
};

struct PackageItemConsumeRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string memberId;
    std::string itemKey;
    float quantity = 0;  // as typed, not x 100
    std::string passwordDigest;
    uint8_t swipePasswordInUse = 0;
    std::string operatorName;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, memberId, itemKey, quantity, passwordDigest, swipePasswordInUse,
          operatorName);
    }
    bool operator==(const PackageItemConsumeRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone. byte1 is unused by this client.
struct PackageItemConsumeReply {
    uint8_t result = 0;
    std::string serialNumber;
    std::string cardNumber;
    std::string memberName;
    uint8_t byte1 = 0;
    std::string packageName;
    std::string packageItemName;
    std::string bookedAt;
    float quantityUsed = 0;
    float remainingAfter = 0;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(serialNumber, cardNumber, memberName, byte1, packageName, packageItemName, bookedAt, quantityUsed,
          remainingAfter);
    }
    bool operator==(const PackageItemConsumeReply&) const = default;
};

// ---- Punch cards ----

struct GetTimesCardNamesRequest {
    std::string merchantCode;

    template <class V>
    void describe(V& v) {
        v(merchantCode);
    }
    bool operator==(const GetTimesCardNamesRequest&) const = default;
};

// value1 is unused by this client.
struct TimesCardName {
    std::string merchantCode;
    std::string timesCardKey;
    std::string timesName;
    uint32_t value1 = 0;
    float unitPrice = 0;  // yuan per use, not fen

    template <class V>
    void describe(V& v) {
        v(merchantCode, timesCardKey, timesName, value1, unitPrice);
    }
    bool operator==(const TimesCardName&) const = default;
};

// No header value: the entries follow the count. The cashier offers a capacity of 100.
struct GetTimesCardNamesReply {
    WireList<uint16_t, NoHeader, TimesCardName> names;

    template <class V>
    void describe(V& v) {
        v(names);
    }
    bool operator==(const GetTimesCardNamesReply&) const = default;
};

// byte1 is unused by this client (sent as 1).
struct GetTimesCardDetailsRequest {
    std::string merchantCode;
    std::string cardNumber;
    uint8_t byte1 = 1;

    template <class V>
    void describe(V& v) {
        v(merchantCode, cardNumber, byte1);
    }
    bool operator==(const GetTimesCardDetailsRequest&) const = default;
};

struct TimesItem {
    std::string timesKey;
    std::string timesItemName;
    uint32_t remainingTimes = 0;
    std::string cardNumber;
    float itemRate = 0;

    template <class V>
    void describe(V& v) {
        v(timesKey, timesItemName, remainingTimes, cardNumber, itemRate);
    }
    bool operator==(const TimesItem&) const = default;
};

// No header value: the entries follow the count. The cashier offers a capacity of 100.
struct GetTimesCardDetailsReply {
    WireList<uint16_t, NoHeader, TimesItem> items;

    template <class V>
    void describe(V& v) {
        v(items);
    }
    bool operator==(const GetTimesCardDetailsReply&) const = default;
};

// byte1 is unused by this client (sent as 1).
struct BuyTimesRequest {
    std::string merchantCode;
    std::string shopCode;
    uint8_t consumeKind = 0;
    std::string cardNumber;
    uint8_t byte1 = 1;
    float paidAmount = 0;  // yuan, not fen
    std::string timesName;
    uint32_t buyTimes = 0;
    uint32_t bonusTimes = 0;
    std::string passwordDigest;
    uint8_t swipePasswordInUse = 0;
    std::string operatorName;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, consumeKind, cardNumber, byte1, paidAmount, timesName, buyTimes, bonusTimes,
          passwordDigest, swipePasswordInUse, operatorName);
    }
    bool operator==(const BuyTimesRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone.
struct BuyTimesReply {
    uint8_t result = 0;
    std::string serialNumber;
    std::string cardNumber;
    std::string memberName;
    uint8_t consumeKind = 0;
    std::string bookedAt;
    std::string boughtName;
    uint32_t totalTimes = 0;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(serialNumber, cardNumber, memberName, consumeKind, bookedAt, boughtName, totalTimes);
    }
    bool operator==(const BuyTimesReply&) const = default;
};

// byte1 and text1..text5 are unused by this client (sent as 1 and empty).
struct TimesItemConsumeRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string cardNumber;
    uint8_t byte1 = 1;
    std::string timesKey;
    uint32_t useTimes = 0;
    std::string checkDigest;
    uint8_t swipePasswordInUse = 0;
    std::string operatorName;
    std::string text1, text2, text3, text4, text5;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, cardNumber, byte1, timesKey, useTimes, checkDigest, swipePasswordInUse,
          operatorName, text1, text2, text3, text4, text5);
    }
    bool operator==(const TimesItemConsumeRequest&) const = default;
};

// A refusal (any result but success) is the result byte alone. byte1 is unused by this client.
struct TimesItemConsumeReply {
    uint8_t result = 0;
    std::string serialNumber;
    std::string cardNumber;
    std::string memberName;
    uint8_t byte1 = 0;
    std::string timesItemName;
    std::string bookedAt;
    uint32_t remainingAfterTimes = 0;

    template <class V>
    void describe(V& v) {
        v(result);
        if (result != kSuccessResult) return;
        v(serialNumber, cardNumber, memberName, byte1, timesItemName, bookedAt, remainingAfterTimes);
    }
    bool operator==(const TimesItemConsumeReply&) const = default;
};

// One staff member of a commission. assignKind as sent: 1 picked by the customer, 2 in turn, 0 other.
struct CommissionStaff {
    std::string staffId;
    uint8_t assignKind = 0;
    uint8_t staffLevel = 0;

    template <class V>
    void describe(V& v) {
        v(staffId, assignKind, staffLevel);
    }
    bool operator==(const CommissionStaff&) const = default;
};

// The staff count is a u32 with no header value; the cashier sends at most 20 staff. text1, byte1 and text2
// are unused by this client (sent as "\x01", 2 and empty).
struct AddTimesCommissionRequest {
    std::string merchantCode;
    std::string cardNumber;
    std::string text1 = "\x01";
    std::string serialNumber;
    std::string timesKey;
    float itemRate = 0;
    uint8_t byte1 = 2;
    uint32_t useTimes = 0;
    std::string text2;
    WireList<uint32_t, NoHeader, CommissionStaff> staff;

    template <class V>
    void describe(V& v) {
        v(merchantCode, cardNumber, text1, serialNumber, timesKey, itemRate, byte1, useTimes, text2, staff);
    }
    bool operator==(const AddTimesCommissionRequest&) const = default;
};

// The body is the result byte alone, whatever the result.
struct AddTimesCommissionReply {
    uint8_t result = 0;

    template <class V>
    void describe(V& v) {
        v(result);
    }
    bool operator==(const AddTimesCommissionReply&) const = default;
};

// ---- Courses ----

// text1..text5, byte1 and byte2 are unused by this client (sent as "*" and 0 and 1).
struct GetOrderedCoursesRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string text1 = "*", text2 = "*", text3 = "*";
    std::string memberId;
    uint8_t byte1 = 0;
    std::string text4 = "*", text5 = "*";
    uint8_t byte2 = 1;
    uint32_t fromDate = 0;
    uint32_t toDate = 0;
    uint32_t firstRow = 0;
    uint32_t rowCount = 20;

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, text1, text2, text3, memberId, byte1, text4, text5, byte2, fromDate, toDate,
          firstRow, rowCount);
    }
    bool operator==(const GetOrderedCoursesRequest&) const = default;
};

// The block between the course count and the courses. real1, real2, value2 and value3 are unused by this
// client.
struct OrderedCoursesSummary {
    uint32_t courseCount = 0;
    double real1 = 0;
    double real2 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;

    template <class V>
    void describe(V& v) {
        v(courseCount, real1, real2, value2, value3);
    }
    bool operator==(const OrderedCoursesSummary&) const = default;
};

// orderPrice is the order's price in fen; finished is 1 once no unit is left. text5, text6, value2,
// value3..value5, text7, text8 and byte2 are unused by this client.
struct OrderedCourse {
    std::string courseOrderKey;
    std::string merchantCode;
    std::string shopCode;
    std::string memberId;
    std::string cardNumber;
    std::string courseName;
    std::string text5;
    std::string teacherName;
    std::string text6;
    uint32_t orderedUnits = 0;
    float orderPrice = 0;
    uint32_t remainingUnits = 0;
    uint8_t unitKind = 0;
    uint32_t orderDate = 0;
    uint32_t value2 = 0;
    uint32_t courseEndDate = 0;
    uint32_t value3 = 0, value4 = 0, value5 = 0;
    std::string text7;
    std::string courseScheduleKey;
    uint8_t finished = 0;
    std::string text8;
    uint8_t byte2 = 0;

    template <class V>
    void describe(V& v) {
        v(courseOrderKey, merchantCode, shopCode, memberId, cardNumber, courseName, text5, teacherName, text6,
          orderedUnits, orderPrice, remainingUnits, unitKind, orderDate, value2, courseEndDate, value3,
          value4, value5, text7, courseScheduleKey, finished, text8, byte2);
    }
    bool operator==(const OrderedCourse&) const = default;
};

// The cashier offers a capacity of 20.
struct GetOrderedCoursesReply {
    WireList<uint16_t, OrderedCoursesSummary, OrderedCourse> courses;

    template <class V>
    void describe(V& v) {
        v(courses);
    }
    bool operator==(const GetOrderedCoursesReply&) const = default;
};

struct GetCourseTimesRequest {
    std::string merchantCode;
    std::string shopCode;
    std::string courseScheduleKey;
    std::string scope = "*";

    template <class V>
    void describe(V& v) {
        v(merchantCode, shopCode, courseScheduleKey, scope);
    }
    bool operator==(const GetCourseTimesRequest&) const = default;
};

// timeText1 is the day, timeText2 the place of the class.
struct CourseTime {
    std::string timeKey;
    std::string merchantCode;
    std::string shopCode;
    std::string courseScheduleKey;
    std::string courseName;
    std::string timeText1;
    std::string timeText2;
    uint32_t startTime = 0;
    uint32_t endTime = 0;

    template <class V>
    void describe(V& v) {
        v(timeKey, merchantCode, shopCode, courseScheduleKey, courseName, timeText1, timeText2, startTime,
          endTime);
    }
    bool operator==(const CourseTime&) const = default;
};

// No header value: the entries follow the count. The cashier offers a capacity of 200.
struct GetCourseTimesReply {
    WireList<uint16_t, NoHeader, CourseTime> times;

    template <class V>
    void describe(V& v) {
        v(times);
    }
    bool operator==(const GetCourseTimesReply&) const = default;
};

// text1 and byte1 are unused by this client (sent empty and 0).
struct CourseConsumeRequest {
    std::string courseOrderKey;
    std::string merchantCode;
    std::string shopCode;
    std::string memberId;
    uint32_t unitsUsed = 0;
    std::string timeKey;
    std::string operatorName;
    std::string text1;
    uint8_t byte1 = 0;
    uint32_t keepAliveValue = 0;  // the first value of the last keep-alive reply

    template <class V>
    void describe(V& v) {
        v(courseOrderKey, merchantCode, shopCode, memberId, unitsUsed, timeKey, operatorName, text1, byte1,
          keepAliveValue);
    }
    bool operator==(const CourseConsumeRequest&) const = default;
};

// The body is the result byte alone, whatever the result.
struct CourseConsumeReply {
    uint8_t result = 0;

    template <class V>
    void describe(V& v) {
        v(result);
    }
    bool operator==(const CourseConsumeReply&) const = default;
};

}  // namespace Protocol
