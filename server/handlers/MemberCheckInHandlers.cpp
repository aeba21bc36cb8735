// Period-card visits: CHECK_IN, CHECK_OUT and GET_CHECK_IN_DETAILS.
//
// A member has at most one open visit: CHECK_IN opens one (refused while one is open), CHECK_OUT closes
// it once. The cashier sees only the visits of the last 90 days, so an open visit older than that could
// never be closed there: the next CHECK_IN closes it (its remark says so) before opening the new one.
#include <algorithm>
#include <ctime>

#include "common/Clock.h"
#include "server/handlers/MemberBooking.h"

namespace Server {
namespace {

using namespace MemberBooking;
using Protocol::CheckInResult;
using Protocol::CheckOutResult;

// The cashier asks for the visits from 90 days before today.
constexpr int kVisibleDays = 90;
// Appended to the visit's existing remark, never replacing it, when an unseen visit is closed.
constexpr char kClosedUnseenRemark[] = "（超过90天未签退，已在下次签入时自动签退）";

// The first check-in date the cashier sees.
uint32_t oldestVisibleDate() {
    // The day 90 × 86400 seconds before the current system time, in China time; a visit that began
    // on that day is still visible.
    return WexoCommon::DateNumber(WexoCommon::ChinaTime(std::time(nullptr) - kVisibleDays * 24 * 3600));
}

// Closes the member's open visits that began before the cashier's 90 days, at `at`, by the session's user;
// false on a storage failure.
[[nodiscard]] bool closeUnseenVisits(HandlerContext& context, int64_t memberId, const Now& at) {
    // Only open visits dated strictly before the oldest visible date are closed, so a visit the
    // cashier can still see stays open.
    Statement close = context.db.prepare(
        "UPDATE check_ins SET waiting = 0, check_out_date = ?, check_out_time = ?, check_out_operator = ?,"
        " remark = remark || ? WHERE member_id = ? AND waiting = 1 AND check_in_date < ?");
    close.bind(1, int64_t{at.date}).bind(2, int64_t{at.time}).bind(3, context.session.userName);
    close.bind(4, kClosedUnseenRemark).bind(5, memberId).bind(6, int64_t{oldestVisibleDate()});
    return close.run();
}

bool hasOpenVisit(Database& db, int64_t memberId) {
    // LIMIT 1 stops at the first open visit, since only whether one exists matters.
    Statement open = db.prepare("SELECT 1 FROM check_ins WHERE member_id = ? AND waiting = 1 LIMIT 1");
    bool found = open.bind(1, memberId).step();
    return found;
}

// The refusal of a check-in, or nullopt when the member may check in.
std::optional<CheckInResult> checkInRefusal(const std::optional<MemberRow>& member) {
    // A deleted member reads as an unknown card. State refusals come before the card type check,
    // so a frozen non-period card gets MemberFrozen.
    if (!member) return CheckInResult::NoSuchCard;
    switch (StateOf(*member, TodayNumber())) {
        case MemberState::Deleted:
            return CheckInResult::NoSuchCard;
        case MemberState::Frozen:
            return CheckInResult::MemberFrozen;
        case MemberState::Expired:
            return CheckInResult::MemberExpired;
        case MemberState::NotActivated:
            return CheckInResult::InformationError;
        case MemberState::Usable:
            break;
    }
    if (member->record.cardType != kPeriodCard) return CheckInResult::NotPeriodCard;
    return std::nullopt;
}

}  // namespace

// The steps go in order: refuse, close unseen visits, refuse if a visible visit is still open,
// then insert. Closing first keeps an unseen old visit from blocking every later check-in.
Protocol::CheckInReply HandleCheckIn(HandlerContext& context, const Protocol::CheckInRequest& request) {
    if (!IsSessionShop(context, request.merchantCode, request.shopCode))
        return Refusal<Protocol::CheckInReply>(CheckInResult::InformationError);
    std::optional<MemberRow> member =
        LoadMemberByCard(context.db, context.session.merchantCode, request.cardNumber);
    if (auto code = checkInRefusal(member)) return Refusal<Protocol::CheckInReply>(*code);
    Now at = now();
    if (!closeUnseenVisits(context, member->id, at))
        return Refusal<Protocol::CheckInReply>(Protocol::kStorageFailureResult);
    // One open visit at a time: a visit the cashier can see is closed with "签退" first.
    if (hasOpenVisit(context.db, member->id))
        return Refusal<Protocol::CheckInReply>(CheckInResult::InformationError);
    // The visit id comes from the K serial of check_ins for today's date and is returned as
    // checkInId for CHECK_OUT.
    std::string visitId = NextSerial(context.db, "check_ins", 'K', at.date);
    Statement insert = context.db.prepare(
        "INSERT INTO check_ins(check_in_id, merchant_code, shop_code, member_id, check_in_date,"
        " check_in_time, remark, operator) VALUES(?,?,?,?,?,?,?,?)");
    insert.bind(1, visitId).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    insert.bind(4, member->id).bind(5, int64_t{at.date}).bind(6, int64_t{at.time}).bind(7, request.remark);
    if (!insert.bind(8, context.session.userName).run())
        return Refusal<Protocol::CheckInReply>(Protocol::kStorageFailureResult);
    Protocol::CheckInReply reply;
    reply.checkInId = visitId;
    reply.memberName = member->record.memberName;
    reply.bookedAt = std::to_string(at.date) + " " + std::to_string(at.time);
    return reply;
}

Protocol::CheckOutReply HandleCheckOut(HandlerContext& context, const Protocol::CheckOutRequest& request) {
    // Only the merchant is checked, so a visit may be closed at any shop of the merchant.
    if (request.merchantCode != context.session.merchantCode)
        return Refusal<Protocol::CheckOutReply>(CheckOutResult::InformationError);
    Statement visit = context.db.prepare(
        "SELECT c.id, c.waiting, m.status, m.member_name FROM check_ins c JOIN members m ON m.id"
        " = c.member_id WHERE c.check_in_id = ? AND c.merchant_code = ?");
    visit.bind(1, request.checkInId).bind(2, context.session.merchantCode);
    // An unknown id, or one belonging to another merchant, gives NoSuchVisit.
    if (!visit.step()) {
        visit.reset();
        return Refusal<Protocol::CheckOutReply>(CheckOutResult::NoSuchVisit);
    }
    int64_t id = visit.columnInt(0);
    bool waiting = visit.columnInt(1) != 0;
    bool deleted = visit.columnInt(2) == kMemberDeleted;
    std::string memberName = visit.columnText(3);
    // A deleted member is refused before the visit's open flag is looked at, so a closed visit of
    // a deleted member reports MemberDeleted.
    if (deleted) return Refusal<Protocol::CheckOutReply>(CheckOutResult::MemberDeleted);
    if (!waiting) return Refusal<Protocol::CheckOutReply>(CheckOutResult::AlreadyCheckedOut);
    Now at = now();
    // Only when the presence bit is set does the CASE replace the remark, even with an empty one;
    // otherwise the stored remark is kept.
    bool remarkGiven = (request.presenceMap & Protocol::CheckOutRequest::kRemarkPresent) != 0;
    Statement close = context.db.prepare(
        "UPDATE check_ins SET waiting = 0, check_out_date = ?, check_out_time = ?, check_out_operator = ?,"
        " remark = CASE WHEN ? THEN ? ELSE remark END WHERE id = ? AND waiting = 1");
    close.bind(1, int64_t{at.date}).bind(2, int64_t{at.time}).bind(3, context.session.userName);
    close.bind(4, int64_t{remarkGiven}).bind(5, request.remark).bind(6, id);
    // The waiting = 1 condition plus the one-row check means a visit already closed between the
    // SELECT and the UPDATE is reported as a storage failure.
    if (!close.run() || context.db.changes() != 1)
        return Refusal<Protocol::CheckOutReply>(Protocol::kStorageFailureResult);
    Protocol::CheckOutReply reply;
    reply.checkInId = request.checkInId;
    reply.memberName = memberName;
    reply.bookedAt = std::to_string(at.date) + " " + std::to_string(at.time);
    return reply;
}

Protocol::GetCheckInDetailsReply HandleGetCheckInDetails(HandlerContext& context,
                                                         const Protocol::GetCheckInDetailsRequest& request) {
    Protocol::GetCheckInDetailsReply reply;
    // A foreign shop or an unknown card gives an empty list with header 0. Deleted members are
    // still listed, since LoadMemberByCard is used directly.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    std::optional<MemberRow> member =
        LoadMemberByCard(context.db, context.session.merchantCode, request.cardNumber);
    if (!member) return reply;
    // Both date bounds are inclusive, as BETWEEN includes its ends.
    const std::string where = " FROM check_ins WHERE member_id = ? AND check_in_date BETWEEN ? AND ?";
    Statement count = context.db.prepare("SELECT COUNT(*)" + where);
    count.bind(1, member->id).bind(2, int64_t{request.fromDate}).bind(3, int64_t{request.toDate});
    // The header counts every visit in the range, not just the returned page.
    reply.records.header = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;
    Statement rows = context.db.prepare(
        "SELECT check_in_id, shop_code, check_in_date, check_in_time, check_out_date,"
        " check_out_time, remark, operator, check_out_operator, waiting" +
        where + " ORDER BY check_in_date DESC, check_in_time DESC, id DESC LIMIT ? OFFSET ?");
    rows.bind(1, member->id).bind(2, int64_t{request.fromDate}).bind(3, int64_t{request.toDate});
    // At most 1000 rows per reply, starting at firstRow.
    rows.bind(4, int64_t{std::min<uint32_t>(request.rowCount, 1000)}).bind(5, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::CheckInRecord record;
        record.checkInId = rows.columnText(0);
        record.cardNumber = member->record.cardNumber;
        record.memberName = member->record.memberName;
        record.shopCode = rows.columnText(1);
        record.checkInDate = static_cast<uint32_t>(rows.columnInt(2));
        record.checkInTime = static_cast<uint32_t>(rows.columnInt(3));
        record.checkOutDate = static_cast<uint32_t>(rows.columnInt(4));
        record.checkOutTime = static_cast<uint32_t>(rows.columnInt(5));
        record.checkInRemark = rows.columnText(6);
        record.operatorName = rows.columnText(7);
        record.checkOutOperator = rows.columnText(8);
        record.waitingCheckOut = static_cast<uint8_t>(rows.columnInt(9));
        reply.records.items.push_back(record);
    }
    return reply;
}

}  // namespace Server
