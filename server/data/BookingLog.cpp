/*
 * Builds the booking log: its permanent schema, temporary triggers that turn each insert or state
 * change in the booking tables into one booking_log row, and direct rows for bookings the web back
 * office makes. Every log insert, from a trigger or from LogWebBooking, fires booking_log_takings,
 * which adds the row's payment columns to its hour's booking_takings row. The triggers call two
 * SQL functions registered on the same connection, and these report whatever db.actor() holds at
 * the moment of each booking.
 */
#include "server/data/BookingLog.h"

#include <cstdio>
#include <ctime>

#include "common/Clock.h"

namespace Server {

// The takings trigger upserts on the primary key, so the first booking of a shop, counter and
// cashier in an hour inserts a row with bookings 1 and each later one adds to it. The hour is read
// from characters 12-13 of booked_at, so booked_at must keep the 'YYYY-MM-DD HH:MM:SS' layout.
const char* BookingLogSchema() {
    return R"sql(
CREATE TABLE IF NOT EXISTS booking_log(
    id INTEGER PRIMARY KEY,
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL,
    booked_at TEXT NOT NULL,                      -- 'YYYY-MM-DD HH:MM:SS' at UTC+8
    kind TEXT NOT NULL,                           -- consume, redeem_points, recharge, stock_out, ... freeze
    serial_number TEXT NOT NULL DEFAULT '', card_number TEXT NOT NULL DEFAULT '', member_id INTEGER,
    cash_fen INTEGER NOT NULL DEFAULT 0,          -- takings by how they were paid
    bank_fen INTEGER NOT NULL DEFAULT 0,
    balance_fen INTEGER NOT NULL DEFAULT 0,       -- paid from the card's balance
    points_used INTEGER NOT NULL DEFAULT 0,       -- points redeemed as payment
    recharge_fen INTEGER NOT NULL DEFAULT 0,      -- paid into the card (bonus not included)
    amount_fen INTEGER NOT NULL DEFAULT 0,        -- the booking's own amount, whatever it is
    points_change INTEGER NOT NULL DEFAULT 0,
    detail TEXT NOT NULL DEFAULT '',
    counter_address TEXT NOT NULL DEFAULT '', cashier TEXT NOT NULL DEFAULT '');
-- Each search index ends with booked_at (and the rowid), so a search reads its rows in the lists' order.
CREATE INDEX IF NOT EXISTS booking_log_by_time ON booking_log(merchant_code, booked_at);
CREATE INDEX IF NOT EXISTS booking_log_by_card ON booking_log(merchant_code, card_number, booked_at);
CREATE INDEX IF NOT EXISTS booking_log_by_serial ON booking_log(merchant_code, serial_number, booked_at);
CREATE INDEX IF NOT EXISTS booking_log_by_kind ON booking_log(merchant_code, kind, booked_at);
CREATE INDEX IF NOT EXISTS booking_log_by_member ON booking_log(member_id);
-- A day's bookings in the order of their amounts, so that list pages without sorting the whole day.
CREATE INDEX IF NOT EXISTS booking_log_by_day_amount
    ON booking_log(merchant_code, substr(booked_at, 1, 10), amount_fen);
-- The takings of each hour by shop, counter address and cashier, kept with every log row, so the day's page
-- reads a few hundred rows however many bookings the day had.
CREATE TABLE IF NOT EXISTS booking_takings(
    merchant_code TEXT NOT NULL, day TEXT NOT NULL, hour INTEGER NOT NULL, shop_code TEXT NOT NULL,
    counter_address TEXT NOT NULL, cashier TEXT NOT NULL,
    cash_fen INTEGER NOT NULL, bank_fen INTEGER NOT NULL, balance_fen INTEGER NOT NULL,
    points_used INTEGER NOT NULL, recharge_fen INTEGER NOT NULL, bookings INTEGER NOT NULL,
    PRIMARY KEY(merchant_code, day, hour, shop_code, counter_address, cashier)) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS booking_log_takings AFTER INSERT ON booking_log BEGIN
    INSERT INTO booking_takings VALUES(NEW.merchant_code, substr(NEW.booked_at, 1, 10),
        CAST(substr(NEW.booked_at, 12, 2) AS INTEGER), NEW.shop_code, NEW.counter_address, NEW.cashier,
        NEW.cash_fen, NEW.bank_fen, NEW.balance_fen, NEW.points_used, NEW.recharge_fen, 1)
    ON CONFLICT DO UPDATE SET cash_fen = cash_fen + excluded.cash_fen, bank_fen = bank_fen + excluded.bank_fen,
        balance_fen = balance_fen + excluded.balance_fen, points_used = points_used + excluded.points_used,
        recharge_fen = recharge_fen + excluded.recharge_fen, bookings = bookings + 1;
END;
)sql";
}

namespace {

// Each trigger inserts one log row; the columns it does not name keep their defaults.
constexpr const char* kInsert = "INSERT INTO booking_log(merchant_code, shop_code, booked_at, kind, "
                                "serial_number, card_number, member_id, ";
// Always the last two values of a trigger, matching the counter_address and cashier columns that
// trigger() appends.
constexpr const char* kWho = "booking_address(), booking_cashier()";

// `source`: a FROM clause the values may read from.
std::string trigger(const std::string& name, const std::string& event, const std::string& columns,
                    const std::string& values, const std::string& source = {}) {
    // The columns are kInsert's seven fixed ones, then `columns`, then counter_address and
    // cashier, so `values` must give seven expressions for the fixed ones followed by one per name
    // in `columns`; log_stock_out names only amount_fen and gives eight. Because the body is
    // INSERT ... SELECT, a `source` that matches no row writes no log row.
    return "CREATE TEMP TRIGGER IF NOT EXISTS " + name + " " + event + " BEGIN " + kInsert + columns +
           ", counter_address, cashier) SELECT " + values + ", " + kWho + source + "; END;\n";
}

std::string cardOf(const std::string& memberId) {
    // A member id with no members row logs an empty card number rather than NULL, which the NOT
    // NULL column would refuse.
    return "COALESCE((SELECT card_number FROM main.members WHERE id = " + memberId + "), '')";
}

std::string triggers() {
    // The payment columns of a prepaid booking: consume_kind 5 puts the amount in cash_fen, 6 in
    // bank_fen and 1 in balance_fen; any other value leaves all three 0, whatever the booking's
    // kind.
    const std::string payment = "CASE NEW.consume_kind WHEN 5 THEN NEW.amount_fen ELSE 0 END, "
                                "CASE NEW.consume_kind WHEN 6 THEN NEW.amount_fen ELSE 0 END, "
                                "CASE NEW.consume_kind WHEN 1 THEN NEW.amount_fen ELSE 0 END";
    std::string sql;
    // Date and time are stored as numbers and split by division, so a booked_time of 93005 becomes
    // 09:30:05. A consume with consume_kind 2 is logged as redeem_points and puts the negated
    // points change into points_used, so points_change -100 records 100. Consumes pay into
    // cash_fen for consume_kind 3 or 5, bank_fen for 4 or 6, balance_fen for 1; a recharge fills
    // recharge_fen.
    sql += trigger(
        "log_member_booking", "AFTER INSERT ON main.member_bookings",
        "cash_fen, bank_fen, balance_fen, points_used, recharge_fen, amount_fen, points_change, detail",
        "NEW.merchant_code, NEW.shop_code, printf('%04d-%02d-%02d %02d:%02d:%02d', NEW.booked_date / 10000, "
        "NEW.booked_date / 100 % 100, NEW.booked_date % 100, NEW.booked_time / 10000, NEW.booked_time / 100 % "
        "100, NEW.booked_time % 100), CASE WHEN NEW.kind = 'consume' AND NEW.consume_kind = 2 THEN "
        "'redeem_points' ELSE NEW.kind END, NEW.serial_number, NEW.card_number, NEW.member_id, "
        "CASE WHEN NEW.kind = 'consume' AND NEW.consume_kind IN (3, 5) THEN NEW.amount_fen ELSE 0 END, "
        "CASE WHEN NEW.kind = 'consume' AND NEW.consume_kind IN (4, 6) THEN NEW.amount_fen ELSE 0 END, "
        "CASE WHEN NEW.kind = 'consume' AND NEW.consume_kind = 1 THEN NEW.amount_fen ELSE 0 END, "
        "CASE WHEN NEW.kind = 'consume' AND NEW.consume_kind = 2 THEN -NEW.points_change ELSE 0 END, "
        "CASE WHEN NEW.kind = 'recharge' THEN NEW.amount_fen ELSE 0 END, NEW.amount_fen, NEW.points_change, "
        "NEW.note");
    sql += trigger("log_prepaid_booking", "AFTER INSERT ON main.prepaid_bookings",
                   "cash_fen, bank_fen, balance_fen, amount_fen, detail",
                   "NEW.merchant_code, NEW.shop_code, NEW.booked_at, NEW.kind, NEW.serial_number, " +
                       cardOf("NEW.member_id") + ", NEW.member_id, " + payment +
                       ", NEW.amount_fen, NEW.subject_name");
    // member_id is text here: NULLIF turns an empty one into NULL rather than 0, and the card
    // lookup casts it to match members.id.
    sql += trigger("log_stock_out", "AFTER INSERT ON main.stock_outs", "amount_fen",
                   "NEW.merchant_code, NEW.shop_code, NEW.booked_at, 'stock_out', NEW.serial_number, " +
                       cardOf("CAST(NEW.member_id AS INTEGER)") +
                       ", CAST(NULLIF(NEW.member_id, '') AS INTEGER), NEW.amount_fen");
    sql += trigger("log_item_stock_out", "AFTER INSERT ON main.item_stock_outs", "amount_fen, detail",
                   "NEW.merchant_code, NEW.shop_code, NEW.booked_at, 'item_stock_out', NEW.serial_number, " +
                       cardOf("CAST(NEW.member_id AS INTEGER)") +
                       ", CAST(NULLIF(NEW.member_id, '') AS INTEGER), NEW.amount_fen, NEW.extra_text");
    const std::string product = "COALESCE((SELECT name FROM main.products WHERE id = NEW.product), '')";
    sql += trigger("log_stock_in", "AFTER INSERT ON main.stock_ins", "amount_fen, detail",
                   "NEW.merchant_code, NEW.shop_code, NEW.booked_at, 'stock_in', NEW.stock_in_number, '', "
                   "NULL, NEW.amount_fen, " + product);
    // Fires only when cancelled_at first becomes set, so a later update of a cancelled stock-in
    // logs nothing; the row is dated at the cancellation and carries the negated amount.
    sql += trigger("log_stock_in_cancel",
                   "AFTER UPDATE OF cancelled_at ON main.stock_ins WHEN OLD.cancelled_at IS NULL AND "
                   "NEW.cancelled_at IS NOT NULL",
                   "amount_fen, detail",
                   "NEW.merchant_code, NEW.shop_code, NEW.cancelled_at, 'stock_in_cancel', "
                   "NEW.stock_in_number, '', NULL, -NEW.amount_fen, " + product);
    const std::string visitTime = "printf('%04d-%02d-%02d %02d:%02d:%02d', {d} / 10000, {d} / 100 % 100, "
                                  "{d} % 100, {t} / 10000, {t} / 100 % 100, {t} % 100)";
    // Fills every {d} and {t} in visitTime with the given column expressions; these contain no
    // placeholder, so both loops end.
    auto at = [&](const std::string& date, const std::string& time) {
        std::string text = visitTime;
        for (size_t p; (p = text.find("{d}")) != std::string::npos;) text.replace(p, 3, date);
        for (size_t p; (p = text.find("{t}")) != std::string::npos;) text.replace(p, 3, time);
        return text;
    };
    sql += trigger("log_check_in", "AFTER INSERT ON main.check_ins", "detail",
                   "NEW.merchant_code, NEW.shop_code, " + at("NEW.check_in_date", "NEW.check_in_time") +
                       ", 'check_in', NEW.check_in_id, " + cardOf("NEW.member_id") + ", NEW.member_id, NEW.remark");
    // Only waiting going from 1 to 0 logs a check-out, dated by the check-out columns of the same
    // row.
    sql += trigger("log_check_out",
                   "AFTER UPDATE OF waiting ON main.check_ins WHEN OLD.waiting = 1 AND NEW.waiting = 0", "detail",
                   "NEW.merchant_code, NEW.shop_code, " + at("NEW.check_out_date", "NEW.check_out_time") +
                       ", 'check_out', NEW.check_in_id, " + cardOf("NEW.member_id") + ", NEW.member_id, NEW.remark");
    // Dated by SQLite's current UTC time plus eight hours, in the same layout and zone as
    // BookingTimeText.
    sql += trigger("log_open_card", "AFTER INSERT ON main.members", "detail",
                   "NEW.merchant_code, NEW.shop_code, strftime('%Y-%m-%d %H:%M:%S', 'now', '+8 hours'), "
                   "'open_card', '', NEW.card_number, NEW.id, NEW.card_name");
    // Shop, time, serial and member come from the prepaid booking the commission belongs to, read
    // through `source`; without that booking the SELECT is empty and nothing is logged. The detail
    // is the staff name, or the staff key when no staff row has it.
    sql += trigger("log_times_commission", "AFTER INSERT ON main.times_commissions", "amount_fen, detail",
                   "NEW.merchant_code, b.shop_code, b.booked_at, 'times_commission', b.serial_number, " +
                       cardOf("b.member_id") + ", b.member_id, NEW.amount_fen, COALESCE((SELECT name FROM "
                       "main.staff WHERE staff_key = NEW.staff_key), NEW.staff_key)",
                   " FROM main.prepaid_bookings b WHERE b.id = NEW.booking_id");
    return sql;
}

// The Database pointer given at registration is read on every call, so each row gets the actor
// current at that booking; SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
void actorText(sqlite3_context* context, bool address) {
    auto* db = static_cast<Database*>(sqlite3_user_data(context));
    const std::string& text = address ? db->actor().address : db->actor().name;
    sqlite3_result_text(context, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool InstallBookingLog(Database& db) {
    auto address = [](sqlite3_context* c, int, sqlite3_value**) { actorText(c, true); };
    auto cashier = [](sqlite3_context* c, int, sqlite3_value**) { actorText(c, false); };
    // Registered before the triggers are made, since every trigger body calls these functions.
    if (sqlite3_create_function(db.handle(), "booking_address", 0, SQLITE_UTF8, &db, address, nullptr,
                                nullptr) != SQLITE_OK ||
        sqlite3_create_function(db.handle(), "booking_cashier", 0, SQLITE_UTF8, &db, cashier, nullptr,
                                nullptr) != SQLITE_OK)
        return false;
    return db.exec(triggers());
}

std::string LogWebBooking(Database& db, const std::string& merchantCode, const std::string& shopCode,
                          const std::string& kind, const std::string& cardNumber, int64_t memberId,
                          const std::string& detail) {
    // The serial ends with one more than the highest log id: with next id 42, 'W', the date part
    // of `at` as YYYYMMDD, then 42. A failed read returns an empty serial and writes nothing.
    Statement next = db.prepare("SELECT COALESCE(MAX(id), 0) + 1 FROM booking_log");
    if (!next.step()) return {};
    const std::string at = BookingTimeText(std::time(nullptr));
    std::string serial = "W" + at.substr(0, 4) + at.substr(5, 2) + at.substr(8, 2) + std::to_string(next.columnInt(0));
    Statement insert = db.prepare(
        "INSERT INTO booking_log(merchant_code, shop_code, booked_at, kind, serial_number, card_number, member_id,"
        " detail, counter_address, cashier) VALUES(?,?,?,?,?,?,?,?,?,?)");
    // The money columns keep their zero defaults, yet the takings trigger still counts the row as
    // one booking of its hour.
    insert.bind(1, merchantCode).bind(2, shopCode).bind(3, at).bind(4, kind).bind(5, serial);
    insert.bind(6, cardNumber).bind(7, memberId).bind(8, detail).bind(9, db.actor().address);
    insert.bind(10, db.actor().name);
    return insert.run() ? serial : std::string();
}

std::string BookingTimeText(int64_t secondsSinceEpoch) {
    // ChinaTime gives the fields at UTC+8, the zone the schema gives booked_at.
    WexoCommon::CalendarTime t = WexoCommon::ChinaTime(static_cast<std::time_t>(secondsSinceEpoch));
    // Nineteen characters plus the terminator fit; snprintf truncates rather than overflows if a
    // field were wider.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace Server
