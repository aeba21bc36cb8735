/*
 * Builds the member-service requests for period-card visits, parses the details reply, and turns a
 * visit record into display text and an elapsed time. Wire dates are decimal numbers packed as
 * yyyymmdd and times as hhmmss. `split` unpacks them, and `chinaTimeToEpoch` reads them on the
 * UTC+8 clock. Result codes of check-in and check-out map to fixed messages. No state is kept
 * between calls.
 */
#include "member/CheckInRules.h"

#include <cstdio>

#include "common/Clock.h"
#include "protocol/Packet.h"

namespace Member {
namespace {

constexpr std::time_t kDaySeconds = 24 * 3600;
// Subtracted after `timegm` to turn a UTC+8 wall-clock reading into seconds since the epoch.
constexpr std::time_t kUtc8Offset = 8 * 3600;

struct WireTime {
    int year, month, day, hour, minute, second;
};

// Decimal digit groups, e.g. time 93005 gives hour 9, minute 30, second 5, because 93005 / 10000
// is 9, 93005 / 100 % 100 is 30 and 93005 % 100 is 5.
WireTime split(uint32_t date, uint32_t time) {
    return {int(date / 10000), int(date / 100 % 100), int(date % 100),
            int(time / 10000), int(time / 100 % 100), int(time % 100)};
}

}  // namespace

Protocol::GetCheckInDetailsRequest buildCheckInDetailsRequest(const Protocol::SessionInfo& session,
                                                              const std::string& card, std::time_t now) {
    Protocol::GetCheckInDetailsRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.cardNumber = card;
    request.byte1 = 255;
    // The start is 90 × 86400 seconds before `now`, converted on the China clock, so the day
    // boundaries are those of UTC+8 and not of the local machine.
    request.fromDate = WexoCommon::DateNumber(WexoCommon::ChinaTime(now - kCheckInDays * kDaySeconds));
    request.toDate = WexoCommon::DateNumber(WexoCommon::ChinaTime(now));
    request.firstRow = 0;
    request.rowCount = 1;
    return request;
}

std::optional<Protocol::GetCheckInDetailsReply> takeCheckInDetails(const uint8_t* body, size_t length) {
    Protocol::GetCheckInDetailsReply reply;
    int capacity = 1;
    if (Protocol::ParseMessage(body, length, &reply, capacity) != Protocol::kCodecOk) return std::nullopt;
    return reply;
}

std::time_t chinaTimeToEpoch(uint32_t date, uint32_t time) {
    const WireTime t = split(date, time);
    std::tm calendar{};
    calendar.tm_year = t.year - 1900;
    calendar.tm_mon = t.month - 1;
    calendar.tm_mday = t.day;
    calendar.tm_hour = t.hour;
    calendar.tm_min = t.minute;
    calendar.tm_sec = t.second;
    // `timegm` reads the fields as UTC, which is eight hours late for a UTC+8 reading. A reading
    // of 080000 becomes 08:00 UTC, and minus 28800 seconds that is 00:00 UTC, the same instant.
    return timegm(&calendar) - kUtc8Offset;
}

std::string checkInDetailsText(const Protocol::CheckInRecord& record) {
    char line[160];
    const WireTime in = split(record.checkInDate, record.checkInTime);
    std::snprintf(line, sizeof line, "签入时间：%d-%02d-%02d %02d:%02d:%02d\r\n", in.year, in.month, in.day,
                  in.hour, in.minute, in.second);
    std::string text = line;
    text += "签入操作人:" + record.operatorName + "\r\n" + "状态：";
    // A waiting visit stops here, so its check-out date and time are never read.
    if (record.waitingCheckOut == 1) return "\r\n\r\n" + text + "等待签退\r\n";
    const WireTime out = split(record.checkOutDate, record.checkOutTime);
    std::snprintf(line, sizeof line, "\r\n签退时间:%d-%2d-%02d %02d:%02d:%02d\r\n", out.year, out.month,
                  out.day, out.hour, out.minute, out.second);
    // The state word comes before the check-out line, which starts with its own line break.
    return text + "完成状态\r\n" + line + "签退操作人:" + record.operatorName;
}

std::string checkInDuration(const Protocol::CheckInRecord& record, std::time_t now) {
    const std::time_t start = chinaTimeToEpoch(record.checkInDate, record.checkInTime);
    const std::time_t end =
        record.waitingCheckOut == 1 ? now : chinaTimeToEpoch(record.checkOutDate, record.checkOutTime);
    // If the end is not later than the start, the length is taken as zero.
    const long long seconds = end > start ? static_cast<long long>(end - start) : 0;
    char text[16];
    // For example, 90061 seconds gives 90061 / 3600 = 25, then % 24 = 1 hour; 1501 % 60 = 1
    // minute; and 1 second. The result is "01:01:01".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                  int(seconds % 60));
    return text;
}

Protocol::CheckInRequest buildCheckInRequest(const Protocol::SessionInfo& session, const std::string& card,
                                             const std::string& remark, const std::string& operatorName) {
    // Aggregate initialisation follows the member order of `CheckInRequest`, so reordering those
    // members changes what goes where.
    return {session.merchantCode, session.shopCode, card, remark, operatorName};
}

Protocol::CheckOutRequest buildCheckOutRequest(const Protocol::SessionInfo& session, const std::string& visit,
                                               const std::string& remark, const std::string& operatorName) {
    Protocol::CheckOutRequest request;
    request.merchantCode = session.merchantCode;
    request.checkInId = visit;
    request.operatorName = operatorName;
    // Both flags are set on every call, so the remark is announced even when it is empty.
    request.presenceMap =
        Protocol::CheckOutRequest::kRemarkPresent | Protocol::CheckOutRequest::kByte1Present;
    request.remark = remark;
    request.byte1 = 1;
    return request;
}

const char* checkInResultMessage(uint8_t result) {
    // A byte outside the enumerators still reaches `default` through the cast, and so does any
    // code without a case of its own.
    switch (static_cast<Protocol::CheckInResult>(result)) {
        case Protocol::CheckInResult::Ok:
            return "签入成功!";
        case Protocol::CheckInResult::NoSuchCard:
            return "会员卡号不存在!";
        case Protocol::CheckInResult::InformationError:
            return "信息错误!";
        case Protocol::CheckInResult::MemberFrozen:
            return "会员已经冻结!";
        case Protocol::CheckInResult::MemberExpired:
            return "会员已经过期，不能签入!";
        case Protocol::CheckInResult::NotPeriodCard:
            return "不是期间卡不能签入!";
        case Protocol::CheckInResult::ExpiredForConsumption:
            return "会员已经过期，不能消费!";
        default:
            return "未知错误!";
    }
}

const char* checkOutResultMessage(uint8_t result) {
    switch (static_cast<Protocol::CheckOutResult>(result)) {
        case Protocol::CheckOutResult::Ok:
            return "签退成功!";
        case Protocol::CheckOutResult::InformationError:
            return "信息错误!";
        case Protocol::CheckOutResult::AlreadyCheckedOut:
            return "单据已经签退，不能重复签退!";
        case Protocol::CheckOutResult::NoSuchVisit:
            return "单据号不存在!";
        case Protocol::CheckOutResult::MemberDeleted:
            return "会员已经删除!";
        default:
            return "未知错误!";
    }
}

std::string shownLines(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only the `'\r'` of a `"\r\n"` pair is dropped, so "a\r\nb" becomes "a\nb". A lone `'\r'`
        // or a trailing one is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        shown += text[i];
    }
    return shown;
}

}  // namespace Member
