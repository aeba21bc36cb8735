// Courses: GET_ORDERED_COURSES, GET_COURSE_TIMES and COURSE_CONSUME.
#include <algorithm>
#include <string>

#include "server/handlers/PrepaidBooking.h"

namespace Server {
namespace {

using namespace PrepaidBooking;

// One member's course order with its course's name; endDate is compared with the booking date by
// isPast.
struct CourseOrderRow {
    int64_t id = 0;
    int64_t courseId = 0;
    std::string courseName;
    int64_t remainingUnits = 0;
    uint32_t endDate = 0;
};

// Finds the order only when it belongs to the session's merchant and shop and to this member;
// otherwise nullopt.
std::optional<CourseOrderRow> loadCourseOrder(Database& db, const HandlerContext& context, int64_t memberId,
                                              int64_t orderId) {
    Statement select = db.prepare(
        "SELECT o.id, o.course_id, c.name, o.remaining_units, o.end_date FROM course_orders o"
        " JOIN courses c ON c.id = o.course_id"
        " WHERE o.id = ? AND o.merchant_code = ? AND o.shop_code = ? AND o.member_id = ?");
    select.bind(1, orderId).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    select.bind(4, memberId);
    std::optional<CourseOrderRow> order;
    if (select.step())
        order = CourseOrderRow{select.columnInt(0), select.columnInt(1), select.columnText(2),
                               select.columnInt(3), static_cast<uint32_t>(select.columnInt(4))};
    return order;
}

// True only when the time row belongs to the given course, so a time from another course is
// refused.
bool courseHasTime(Database& db, int64_t courseId, int64_t timeId) {
    Statement select = db.prepare("SELECT 1 FROM course_times WHERE id = ? AND course_id = ?");
    return select.bind(1, timeId).bind(2, courseId).step();
}

// Columns: order id, course name, teacher_name, ordered_units, price_fen, remaining_units, unit_kind,
// order_date, end_date, course id.
Protocol::OrderedCourse courseFrom(const Statement& row, const Protocol::GetOrderedCoursesRequest& request,
                                   const MemberRow& member) {
    Protocol::OrderedCourse course;
    // Keys are the decimal text of row ids, which parseKey turns back into ids in later requests.
    course.courseOrderKey = std::to_string(row.columnInt(0));
    course.merchantCode = request.merchantCode;
    course.shopCode = request.shopCode;
    course.memberId = member.record.memberId;
    course.cardNumber = member.record.cardNumber;
    course.courseName = row.columnText(1);
    course.teacherName = row.columnText(2);
    course.orderedUnits = static_cast<uint32_t>(row.columnInt(3));
    course.orderPrice = static_cast<float>(row.columnInt(4));
    course.remainingUnits = static_cast<uint32_t>(row.columnInt(5));
    course.unitKind = static_cast<uint8_t>(row.columnInt(6));
    course.orderDate = static_cast<uint32_t>(row.columnInt(7));
    course.courseEndDate = static_cast<uint32_t>(row.columnInt(8));
    course.courseScheduleKey = std::to_string(row.columnInt(9));
    // finished is 1 exactly when no units remain, whatever the end date.
    course.finished = course.remainingUnits == 0 ? 1 : 0;
    return course;
}

// Columns: time id, course name, day_text, place_text, start_time, end_time.
Protocol::CourseTime courseTimeFrom(const Statement& row, const Protocol::GetCourseTimesRequest& request) {
    Protocol::CourseTime time;
    time.timeKey = std::to_string(row.columnInt(0));
    time.merchantCode = request.merchantCode;
    time.shopCode = request.shopCode;
    // The schedule key is echoed from the request, not read from the row.
    time.courseScheduleKey = request.courseScheduleKey;
    time.courseName = row.columnText(1);
    time.timeText1 = row.columnText(2);
    time.timeText2 = row.columnText(3);
    time.startTime = static_cast<uint32_t>(row.columnInt(4));
    time.endTime = static_cast<uint32_t>(row.columnInt(5));
    return time;
}

// ---- COURSE_CONSUME ----

using ConsumeResult = Protocol::CourseConsumeResult;

// A lesson checked and loaded before anything changes.
struct Lesson {
    MemberRow member;
    CourseOrderRow order;
    int64_t timeId = 0;
    Moment moment;
};

// Returns a refusal code, or nullopt with lesson filled in. Lesson's fields are set only when
// every check has passed. Checks run in order: units within 1..kMaxUsesPerBooking, member, order,
// finished, time, then remaining units.
std::optional<ConsumeResult> loadLesson(HandlerContext& context,
                                        const Protocol::CourseConsumeRequest& request, Lesson& lesson) {
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || request.unitsUsed == 0 ||
        request.unitsUsed > kMaxUsesPerBooking)
        return ConsumeResult::InformationError;
    // One moment is taken and used both for the date checks and for the booking, so both see the
    // same date.
    lesson.moment = now();
    std::optional<MemberRow> member = LoadMemberById(context.db, request.merchantCode, request.memberId);
    // No password travels with this request; a member who may not book is an information error.
    if (auto code = memberRefusal(
            member, true, lesson.moment.date,
            MemberCodes<ConsumeResult>{ConsumeResult::NoSuchOrder, ConsumeResult::InformationError,
                                       ConsumeResult::InformationError, ConsumeResult::InformationError}))
        return code;
    // A key that does not parse counts as NoSuchOrder, like an order that is not found.
    std::optional<int64_t> orderId = parseKey(request.courseOrderKey);
    std::optional<CourseOrderRow> order =
        orderId ? loadCourseOrder(context.db, context, member->id, *orderId) : std::nullopt;
    if (!order) return ConsumeResult::NoSuchOrder;
    // An order with no units left or a past end date is CourseFinished, which is checked before
    // the time and the unit count.
    if (order->remainingUnits == 0 || isPast(order->endDate, lesson.moment.date))
        return ConsumeResult::CourseFinished;
    std::optional<int64_t> timeId = parseKey(request.timeKey);
    // Asking for more units than remain is an information error. For example, 5 units asked
    // against 3 remaining is refused.
    if (!timeId || !courseHasTime(context.db, order->courseId, *timeId) ||
        order->remainingUnits < request.unitsUsed)
        return ConsumeResult::InformationError;
    lesson.member = *member;
    lesson.order = *order;
    lesson.timeId = *timeId;
    return std::nullopt;
}

// Takes the units off the order and stores the booking; false on a storage failure.
[[nodiscard]] bool bookLesson(HandlerContext& context, const Protocol::CourseConsumeRequest& request,
                              const Lesson& lesson) {
    // The remaining units are written back first and recorded in the booking. For example, 10
    // remaining and 2 used writes 8, and remainingAfter is 8.
    int64_t remaining = lesson.order.remainingUnits - request.unitsUsed;
    Statement update = context.db.prepare("UPDATE course_orders SET remaining_units = ? WHERE id = ?");
    if (!update.bind(1, remaining).bind(2, lesson.order.id).run()) return false;
    Booking booking{"course_consume", request.shopCode, lesson.member.id, lesson.order.id,
                    lesson.order.courseName};
    booking.quantity = request.unitsUsed;
    booking.remainingAfter = remaining;
    booking.courseTimeId = lesson.timeId;
    // The booking is stored with prefix KC; a missing booking number counts as a storage failure.
    return storeNewBooking(context, "KC", booking, lesson.moment).has_value();
}

}  // namespace

Protocol::GetOrderedCoursesReply HandleGetOrderedCourses(HandlerContext& context,
                                                         const Protocol::GetOrderedCoursesRequest& request) {
    Protocol::GetOrderedCoursesReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    // Without a listed member, the reply is empty.
    std::optional<MemberRow> member =
        listedMember(LoadMemberById(context.db, request.merchantCode, request.memberId));
    if (!member) return reply;
    const char* kWhere =
        " FROM course_orders o JOIN courses c ON c.id = o.course_id WHERE o.merchant_code = ? AND "
        "o.shop_code = ?"
        " AND o.member_id = ? AND o.order_date BETWEEN ? AND ?";
    // The count and page statements share these five bindings, so courseCount counts every order
    // in the date range while items holds one page. BETWEEN includes both dates.
    auto bindFilter = [&](Statement& statement) -> Statement& {
        statement.bind(1, request.merchantCode).bind(2, request.shopCode).bind(3, member->id);
        return statement.bind(4, int64_t{request.fromDate}).bind(5, int64_t{request.toDate});
    };
    Statement total = context.db.prepare(std::string("SELECT COUNT(*)") + kWhere);
    reply.courses.header.courseCount = static_cast<uint32_t>(countOf(bindFilter(total)));
    Statement rows = context.db.prepare(
        std::string("SELECT o.id, c.name, c.teacher_name, o.ordered_units, o.price_fen, o.remaining_units,"
                    " c.unit_kind, o.order_date, o.end_date, c.id") +
        kWhere + " ORDER BY o.order_date DESC, o.id DESC LIMIT ? OFFSET ?");
    // The page size is rowCount capped at kMaxListRows, and firstRow is used directly as the
    // offset.
    bindFilter(rows)
        .bind(6, int64_t{std::min(request.rowCount, kMaxListRows)})
        .bind(7, int64_t{request.firstRow});
    while (rows.step()) reply.courses.items.push_back(courseFrom(rows, request, *member));
    return reply;
}

Protocol::GetCourseTimesReply HandleGetCourseTimes(HandlerContext& context,
                                                   const Protocol::GetCourseTimesRequest& request) {
    Protocol::GetCourseTimesReply reply;
    std::optional<int64_t> courseId = parseKey(request.courseScheduleKey);
    // A schedule key that does not parse, or a foreign shop, gives an empty list; at most
    // kMaxListRows times are returned.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || !courseId) return reply;
    Statement rows = context.db.prepare(
        "SELECT t.id, c.name, t.day_text, t.place_text, t.start_time, t.end_time FROM course_times t"
        " JOIN courses c ON c.id = t.course_id WHERE c.id = ? AND c.merchant_code = ? AND c.shop_code = ?"
        " ORDER BY t.id LIMIT ?");
    rows.bind(1, *courseId)
        .bind(2, request.merchantCode)
        .bind(3, request.shopCode)
        .bind(4, int64_t{kMaxListRows});
    while (rows.step()) reply.times.items.push_back(courseTimeFrom(rows, request));
    return reply;
}

Protocol::CourseConsumeReply HandleCourseConsume(HandlerContext& context,
                                                 const Protocol::CourseConsumeRequest& request) {
    using Reply = Protocol::CourseConsumeReply;
    Lesson lesson;
    // Nothing is changed until loadLesson has passed every check; a failed write after that is
    // reported as a storage failure.
    if (auto refusal = loadLesson(context, request, lesson)) return Refusal<Reply>(*refusal);
    if (!bookLesson(context, request, lesson)) return Refusal<Reply>(Protocol::kStorageFailureResult);
    return Reply{};
}

}  // namespace Server
