/*
 * Builds the requests and list texts of a member's courses. buildOrderedCoursesRequest asks for
 * the ordered courses and courseRow turns each into a list row. buildCourseTimesRequest asks for
 * the class times of one schedule key and courseTimeRow formats each of them.
 * buildCourseConsumeRequest books the units used, and courseConsumeResultMessage turns its result
 * code into text. Values come only from the arguments and the session; no state is kept.
 */
#include "member/CourseRules.h"

#include "common/Clock.h"
#include "member/PrepaidRules.h"

namespace Member {
namespace {

constexpr std::time_t kSecondsPerDay = 86400;

std::string unitsText(long long units, uint8_t unitKind) {
    // Example: 12 units of kind 1 give "12(课时)".
    return std::to_string(units) + "(" + courseUnitText(unitKind) + ")";
}

}  // namespace

const char* courseUnitText(uint8_t unitKind) {
    switch (unitKind) {
        case 1:
            return "课时";
        case 2:
            return "次";
        case 3:
            return "天";
        default:
            return "未知";
    }
}

Protocol::GetOrderedCoursesRequest buildOrderedCoursesRequest(const Protocol::SessionInfo& session,
                                                              const std::string& memberId, std::time_t now) {
    Protocol::GetOrderedCoursesRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.memberId = memberId;
    // The start steps back 3600 × 86400 = 311,040,000 seconds from `now` before the day is taken.
    request.fromDate =
        WexoCommon::DateNumber(WexoCommon::ChinaTime(now - kCourseHistoryDays * kSecondsPerDay));
    request.toDate = WexoCommon::DateNumber(WexoCommon::ChinaTime(now));
    request.firstRow = 0;
    request.rowCount = kMaxOrderedCourses;
    return request;
}

std::vector<std::string> courseRow(int number, const Protocol::OrderedCourse& course) {
    // Widening to long long before subtracting makes remaining above ordered give a negative count
    // instead of wrapping. Example: ordered 10 and remaining 3 give 7.
    const long long done = static_cast<long long>(course.orderedUnits) - course.remainingUnits;
    return {std::to_string(number),
            course.courseName,
            course.teacherName,
            unitsText(course.orderedUnits, course.unitKind),
            unitsText(done, course.unitKind),
            dateText(course.courseEndDate)};
}

Protocol::GetCourseTimesRequest buildCourseTimesRequest(const Protocol::SessionInfo& session,
                                                        const std::string& scheduleKey) {
    Protocol::GetCourseTimesRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.courseScheduleKey = scheduleKey;
    return request;
}

std::vector<std::string> courseTimeRow(int number, const Protocol::CourseTime& time) {
    char text[512];
    // Times are read as hhmmss and the seconds are dropped: 93000 / 10000 = 9 and 93000 / 100 %
    // 100 = 30, which gives "09:30". Texts beyond 511 bytes are cut.
    std::snprintf(text, sizeof text, "%s %s %02u:%02u到%02u:%02u", time.timeText1.c_str(),
                  time.timeText2.c_str(), time.startTime / 10000, time.startTime / 100 % 100,
                  time.endTime / 10000, time.endTime / 100 % 100);
    return {std::to_string(number), text};
}

Protocol::CourseConsumeRequest buildCourseConsumeRequest(const Protocol::SessionInfo& session,
                                                         const CourseConsumeInputs& inputs) {
    Protocol::CourseConsumeRequest request;
    request.courseOrderKey = inputs.courseOrderKey;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.memberId = inputs.memberId;
    request.unitsUsed = inputs.unitsUsed;
    request.timeKey = inputs.timeKey;
    request.operatorName = inputs.operatorName;
    // text1 and byte1 always go out empty and 0, whatever the inputs.
    request.text1.clear();
    request.byte1 = 0;
    request.keepAliveValue = inputs.keepAliveValue;
    return request;
}

const char* courseConsumeResultMessage(uint8_t result) {
    switch (static_cast<Protocol::CourseConsumeResult>(result)) {
        case Protocol::CourseConsumeResult::Ok:
            return "消费成功!";
        case Protocol::CourseConsumeResult::NoSuchOrder:
            return "订单ID不存在!";
        case Protocol::CourseConsumeResult::InformationError:
            return "信息错误!";
        case Protocol::CourseConsumeResult::CourseFinished:
            return "课程已经完成，不能再消费!";
        default:
            return "未知错误!";
    }
}

std::string courseUnitsLeftText(uint32_t remaining, uint32_t used) {
    // Subtracting in double gives a negative text instead of a wrapped unsigned value: remaining 3
    // and used 5 give "-2.0".
    return formatted("%0.1f", double(remaining) - double(used));
}

}  // namespace Member
