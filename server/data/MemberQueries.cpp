/*
 * Serves the back office's member pages: the member list definition, a name search backed by a
 * per-character index table, reads of one member, per-member tables of prepaid goods, visits and
 * bookings, and freezing or unfreezing a card. Every query binds the merchant code next to the
 * member id, so another merchant's member reads as absent or as an empty table. SetCardFrozen
 * calls ReadMember inside its own transaction and then LogWebBooking, so the status check, the
 * update and the log row commit together or not at all.
 */
#include "server/data/MemberQueries.h"

#include "server/data/BookingLog.h"
#include "server/data/BookingQueries.h"

namespace Server::Corp {

namespace {

// Stored status values that SetCardFrozen moves between; they equal kMemberNormal and
// kMemberFrozen of Members.h.
constexpr int64_t kNormal = 0;
constexpr int64_t kFrozen = 1;

}  // namespace

// Codes 0 to 4 follow the MemberStatus values, and each text must stay the same as in the CASE
// expression of MemberList's status column; any other code falls to the default text.
const char* MemberStatusName(int64_t status) {
    switch (status) {
    case 0: return "正常";
    case 1: return "冻结";
    case 2: return "已删除";
    case 3: return "未激活";
    case 4: return "停用";
    default: return "未知";
    }
}

// Codes 1 to 4 follow the CardType enum; 0 or any other code gives the default text.
const char* CardTypeName(int64_t cardType) {
    switch (cardType) {
    case 1: return "储值卡";
    case 2: return "积分卡";
    case 3: return "次卡";
    case 4: return "期限卡";
    default: return "未知";
    }
}

// Built once on the first call as a function-local static and returned by reference, so every
// caller shares one definition. The column expressions rely on the alias m given in the table text
// below. The balance column shows balance_fen divided by 100 with two decimals (12345 shows as
// 123.45), while its third entry keeps the raw integer column.
const ListDefinition& MemberList() {
    static const ListDefinition list{
        {
            {"卡号", "m.card_number", "m.card_number"},
            {"姓名", "m.member_name", "m.member_name"},
            {"手机", "m.mobile", "m.mobile"},
            {"卡名", "m.card_name", "m.card_name"},
            {"余额", "printf('%.2f', m.balance_fen / 100.0)", "m.balance_fen", true},
            {"积分", "m.points", "m.points", true},
            {"状态",
             "CASE m.status WHEN 0 THEN '正常' WHEN 1 THEN '冻结' WHEN 2 THEN '已删除' WHEN 3 THEN '未激活'"
             " WHEN 4 THEN '停用' ELSE '未知' END",
             "m.status"},
            {"开卡日期", "m.opened_date", "m.opened_date"},
        },
        "m.id",
        "members m",
        "m.merchant_code",
        nullptr,
        0,
        false,
    };
    return list;
}

// The three parameters bind in order. The merchant goes to the index table, the first character of
// text is lowercased and matched against member_name_chars.ch, and ContainsPattern(text) is the
// LIKE pattern, with backslash as its escape. Only the search side is lowercased, so the index
// rows must hold lowercase characters. SQLite's lower() folds ASCII letters only.
Condition NameContains(const std::string& merchantCode, const std::string& text) {
    return {"m.id IN (SELECT c.member_id FROM member_name_chars c JOIN members n ON n.id = c.member_id"
            " WHERE c.merchant_code = ? AND c.ch = lower(substr(?, 1, 1)) AND n.member_name LIKE ? ESCAPE '\\')",
            {merchantCode, text, ContainsPattern(text)}, true};
}

// The column indices read below follow the order of this select list, so a column added to the
// SELECT must be read at its new index.
std::optional<MemberDetail> ReadMember(Database& db, const std::string& merchantCode, int64_t id) {
    Statement select = db.prepare(
        "SELECT id, shop_code, card_number, member_name, mobile, card_name, photo_name, card_type, balance_fen,"
        " points, status, valid_to, opened_date FROM members WHERE id = ? AND merchant_code = ?");
    if (!select.bind(1, id).bind(2, merchantCode).step()) return std::nullopt;
    MemberDetail m;
    m.id = select.columnInt(0);
    m.shopCode = select.columnText(1), m.cardNumber = select.columnText(2), m.name = select.columnText(3);
    m.mobile = select.columnText(4), m.cardName = select.columnText(5), m.photoName = select.columnText(6);
    m.cardType = select.columnInt(7), m.balanceFen = select.columnInt(8), m.points = select.columnInt(9);
    m.status = select.columnInt(10), m.validTo = select.columnInt(11), m.openedDate = select.columnInt(12);
    return m;
}

// remaining_centi is in hundredths, so 150 shows as 1.50. An expiry of 19990101 becomes the
// no-limit text, and other dates pass through as numbers. Only status 0 (in use) appears, which
// hides a package that a newer one replaced. Ordering by package id and then item id keeps each
// package's items together in stored order.
Table MemberPackages(Database& db, const std::string& merchantCode, int64_t memberId) {
    return ReadTable(db, {"套餐", "项目", "剩余数量", "有效期至"},
                     "SELECT mp.package_name, i.item_name, printf('%.2f', i.remaining_centi / 100.0),"
                     " CASE mp.expiry_date WHEN 19990101 THEN '无期限' ELSE mp.expiry_date END"
                     " FROM member_packages mp JOIN member_package_items i ON i.member_package_id = mp.id"
                     " WHERE mp.merchant_code = ? AND mp.member_id = ? AND mp.status = 0 ORDER BY mp.id, i.id",
                     {merchantCode, memberId});
}

// One row per member_times row, which is unique per member and card kind; rows are sorted by the
// card kind's name.
Table MemberTimesCards(Database& db, const std::string& merchantCode, int64_t memberId) {
    return ReadTable(db, {"次卡", "剩余次数"},
                     "SELECT t.name, mt.remaining FROM member_times mt JOIN times_cards t ON t.id = mt.times_card_id"
                     " WHERE mt.merchant_code = ? AND mt.member_id = ? ORDER BY t.name",
                     {merchantCode, memberId});
}

// Newest orders come first, and the id breaks ties between orders of the same date. An end_date of
// 19990101 shows as the no-limit text.
Table MemberCourses(Database& db, const std::string& merchantCode, int64_t memberId) {
    return ReadTable(db, {"课程", "老师", "购买", "剩余", "截止日期"},
                     "SELECT c.name, c.teacher_name, o.ordered_units, o.remaining_units,"
                     " CASE o.end_date WHEN 19990101 THEN '无期限' ELSE o.end_date END"
                     " FROM course_orders o JOIN courses c ON c.id = o.course_id"
                     " WHERE o.merchant_code = ? AND o.member_id = ? ORDER BY o.order_date DESC, o.id DESC",
                     {merchantCode, memberId});
}

// %06d pads the time, so 93005 prints as 093005 after the date number. A visit still waiting shows
// the not-signed-out text instead of its check-out columns. Only the 50 latest visits are
// returned.
Table MemberVisits(Database& db, const std::string& merchantCode, int64_t memberId) {
    return ReadTable(db, {"签到", "签退", "门店", "备注"},
                     "SELECT printf('%d %06d', check_in_date, check_in_time),"
                     " CASE waiting WHEN 1 THEN '未签退' ELSE printf('%d %06d', check_out_date, check_out_time) END,"
                     " shop_code, remark FROM check_ins WHERE merchant_code = ? AND member_id = ?"
                     " ORDER BY check_in_date DESC, check_in_time DESC LIMIT 50",
                     {merchantCode, memberId});
}

// KindNameSql() supplies the SQL text of the type column and is spliced into the query. Amounts
// are shown as yuan with two decimals, and only the newest 50 bookings by id are returned.
Table MemberBookings(Database& db, const std::string& merchantCode, int64_t memberId) {
    return ReadTable(db, {"时间", "流水号", "类型", "金额", "积分变动", "说明", "收银员"},
                     "SELECT b.booked_at, b.serial_number, " + KindNameSql() +
                         ", printf('%.2f', b.amount_fen / 100.0), b.points_change, b.detail, b.cashier"
                         " FROM booking_log b WHERE b.merchant_code = ? AND b.member_id = ? ORDER BY b.id DESC LIMIT 50",
                     {merchantCode, memberId});
}

CardChange SetCardFrozen(Database& db, const std::string& merchantCode, int64_t memberId, bool frozen) {
    // The transaction opens before ReadMember, so the status that is checked is the one the update
    // replaces. Every early return leaves without calling commit().
    Transaction transaction(db);
    if (!transaction.active()) return CardChange::StorageFailure;
    std::optional<MemberDetail> member = ReadMember(db, merchantCode, memberId);
    if (!member) return CardChange::NoSuchMember;
    // Freezing needs status 0 and unfreezing needs status 1. Freezing a status-4 card, or
    // unfreezing a status-0 one, gives NotAllowed, so a repeated request logs no second booking.
    if (member->status != (frozen ? kNormal : kFrozen)) return CardChange::NotAllowed;
    // This filters by id only; the merchant was already checked by ReadMember in the same
    // transaction.
    Statement update = db.prepare("UPDATE members SET status = ? WHERE id = ?");
    if (!update.bind(1, frozen ? kFrozen : kNormal).bind(2, memberId).run()) return CardChange::StorageFailure;
    // An empty serial counts as a storage failure, as does a failed commit, so Done means both the
    // status change and the log row were committed.
    std::string serial = LogWebBooking(db, merchantCode, member->shopCode, frozen ? "freeze" : "unfreeze",
                                       member->cardNumber, memberId, frozen ? "后台冻结" : "后台解冻");
    if (serial.empty() || !transaction.commit()) return CardChange::StorageFailure;
    return CardChange::Done;
}

}  // namespace Server::Corp
