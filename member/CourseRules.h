// The rules of courses: the member's ordered courses of the last 3600 days, their list rows, the class
// times' drop-down, the COURSE_CONSUME request and the messages of its results. Pure functions.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "protocol/messages/MemberPrepaidMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

inline constexpr int kMaxOrderedCourses = 20;
inline constexpr int kMaxCourseTimes = 200;
inline constexpr int kCourseHistoryDays = 3600;

// 1 "课时", 2 "次", 3 "天", any other "未知".
[[nodiscard]] const char* courseUnitText(uint8_t unitKind);

// From the day 3600 days before `now` (UTC+8) to today, first row 0, 20 rows.
[[nodiscard]] Protocol::GetOrderedCoursesRequest buildOrderedCoursesRequest(
    const Protocol::SessionInfo& session, const std::string& memberId, std::time_t now);

// The list row of a course: number, name, teacher, "%d(%s)" ordered, "%d(%s)" done (ordered − remaining),
// end date.
[[nodiscard]] std::vector<std::string> courseRow(int number, const Protocol::OrderedCourse& course);

[[nodiscard]] Protocol::GetCourseTimesRequest buildCourseTimesRequest(const Protocol::SessionInfo& session,
                                                                      const std::string& scheduleKey);
// The drop-down row of a class time: number, "%s %s %02d:%02d到%02d:%02d".
[[nodiscard]] std::vector<std::string> courseTimeRow(int number, const Protocol::CourseTime& time);

struct CourseConsumeInputs {
    std::string courseOrderKey;
    std::string memberId;
    uint32_t unitsUsed = 0;
    std::string timeKey;
    std::string operatorName;
    uint32_t keepAliveValue = 0;  // the first value of the last keep-alive reply
};
[[nodiscard]] Protocol::CourseConsumeRequest buildCourseConsumeRequest(const Protocol::SessionInfo& session,
                                                                       const CourseConsumeInputs& inputs);
[[nodiscard]] const char* courseConsumeResultMessage(uint8_t result);

// "%0.1f" of the units left after using `used` of `remaining`.
[[nodiscard]] std::string courseUnitsLeftText(uint32_t remaining, uint32_t used);

}  // namespace Member
