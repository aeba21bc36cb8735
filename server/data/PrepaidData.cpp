// The back office's packages, punch cards and courses: tables and demo data.
//
// Demo cards holding prepaid goods (merchant M0001, shop S01; dates relative to the day of seeding):
//   100001 张伟: package 美发护理套餐 (partly used); punch cards 洗车 8, 足疗 3;
//                course 少儿钢琴 15 of 20 课时
//   100002 王芳: packages 美发护理套餐 and 儿童理发套餐 (no limit);
//                courses 瑜伽入门 7 of 10 次, 游泳集训 10 of 10 天
//   100004 刘洋: punch cards 推拿 5 (no commission rule), 游泳 12
//   100006 杨磊 (frozen): package 美容焕肤套餐
//   100007 赵敏 (card expired): punch card 洗车 2
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "server/data/DataAreas.h"
#include "server/data/DemoMerchant.h"
#include "server/data/Members.h"

namespace Server {

// Returns one script made only of CREATE ... IF NOT EXISTS statements, so running it on an
// existing database leaves present tables and indexes as they are. Money is INTEGER fen and
// package quantities are INTEGER hundredths. The CHECK constraints make any write that would push
// a remaining count below zero fail. member_times allows one row per member and card kind, and
// prepaid_bookings.subject_id refers to a different table depending on kind.
const char* PrepaidSchema() {
    return R"sql(
CREATE TABLE IF NOT EXISTS packages(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL,
    package_key TEXT NOT NULL,                    -- packageKey on the wire
    name TEXT NOT NULL, price_fen INTEGER NOT NULL,
    period_months INTEGER NOT NULL DEFAULT 0,     -- 0: the package never expires
    status INTEGER NOT NULL DEFAULT 0,            -- 0 on sale, 1 withdrawn
    UNIQUE(merchant_code, package_key));
CREATE TABLE IF NOT EXISTS package_items(
    id INTEGER PRIMARY KEY, package_id INTEGER NOT NULL REFERENCES packages(id), item_name TEXT NOT NULL,
    quantity_centi INTEGER NOT NULL);             -- quantities in hundredths (1.5 is 150)
CREATE INDEX IF NOT EXISTS package_items_by_package ON package_items(package_id);
CREATE TABLE IF NOT EXISTS member_packages(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL, member_id INTEGER NOT NULL,
    package_id INTEGER NOT NULL REFERENCES packages(id), package_name TEXT NOT NULL,
    ordered_date INTEGER NOT NULL,
    expiry_date INTEGER NOT NULL,                 -- last day of use; 19990101: no limit
    status INTEGER NOT NULL DEFAULT 0,            -- 0 in use, 1 deleted when a new package replaced it
    serial_number TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS member_packages_by_member ON member_packages(merchant_code, member_id);
CREATE TABLE IF NOT EXISTS member_package_items(
    id INTEGER PRIMARY KEY,                       -- itemKey on the wire is its decimal text
    member_package_id INTEGER NOT NULL REFERENCES member_packages(id), item_name TEXT NOT NULL,
    remaining_centi INTEGER NOT NULL CHECK(remaining_centi >= 0));
CREATE INDEX IF NOT EXISTS member_package_items_by_package ON member_package_items(member_package_id);

CREATE TABLE IF NOT EXISTS times_cards(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL,
    name TEXT NOT NULL,                           -- timesName: the kind's identifier on the wire
    unit_price_fen INTEGER NOT NULL, status INTEGER NOT NULL DEFAULT 0,  -- 0 on sale, 1 withdrawn
    UNIQUE(merchant_code, name));
CREATE TABLE IF NOT EXISTS times_commission_rules(
    times_card_id INTEGER NOT NULL REFERENCES times_cards(id),
    staff_level INTEGER NOT NULL,                 -- 1 大工, 2 中工, 3 小工
    assign_kind INTEGER NOT NULL,                 -- 1 asked for by the customer, 2 in turn
    percent REAL NOT NULL,                        -- of the unit price, per use
    PRIMARY KEY(times_card_id, staff_level, assign_kind));
CREATE TABLE IF NOT EXISTS member_times(
    id INTEGER PRIMARY KEY,                       -- timesKey on the wire is its decimal text
    merchant_code TEXT NOT NULL, member_id INTEGER NOT NULL,
    times_card_id INTEGER NOT NULL REFERENCES times_cards(id),
    remaining INTEGER NOT NULL CHECK(remaining >= 0),
    UNIQUE(member_id, times_card_id));
CREATE TABLE IF NOT EXISTS times_commissions(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL,
    booking_id INTEGER NOT NULL REFERENCES prepaid_bookings(id),  -- the punch-card consumption
    staff_key TEXT NOT NULL REFERENCES staff(staff_key), staff_level INTEGER NOT NULL, assign_kind INTEGER NOT NULL,
    percent REAL NOT NULL, amount_fen INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS times_commissions_by_booking ON times_commissions(booking_id);

CREATE TABLE IF NOT EXISTS courses(
    id INTEGER PRIMARY KEY,                       -- courseScheduleKey on the wire is its decimal text
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, name TEXT NOT NULL,
    teacher_name TEXT NOT NULL, unit_kind INTEGER NOT NULL,  -- 1 课时, 2 次, 3 天
    price_fen INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS course_times(
    id INTEGER PRIMARY KEY,                       -- timeKey on the wire is its decimal text
    course_id INTEGER NOT NULL REFERENCES courses(id),
    day_text TEXT NOT NULL, place_text TEXT NOT NULL,
    start_time INTEGER NOT NULL, end_time INTEGER NOT NULL);  -- hour*10000+minute*100+second
CREATE INDEX IF NOT EXISTS course_times_by_course ON course_times(course_id);
CREATE TABLE IF NOT EXISTS course_orders(
    id INTEGER PRIMARY KEY,                       -- courseOrderKey on the wire is its decimal text
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, member_id INTEGER NOT NULL,
    course_id INTEGER NOT NULL REFERENCES courses(id),
    ordered_units INTEGER NOT NULL, remaining_units INTEGER NOT NULL CHECK(remaining_units >= 0),
    price_fen INTEGER NOT NULL, order_date INTEGER NOT NULL,
    end_date INTEGER NOT NULL);                   -- last day of the course; 19990101: no limit
CREATE INDEX IF NOT EXISTS course_orders_by_member ON course_orders(merchant_code, member_id, order_date);

CREATE TABLE IF NOT EXISTS prepaid_bookings(
    id INTEGER PRIMARY KEY, serial_number TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL,            -- order_package, package_consume, buy_times, times_consume, course_consume
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, member_id INTEGER NOT NULL,
    subject_id INTEGER NOT NULL,   -- member_packages, member_package_items, member_times or course_orders id
    subject_name TEXT NOT NULL,
    consume_kind INTEGER NOT NULL DEFAULT 0,      -- payments: 5 cash, 6 bank card, 1 card balance
    amount_fen INTEGER NOT NULL DEFAULT 0,        -- money paid
    quantity INTEGER NOT NULL DEFAULT 0,          -- package items: hundredths; punch cards: uses; courses: units
    bonus INTEGER NOT NULL DEFAULT 0,             -- uses given free with a punch-card purchase
    remaining_after INTEGER NOT NULL DEFAULT 0,   -- in the unit of quantity
    course_time_id INTEGER NOT NULL DEFAULT 0, operator TEXT NOT NULL, booked_at TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS prepaid_bookings_by_member ON prepaid_bookings(merchant_code, member_id);
)sql";
}

namespace {

// A demo package item; quantityCenti is in hundredths, as package_items stores it, so 500 means 5.
struct DemoItem {
    const char* name;
    int64_t quantityCenti;
};

// A catalogue package: key becomes package_key, priceFen is in fen, periodMonths 0 means it never
// expires, and items go to package_items in list order.
struct DemoPackage {
    const char* key;
    const char* name;
    int64_t priceFen;
    int64_t periodMonths;
    std::vector<DemoItem> items;
};

// A function-local static built on first use. Prices are in fen, so 29800 is 298.00 yuan. TC004
// has period 0 and so never expires.
const std::vector<DemoPackage>& demoPackages() {
    static const std::vector<DemoPackage> packages{
        {"TC001", "美发护理套餐", 29800, 3, {{"洗剪吹", 500}, {"头皮护理", 200}, {"焗油", 100}}},
        {"TC002", "美容焕肤套餐", 68000, 6, {{"面部清洁", 600}, {"补水面膜", 600}, {"肩颈按摩", 300}}},
        {"TC003", "健身年卡套餐", 198000, 12, {{"私教课", 1200}, {"游泳", 2400}, {"桑拿", 1000}}},
        {"TC004", "儿童理发套餐", 12000, 0, {{"儿童理发", 600}}},
        {"TC005", "足浴养生套餐", 36000, 2, {{"中药足浴", 800}, {"修脚", 200}}},
    };
    return packages;
}

// unitPriceFen is the price of one use in fen, so 2550 is 25.50 yuan.
struct DemoTimesCard {
    const char* name;
    int64_t unitPriceFen;
    // Percent per staff level 1..3, asked for and in turn; an empty list means no rule.
    std::vector<std::pair<double, double>> percents;
};

// Each pair is (asked for, in turn) for staff levels 1, 2 and 3 in that order; the first card pays
// 10 percent at level 1 when the customer asks for the staff member and 8 when staff are taken in
// turn.
const std::vector<DemoTimesCard>& demoTimesCards() {
    static const std::vector<DemoTimesCard> cards{
        {"洗车", 2550, {{10, 8}, {8, 6}, {5, 3}}},
        {"足疗", 6800, {{20, 15}, {15, 12}, {10, 8}}},
        {"游泳", 3000, {{6, 5}, {5, 4}, {4, 3}}},
        {"推拿", 8800, {}},
    };
    return cards;
}

// start and end are hour*10000+minute*100+second, so 90000 is 09:00:00 and 203000 is 20:30:00.
struct DemoCourseTime {
    const char* day;
    const char* place;
    int64_t start, end;
};

// unitKind uses the courses table's codes (1, 2 or 3), and priceFen is the course price in fen.
struct DemoCourse {
    const char* name;
    const char* teacher;
    int64_t unitKind;
    int64_t priceFen;
    std::vector<DemoCourseTime> times;
};

const std::vector<DemoCourse>& demoCourses() {
    static const std::vector<DemoCourse> courses{
        {"少儿钢琴",
         "李雅琴",
         1,
         480000,
         {{"周六", "琴房一", 90000, 100000},
          {"周六", "琴房二", 140000, 150000},
          {"周日", "琴房一", 90000, 100000}}},
        {"瑜伽入门",
         "陈静",
         2,
         120000,
         {{"周二", "瑜伽室", 190000, 203000}, {"周四", "瑜伽室", 190000, 203000}}},
        {"游泳集训", "王海涛", 3, 150000, {{"每天", "恒温泳池", 80000, 110000}}},
        {"成人书法", "赵明远", 1, 90000, {{"周三", "书画室", 183000, 200000}}},
    };
    return courses;
}

// Inserts packages with their items, then punch-card kinds with their commission rules, then
// courses with their time slots, all under the demo merchant; courses also get the demo shop. Each
// prepared statement is rebound and run once per row. Seeding stops and returns false at the first
// failed insert.
bool seedCatalogue(Database& db) {
    using Demo::kMerchantCode;
    Statement package = db.prepare(
        "INSERT INTO packages(merchant_code, package_key, name, price_fen, period_months) VALUES(?,?,?,?,?)");
    Statement item =
        db.prepare("INSERT INTO package_items(package_id, item_name, quantity_centi) VALUES(?,?,?)");
    for (const DemoPackage& p : demoPackages()) {
        if (!package.bind(1, kMerchantCode)
                 .bind(2, p.key)
                 .bind(3, p.name)
                 .bind(4, p.priceFen)
                 .bind(5, p.periodMonths)
                 .run())
            return false;
        // Read right after the package insert and before any item insert moves it on, so each item
        // links to its own package.
        int64_t packageId = db.lastInsertId();
        for (const DemoItem& i : p.items)
            if (!item.bind(1, packageId).bind(2, i.name).bind(3, i.quantityCenti).run()) return false;
    }
    Statement card = db.prepare("INSERT INTO times_cards(merchant_code, name, unit_price_fen) VALUES(?,?,?)");
    Statement rule = db.prepare(
        "INSERT INTO times_commission_rules(times_card_id, staff_level, assign_kind, percent) "
        "VALUES(?,?,?,?)");
    for (const DemoTimesCard& c : demoTimesCards()) {
        if (!card.bind(1, kMerchantCode).bind(2, c.name).bind(3, c.unitPriceFen).run()) return false;
        int64_t cardId = db.lastInsertId();
        // Two rules per level: assign_kind 1 takes the first percent of the pair and 2 the second.
        // A card with three pairs yields six rules, and an empty list yields none.
        for (size_t level = 0; level < c.percents.size(); ++level) {
            int64_t staffLevel = static_cast<int64_t>(level) + 1;
            if (!rule.bind(1, cardId)
                     .bind(2, staffLevel)
                     .bind(3, int64_t{1})
                     .bind(4, c.percents[level].first)
                     .run() ||
                !rule.bind(1, cardId)
                     .bind(2, staffLevel)
                     .bind(3, int64_t{2})
                     .bind(4, c.percents[level].second)
                     .run())
                return false;
        }
    }
    Statement course = db.prepare(
        "INSERT INTO courses(merchant_code, shop_code, name, teacher_name, unit_kind, price_fen) "
        "VALUES(?,?,?,?,?,?)");
    Statement time = db.prepare(
        "INSERT INTO course_times(course_id, day_text, place_text, start_time, end_time) VALUES(?,?,?,?,?)");
    for (const DemoCourse& c : demoCourses()) {
        if (!course.bind(1, kMerchantCode)
                 .bind(2, Demo::kShopCode)
                 .bind(3, c.name)
                 .bind(4, c.teacher)
                 .bind(5, c.unitKind)
                 .bind(6, c.priceFen)
                 .run())
            return false;
        // The course id is read before the slot inserts, for the same reason as the package id
        // above.
        int64_t courseId = db.lastInsertId();
        for (const DemoCourseTime& t : c.times)
            if (!time.bind(1, courseId).bind(2, t.day).bind(3, t.place).bind(4, t.start).bind(5, t.end).run())
                return false;
    }
    return true;
}

// The date `days` days from the day of seeding (negative: before).
int64_t dayOffset(int days) {
    // Adds the days as 86400-second steps to the current time and converts the result with
    // ChinaTime to a date number; -20 gives the date 20 days before seeding.
    return WexoCommon::DateNumber(
        WexoCommon::ChinaTime(std::time(nullptr) + static_cast<std::time_t>(days) * 86400));
}

std::optional<int64_t> demoMemberId(Database& db, const char* card) {
    // Looks the card up in the demo merchant; a card not yet in members gives nullopt, so the demo
    // members must already be seeded.
    std::optional<MemberRow> member = LoadMemberByCard(db, Demo::kMerchantCode, card);
    if (!member) return std::nullopt;
    return member->id;
}

// A package held by a demo member: ordered orderedDaysAgo days before seeding and valid for
// validDays counted from the order day.
struct HeldPackage {
    const char* card;
    const char* key;
    int orderedDaysAgo;
    int validDays;                   // 0: no limit
    std::vector<int64_t> usedCenti;  // per item, in the package's item order
};

// INSERT ... SELECT copies the package id and name from the catalogue row, and number makes a
// DEMO<number> serial for each held package. The changes() != 1 check catches a key with no
// catalogue match, which inserts nothing without reporting an error.
bool seedHeldPackage(Database& db, const HeldPackage& held, int number) {
    std::optional<int64_t> memberId = demoMemberId(db, held.card);
    if (!memberId) return false;
    Statement insert = db.prepare(
        "INSERT INTO member_packages(merchant_code, member_id, package_id, package_name, ordered_date, "
        "expiry_date,"
        " serial_number) SELECT merchant_code, ?, id, name, ?, ?, ? FROM packages"
        " WHERE merchant_code = ? AND package_key = ?");
    // Expiry counts from the order day: validDays 92 on a package ordered 20 days ago gives
    // dayOffset(72). validDays 0 stores kUnlimitedEndDate.
    int64_t expiry = held.validDays == 0 ? int64_t{WexoCommon::kUnlimitedEndDate}
                                         : dayOffset(held.validDays - held.orderedDaysAgo);
    insert.bind(1, *memberId).bind(2, dayOffset(-held.orderedDaysAgo)).bind(3, expiry);
    insert.bind(4, "DEMO" + std::to_string(number)).bind(5, Demo::kMerchantCode).bind(6, held.key);
    if (!insert.run() || db.changes() != 1) return false;
    int64_t memberPackageId = db.lastInsertId();
    // Items are read from the catalogue in id order, the same order that usedCenti follows.
    Statement items = db.prepare(
        "SELECT item_name, quantity_centi FROM package_items WHERE package_id ="
        " (SELECT package_id FROM member_packages WHERE id = ?) ORDER BY id");
    items.bind(1, memberPackageId);
    std::vector<std::pair<std::string, int64_t>> copies;
    // Each copy keeps the catalogue quantity minus the used amount at the same index, or minus 0
    // when usedCenti is shorter. For TC001 with {200, 100, 0}, the items keep 300, 100 and 100
    // hundredths.
    for (size_t i = 0; items.step(); ++i)
        copies.emplace_back(items.columnText(0),
                            items.columnInt(1) - (i < held.usedCenti.size() ? held.usedCenti[i] : 0));
    Statement item = db.prepare(
        "INSERT INTO member_package_items(member_package_id, item_name, remaining_centi) VALUES(?,?,?)");
    for (const auto& [name, remaining] : copies)
        if (!item.bind(1, memberPackageId).bind(2, name).bind(3, remaining).run()) return false;
    return true;
}

struct HeldTimes {
    const char* card;
    const char* name;
    int64_t remaining;
};

struct HeldCourse {
    const char* card;
    const char* course;
    int64_t ordered, remaining;
    int orderedDaysAgo;
};

// Seeds the packages, punch cards and course orders that the demo cards hold. Each insert must add
// exactly one row, otherwise seeding stops with false.
bool seedHoldings(Database& db) {
    const HeldPackage packages[] = {
        {"100001", "TC001", 20, 92, {200, 100, 0}},
        {"100002", "TC001", 10, 92, {}},
        {"100002", "TC004", 30, 0, {200}},
        {"100006", "TC002", 15, 183, {100, 100, 0}},
    };
    // Counts held packages from 1, giving the serials DEMO1 to DEMO4.
    int number = 0;
    for (const HeldPackage& held : packages)
        if (!seedHeldPackage(db, held, ++number)) return false;

    const HeldTimes times[] = {
        {"100001", "洗车", 8},  {"100001", "足疗", 3}, {"100004", "推拿", 5},
        {"100004", "游泳", 12}, {"100007", "洗车", 2},
    };
    // The card kind is found by name within the merchant. An unknown name inserts zero rows and
    // fails the changes() check, and a repeated member and kind pair breaks the UNIQUE constraint.
    Statement item = db.prepare(
        "INSERT INTO member_times(merchant_code, member_id, times_card_id, remaining)"
        " SELECT merchant_code, ?, id, ? FROM times_cards WHERE merchant_code = ? AND name = ?");
    for (const HeldTimes& held : times) {
        std::optional<int64_t> memberId = demoMemberId(db, held.card);
        if (!memberId ||
            !item.bind(1, *memberId)
                 .bind(2, held.remaining)
                 .bind(3, Demo::kMerchantCode)
                 .bind(4, held.name)
                 .run() ||
            db.changes() != 1)
            return false;
    }

    // Fields are ordered units, remaining units and days since ordering; the first order has used
    // 5 of 20 units and was ordered 40 days ago.
    const HeldCourse courses[] = {
        {"100001", "少儿钢琴", 20, 15, 40},
        {"100002", "瑜伽入门", 10, 7, 25},
        {"100002", "游泳集训", 10, 10, 5},
    };
    // shop_code and price_fen are copied from the course row, not bound.
    Statement order = db.prepare(
        "INSERT INTO course_orders(merchant_code, shop_code, member_id, course_id, ordered_units, "
        "remaining_units,"
        " price_fen, order_date, end_date) SELECT merchant_code, shop_code, ?, id, ?, ?, price_fen, ?, ?"
        " FROM courses WHERE merchant_code = ? AND name = ?");
    for (const HeldCourse& held : courses) {
        std::optional<int64_t> memberId = demoMemberId(db, held.card);
        if (!memberId) return false;
        order.bind(1, *memberId)
            .bind(2, held.ordered)
            .bind(3, held.remaining)
            .bind(4, dayOffset(-held.orderedDaysAgo));
        // end_date is 365 days after the order date, so an order from 40 days ago ends at
        // dayOffset(325).
        order.bind(5, dayOffset(365 - held.orderedDaysAgo)).bind(6, Demo::kMerchantCode).bind(7, held.course);
        if (!order.run() || db.changes() != 1) return false;
    }
    return true;
}

}  // namespace

bool SeedPrepaidDemo(Database& db, const SeedOptions&) {
    // The catalogue goes first because the holdings look up packages, card kinds and courses by
    // key and name; && skips the holdings once the catalogue fails.
    return seedCatalogue(db) && seedHoldings(db);
}

}  // namespace Server
