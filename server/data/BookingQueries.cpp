/*
 * Defines what the web back office lists from the booking log: the kinds and their display names,
 * list definitions over booking_log, booking_takings and the commission rows, the conditions that
 * narrow them, and direct reads for a day's totals, a card's booking count and a merchant's shops.
 * Money is stored in fen and shown as yuan with two decimals through YUAN; the kind names come
 * from one table, so every list built on KindNameSql shows the same words.
 */
#include "server/data/BookingQueries.h"

namespace Server::Corp {

const std::vector<BookingKind>& BookingKinds() {
    // Order here is the WHEN order of KindNameSql; a kind missing from the list is shown by its
    // raw code.
    static const std::vector<BookingKind> kinds = {
        {"consume", "消费"},           {"redeem_points", "积分兑换"},  {"recharge", "充值"},
        {"give_points", "赠送积分"},   {"stock_out", "商品出库"},      {"item_stock_out", "项目出库"},
        {"stock_in", "入库"},          {"stock_in_cancel", "取消入库"}, {"order_package", "购买套餐"},
        {"package_consume", "套餐消费"}, {"buy_times", "购买次卡"},     {"times_consume", "次卡消费"},
        {"times_commission", "次卡提成"}, {"course_consume", "课程消费"}, {"check_in", "签到"},
        {"check_out", "签退"},         {"open_card", "开卡"},          {"freeze", "冻结"},
        {"unfreeze", "解冻"},
    };
    return kinds;
}

// A CASE over the kinds, so lists, pages and exports show the same words.
const std::string& KindNameSql() {
    // Built once on first use and kept for the program's life, so BookingList can keep a pointer
    // into its text.
    static const std::string sql = [] {
        std::string text = "CASE b.kind";
        for (const BookingKind& kind : BookingKinds())
            text += std::string(" WHEN '") + kind.code + "' THEN '" + kind.name + "'";
        return text + " ELSE b.kind END";
    }();
    return sql;
}

namespace {

// Divides by 100.0, so 1234 fen prints as '12.34' and -50 as '-0.50'.
#define YUAN(x) "printf('%.2f', (" x ") / 100.0)"

}  // namespace

const ListDefinition& BookingList() {
    static const ListDefinition list{
        {
            {"时间", "b.booked_at", "b.booked_at"},
            {"流水号", "b.serial_number", "b.serial_number"},
            {"类型", KindNameSql().c_str(), "b.kind"},
            {"门店", "b.shop_code", "b.shop_code"},
            {"卡号", "b.card_number", "b.card_number"},
            {"金额", YUAN("b.amount_fen"), "b.amount_fen", true},
            {"现金", YUAN("b.cash_fen"), "b.cash_fen", true},
            {"银行卡", YUAN("b.bank_fen"), "b.bank_fen", true},
            {"卡余额", YUAN("b.balance_fen"), "b.balance_fen", true},
            {"积分变动", "b.points_change", "b.points_change", true},
            {"说明", "b.detail", "b.detail"},
            {"收银台地址", "b.counter_address", "b.counter_address"},
            {"收银员", "b.cashier", "b.cashier"},
        },
        "b.id",
        "booking_log b",
        "b.merchant_code",
    };
    return list;
}

const ListDefinition& TakingsList() {
    // Reads booking_takings rather than the log, so a day costs one row per hour, shop, counter
    // and cashier; the LEFT JOIN keeps shops with no shops row and shows their code instead.
    static const ListDefinition list{
        {
            {"门店", "COALESCE(s.name, t.shop_code)", "t.shop_code"},
            {"收银台地址", "t.counter_address", "t.counter_address"},
            {"收银员", "t.cashier", "t.cashier"},
            {"现金", YUAN("SUM(t.cash_fen)"), "SUM(t.cash_fen)", true},
            {"银行卡", YUAN("SUM(t.bank_fen)"), "SUM(t.bank_fen)", true},
            {"卡余额", YUAN("SUM(t.balance_fen)"), "SUM(t.balance_fen)", true},
            {"积分", "SUM(t.points_used)", "SUM(t.points_used)", true},
            {"营业额", YUAN("SUM(t.cash_fen + t.bank_fen + t.balance_fen)"),
             "SUM(t.cash_fen + t.bank_fen + t.balance_fen)", true},
            {"会员充值", YUAN("SUM(t.recharge_fen)"), "SUM(t.recharge_fen)", true},
            {"笔数", "SUM(t.bookings)", "SUM(t.bookings)", true},
        },
        "MIN(t.hour)",
        "booking_takings t LEFT JOIN shops s ON s.merchant_code = t.merchant_code AND s.code = t.shop_code",
        "t.merchant_code",
        "t.shop_code, t.counter_address, t.cashier",
        7,
    };
    return list;
}

const ListDefinition& CommissionList() {
    static const ListDefinition list{
        {
            {"日期", "c.day", "c.day"},
            {"员工", "COALESCE(st.name, c.staff_key)", "COALESCE(st.name, c.staff_key)"},
            {"提成笔数", "COUNT(*)", "COUNT(*)", true},
            {"提成金额", YUAN("SUM(c.amount_fen)"), "SUM(c.amount_fen)", true},
        },
        "MIN(c.id)",
        "(SELECT tc.id * 2 AS id, tc.merchant_code, substr(pb.booked_at, 1, 10) AS day, tc.staff_key,"
        " tc.amount_fen FROM times_commissions tc JOIN prepaid_bookings pb ON pb.id = tc.booking_id"
        " UNION ALL SELECT s.rowid * 2 + 1, o.merchant_code, substr(o.booked_at, 1, 10), s.staff_key,"
        " s.commission_fen FROM item_stock_out_staff s JOIN item_stock_outs o ON o.serial_number = s.serial_number)"
        " c LEFT JOIN staff st ON st.staff_key = c.staff_key",
        "c.merchant_code",
        "c.day, c.staff_key",
        0,
    };
    return list;
}

Condition TakingsOf(const std::string& day) { return {"t.day = ?", {day}}; }

Condition BookedBetween(const std::string& from, const std::string& to) {
    return {"b.booked_at >= ? AND b.booked_at < ?", {from, to}};
}

Condition BookedOn(const std::string& day, const std::string& nextDay, bool byAmount) {
    // By amount, the day is matched with the substr expression booking_log_by_day_amount indexes;
    // otherwise a range from the day's midnight up to, but not including, the next day's uses the
    // time index.
    if (byAmount) return {"substr(b.booked_at, 1, 10) = ?", {day}};
    return BookedBetween(day + " 00:00:00", nextDay + " 00:00:00");
}

int BookingAmountColumn() {
    const std::vector<Column>& columns = BookingList().columns;
    for (size_t i = 0; i < columns.size(); ++i)
        if (std::string(columns[i].sortBy) == "b.amount_fen") return static_cast<int>(i);
    return -1;
}

bool ReadDayTotals(Database& db, const std::string& merchantCode, const std::string& day, DayTotals& totals) {
    Statement hours = db.prepare(
        "SELECT hour, SUM(cash_fen + bank_fen + balance_fen), SUM(recharge_fen), SUM(points_used), SUM(bookings)"
        " FROM booking_takings WHERE merchant_code = ? AND day = ? GROUP BY hour");
    hours.bind(1, merchantCode).bind(2, day);
    // Reset first, so a failed or empty read leaves zeros, never a previous day's numbers.
    totals = {};
    while (hours.step()) {
        int64_t hour = hours.columnInt(0);
        // An hour outside 0..23 stays out of the hourly array but still counts in the day's
        // totals.
        if (hour >= 0 && hour < 24) totals.takingsByHourFen[static_cast<size_t>(hour)] = hours.columnInt(1);
        totals.takingsFen += hours.columnInt(1);
        totals.rechargeFen += hours.columnInt(2);
        totals.pointsUsed += hours.columnInt(3);
        totals.bookings += hours.columnInt(4);
    }
    return !hours.failed();
}

int64_t CountCardBookings(Database& db, const std::string& merchantCode, const std::string& card,
                          const std::string& from, const std::string& to, int64_t amountFen) {
    Statement count = db.prepare(
        "SELECT COUNT(*) FROM booking_log WHERE merchant_code = ? AND card_number = ? AND booked_at >= ?"
        " AND booked_at < ? AND (? < 0 OR amount_fen = ?)");
    // amountFen is bound twice: a negative value makes the first test true and counts every
    // amount, otherwise only bookings of exactly that amount count; -1 comes back when the count
    // cannot be read.
    count.bind(1, merchantCode).bind(2, card).bind(3, from).bind(4, to).bind(5, amountFen).bind(6, amountFen);
    return count.step() ? count.columnInt(0) : -1;
}

std::vector<std::pair<std::string, std::string>> ShopsOf(Database& db, const std::string& merchantCode) {
    std::vector<std::pair<std::string, std::string>> shops;
    Statement select = db.prepare("SELECT code, name FROM shops WHERE merchant_code = ? ORDER BY code");
    select.bind(1, merchantCode);
    while (select.step()) shops.emplace_back(select.columnText(0), select.columnText(1));
    return shops;
}

}  // namespace Server::Corp
