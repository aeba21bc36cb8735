// The back office's members, card names, bookings, points items and check-ins: tables and demo data.
//
// Demo members of merchant M0001, shop S01. Password "123456" where named; "none" stores an empty digest,
// "digest of ''" stores the MD5 of the empty text: both accept the digest of the empty password.
//   card    name  type        mobile       balance  points  state                  password
//   100001  张伟  储值卡      13805710001  1000.00  2000    normal, m0001.jpg      123456
//   100002  王芳  储值卡      13905710002   256.80   860    normal, m0002.jpg      none
//   100003  李娜  积分消费卡  15005710003     0.00  5000    normal                 digest of ''
//   100004  刘洋  次卡        18605710004   120.00   150    normal, m0004.jpg      123456
//   100005  陈静  期间卡      13705710005     0.00   300    to 20991231, 2 visits  none
//   100006  杨磊  储值卡      13605710006   500.00   100    frozen                 123456
//   100007  赵敏  储值卡      15805710007   300.00    80    expired 20200630       none
//   100008  黄勇  期间卡      18905710008     0.00     0    expired 20231231       none
//   100009  周杰  储值卡      13505710009    50.00    20    deleted                none
//   100010  吴婷  期间卡      15905710010     0.00     0    inside (open visit)    none
//   100011-100016  徐明 孙丽 马超 朱琳 胡军 郭敏: 储值卡 sharing mobile 13588889999,
//                  balances 100.00 to 600.00, normal, no password
//   100017-100040  generated (fixed seed): all four card types, mobiles 13x/15x/18x, normal;
//                  even cards have password 123456, odd ones none
// Generated members (--large-members N): cards 90000001.., mobiles 139xxxxxxxx, no password.
#include <cstdio>
#include <ctime>
#include <string>

#include "common/Clock.h"
#include "common/Md5.h"
#include "server/data/DataAreas.h"
#include "server/data/DemoMerchant.h"
#include "server/data/Members.h"

namespace Server {

// Returns the area's schema as one SQL script for CreateSchema. Every statement is IF NOT EXISTS
// or INSERT OR IGNORE, so the script can run again on an existing database. Besides the member
// tables it builds member_name_chars and name_positions. member_name_chars holds each lower-cased
// character of member_name and is kept in step by triggers. name_positions holds the positions 1
// to 1000 that those triggers join against. Example: inserting a member named "Ann" adds rows for
// 'a' and 'n' only, because the second 'n' hits the primary key and INSERT OR IGNORE drops it.
const char* MemberSchema() {
    // The last INSERT fills member_name_chars from existing members only while that table is
    // empty, so a rerun adds nothing. The update trigger fires only when merchant_code or
    // member_name changes, and it deletes the old name's characters before adding the new ones.
    return R"sql(
CREATE TABLE IF NOT EXISTS members(
    id INTEGER PRIMARY KEY,                       -- memberId on the wire is its decimal text
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, card_name TEXT NOT NULL DEFAULT '',
    card_number TEXT NOT NULL, ic_card_serial TEXT NOT NULL DEFAULT '',
    open_card_text TEXT NOT NULL DEFAULT '', mobile TEXT NOT NULL DEFAULT '',
    record_flags INTEGER NOT NULL DEFAULT 0, card_auth_mode INTEGER NOT NULL DEFAULT 0,
    card_type INTEGER NOT NULL,                   -- 1 stored value, 2 points, 3 punch, 4 period
    query_password_md5 TEXT NOT NULL DEFAULT '',  -- MD5 hex of the passwords, never the passwords;
    swipe_password_md5 TEXT NOT NULL DEFAULT '',  -- empty: no password (the digest of "" is accepted)
    home_phone TEXT NOT NULL DEFAULT '', sex INTEGER NOT NULL DEFAULT 255,
    birth_year INTEGER NOT NULL DEFAULT 0, birth_month INTEGER NOT NULL DEFAULT 0,
    birth_day INTEGER NOT NULL DEFAULT 0, province TEXT NOT NULL DEFAULT '', city TEXT NOT NULL DEFAULT '',
    county TEXT NOT NULL DEFAULT '', street_address TEXT NOT NULL DEFAULT '',
    valid_from INTEGER NOT NULL DEFAULT 0,
    valid_to INTEGER NOT NULL DEFAULT 19990101,   -- 19990101: no limit
    email TEXT NOT NULL DEFAULT '', qq TEXT NOT NULL DEFAULT '', member_name TEXT NOT NULL DEFAULT '',
    identity_number TEXT NOT NULL DEFAULT '',
    balance_fen INTEGER NOT NULL DEFAULT 0 CHECK(balance_fen >= 0),
    points INTEGER NOT NULL DEFAULT 0 CHECK(points >= 0),
    open_card_flag INTEGER NOT NULL DEFAULT 0, card_level TEXT NOT NULL DEFAULT '',
    discount REAL NOT NULL DEFAULT 10, points_rate REAL NOT NULL DEFAULT 0,
    adviser_key TEXT NOT NULL DEFAULT '',
    status INTEGER NOT NULL DEFAULT 0,            -- 0 normal, 1 frozen, 2 deleted, 3 not activated, 4 disabled
    photo_name TEXT NOT NULL DEFAULT '', remark TEXT NOT NULL DEFAULT '',
    ext_field1 TEXT NOT NULL DEFAULT '', ext_field2 TEXT NOT NULL DEFAULT '',
    ext_field3 TEXT NOT NULL DEFAULT '', ext_field4 TEXT NOT NULL DEFAULT '',
    ext_field5 TEXT NOT NULL DEFAULT '', referrer_mobile TEXT NOT NULL DEFAULT '',
    package_key TEXT NOT NULL DEFAULT '', operator TEXT NOT NULL DEFAULT '',
    opened_date INTEGER NOT NULL DEFAULT 0,
    UNIQUE(merchant_code, card_number));
CREATE INDEX IF NOT EXISTS members_by_mobile ON members(merchant_code, mobile);
CREATE INDEX IF NOT EXISTS members_by_name ON members(merchant_code, member_name);
CREATE INDEX IF NOT EXISTS members_by_ic_card ON members(merchant_code, ic_card_serial);
-- Each character of a member's name (ASCII letters in lower case, as LIKE compares them), kept by triggers
-- with every write of a member, so a search for part of a name reads the members with its first character
-- instead of every name. Names are indexed up to their 1000th character.
CREATE TABLE IF NOT EXISTS member_name_chars(
    merchant_code TEXT NOT NULL, ch TEXT NOT NULL, member_id INTEGER NOT NULL,
    PRIMARY KEY(merchant_code, ch, member_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS name_positions(k INTEGER PRIMARY KEY);
INSERT OR IGNORE INTO name_positions(k)
    WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 1000) SELECT k FROM n;
CREATE TRIGGER IF NOT EXISTS members_name_chars_insert AFTER INSERT ON members BEGIN
    INSERT OR IGNORE INTO member_name_chars(merchant_code, ch, member_id)
        SELECT NEW.merchant_code, lower(substr(NEW.member_name, k, 1)), NEW.id FROM name_positions
        WHERE k <= length(NEW.member_name);
END;
CREATE TRIGGER IF NOT EXISTS members_name_chars_delete AFTER DELETE ON members BEGIN
    DELETE FROM member_name_chars WHERE merchant_code = OLD.merchant_code AND member_id = OLD.id AND ch IN
        (SELECT lower(substr(OLD.member_name, k, 1)) FROM name_positions WHERE k <= length(OLD.member_name));
END;
CREATE TRIGGER IF NOT EXISTS members_name_chars_update AFTER UPDATE OF merchant_code, member_name ON members BEGIN
    DELETE FROM member_name_chars WHERE merchant_code = OLD.merchant_code AND member_id = OLD.id AND ch IN
        (SELECT lower(substr(OLD.member_name, k, 1)) FROM name_positions WHERE k <= length(OLD.member_name));
    INSERT OR IGNORE INTO member_name_chars(merchant_code, ch, member_id)
        SELECT NEW.merchant_code, lower(substr(NEW.member_name, k, 1)), NEW.id FROM name_positions
        WHERE k <= length(NEW.member_name);
END;
-- A database made before the characters were indexed gets its members' characters once.
INSERT OR IGNORE INTO member_name_chars(merchant_code, ch, member_id)
    SELECT m.merchant_code, lower(substr(m.member_name, p.k, 1)), m.id FROM members m
    JOIN name_positions p ON p.k <= length(m.member_name)
    WHERE NOT EXISTS (SELECT 1 FROM member_name_chars);
CREATE TABLE IF NOT EXISTS card_names(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL, card_name TEXT NOT NULL,
    card_type INTEGER NOT NULL, discount REAL NOT NULL DEFAULT 10, valid_days INTEGER NOT NULL DEFAULT 0,
    UNIQUE(merchant_code, card_name));
-- Consumption, recharge, points given and points redeemed; member_id is NULL for a walk-in.
CREATE TABLE IF NOT EXISTS member_bookings(
    id INTEGER PRIMARY KEY, serial_number TEXT NOT NULL UNIQUE,
    kind TEXT NOT NULL,                           -- 'consume', 'recharge', 'give_points'
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, member_id INTEGER, card_number TEXT NOT NULL,
    consume_kind INTEGER NOT NULL DEFAULT 0, pay_kind INTEGER NOT NULL DEFAULT 0,
    before_discount_fen INTEGER NOT NULL DEFAULT 0, discount REAL NOT NULL DEFAULT 0,
    amount_fen INTEGER NOT NULL DEFAULT 0, bonus_fen INTEGER NOT NULL DEFAULT 0,
    balance_change_fen INTEGER NOT NULL DEFAULT 0, points_change INTEGER NOT NULL DEFAULT 0,
    balance_after_fen INTEGER NOT NULL DEFAULT 0, points_after INTEGER NOT NULL DEFAULT 0,
    note TEXT NOT NULL DEFAULT '', operator TEXT NOT NULL,
    booked_date INTEGER NOT NULL, booked_time INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS member_bookings_by_member ON member_bookings(member_id);
CREATE TABLE IF NOT EXISTS give_points_items(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL,
    shop_code TEXT NOT NULL DEFAULT '',           -- empty: every shop of the merchant
    item_name TEXT NOT NULL, item_points INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS give_points_items_by_merchant ON give_points_items(merchant_code);
CREATE TABLE IF NOT EXISTS check_ins(
    id INTEGER PRIMARY KEY, check_in_id TEXT NOT NULL UNIQUE,
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, member_id INTEGER NOT NULL,
    check_in_date INTEGER NOT NULL, check_in_time INTEGER NOT NULL,
    check_out_date INTEGER NOT NULL DEFAULT 0, check_out_time INTEGER NOT NULL DEFAULT 0,
    remark TEXT NOT NULL DEFAULT '', operator TEXT NOT NULL, check_out_operator TEXT NOT NULL DEFAULT '',
    waiting INTEGER NOT NULL DEFAULT 1);          -- 1: in and not yet out
CREATE INDEX IF NOT EXISTS check_ins_by_member ON check_ins(member_id, check_in_date, check_in_time);
)sql";
}

namespace {

// Selects which digest passwordDigest stores in both password columns of a demo member.
enum class Password { None, EmptyDigest, Pin };

// One demo row; insertMember derives the remaining columns from it. Its pointers are borrowed and
// only need to last until insertMember returns.
struct DemoMember {
    const char* card;
    const char* name;
    uint8_t type;
    const char* mobile;
    // Balance in fen: 100000 is 1000.00.
    int64_t balanceFen;
    int64_t points;
    uint8_t status;
    // The last valid date as a yyyymmdd number, or kNoLimit.
    uint32_t validTo;
    Password password;
    const char* photo;
    uint8_t sex;
};

// insertMember compares validTo with this to tell a limited card from an unlimited one.
constexpr uint32_t kNoLimit = WexoCommon::kUnlimitedEndDate;
constexpr const char* kDemoPin = "123456";

// clang-format off
const DemoMember kDemoMembers[] = {
    {"100001", "张伟", kStoredValueCard, "13805710001", 100000, 2000, kMemberNormal, kNoLimit, Password::Pin, "m0001.jpg", 1},
    {"100002", "王芳", kStoredValueCard, "13905710002", 25680, 860, kMemberNormal, kNoLimit, Password::None, "m0002.jpg", 0},
    {"100003", "李娜", kPointsCard, "15005710003", 0, 5000, kMemberNormal, kNoLimit, Password::EmptyDigest, "", 0},
    {"100004", "刘洋", kPunchCard, "18605710004", 12000, 150, kMemberNormal, kNoLimit, Password::Pin, "m0004.jpg", 1},
    {"100005", "陈静", kPeriodCard, "13705710005", 0, 300, kMemberNormal, 20991231, Password::None, "", 0},
    {"100006", "杨磊", kStoredValueCard, "13605710006", 50000, 100, kMemberFrozen, kNoLimit, Password::Pin, "", 1},
    {"100007", "赵敏", kStoredValueCard, "15805710007", 30000, 80, kMemberNormal, 20200630, Password::None, "", 0},
    {"100008", "黄勇", kPeriodCard, "18905710008", 0, 0, kMemberNormal, 20231231, Password::None, "", 1},
    {"100009", "周杰", kStoredValueCard, "13505710009", 5000, 20, kMemberDeleted, kNoLimit, Password::None, "", 1},
    {"100010", "吴婷", kPeriodCard, "15905710010", 0, 0, kMemberNormal, 20991231, Password::None, "", 0},
    {"100011", "徐明", kStoredValueCard, "13588889999", 10000, 50, kMemberNormal, kNoLimit, Password::None, "", 1},
    {"100012", "孙丽", kStoredValueCard, "13588889999", 20000, 60, kMemberNormal, kNoLimit, Password::None, "", 0},
    {"100013", "马超", kStoredValueCard, "13588889999", 30000, 70, kMemberNormal, kNoLimit, Password::None, "", 1},
    {"100014", "朱琳", kStoredValueCard, "13588889999", 40000, 80, kMemberNormal, kNoLimit, Password::None, "", 0},
    {"100015", "胡军", kStoredValueCard, "13588889999", 50000, 90, kMemberNormal, kNoLimit, Password::None, "", 1},
    {"100016", "郭敏", kStoredValueCard, "13588889999", 60000, 100, kMemberNormal, kNoLimit, Password::None, "", 0},
};
// clang-format on

const char* const kSurnames[] = {"林", "何", "高", "罗", "郑", "梁", "谢", "宋", "唐", "许", "韩", "冯",
                                 "邓", "曹", "彭", "曾", "肖", "田", "董", "袁", "潘", "蒋", "蔡", "余"};
// seedNamedMembers draws with next(24) and next(20), and seedLargeMembers indexes with % 24 and %
// 20. Those bounds must match the sizes of kSurnames and of this table.
const char* const kGivenNames[] = {"晓明", "雪梅", "志强", "秀英", "建华", "丽华", "俊杰",
                                   "海燕", "文博", "婷婷", "子涵", "浩然", "欣怡", "宇航",
                                   "佳琪", "国庆", "春梅", "德华", "美玲", "振东"};
// Drawn with next(9), so adding a prefix needs that bound changed as well.
const char* const kMobilePrefixes[] = {"138", "139", "136", "150", "152", "158", "186", "187", "189"};

// A fixed-seed generator so the demo data is the same on every run.
class DemoRandom {
public:
    explicit DemoRandom(uint32_t seed) : m_state(seed) {}
    // A linear congruential step in 32-bit unsigned arithmetic that wraps modulo 2^32. The low 8
    // bits are dropped before taking the remainder, so the result is in [0, bound), and bound must
    // not be 0. Each call advances the state, so the number and order of calls decide every later
    // value.
    uint32_t next(uint32_t bound) {
        m_state = m_state * 1103515245u + 12345u;
        return (m_state >> 8) % bound;
    }

private:
    uint32_t m_state;
};

// Stored-value cards split at a balance of 50000 fen (500.00): 50000 fen or more gets the first
// name, less gets the second. Any type other than the first three gets the period-card name. These
// names match rows that seedCardNames writes for the same merchant.
const char* cardNameOf(uint8_t type, int64_t balanceFen) {
    switch (type) {
        case kStoredValueCard:
            return balanceFen >= 50000 ? "金卡" : "银卡";
        case kPointsCard:
            return "积分卡";
        case kPunchCard:
            return "十次卡";
        default:
            return "健身年卡";
    }
}

std::string passwordDigest(Password password) {
    switch (password) {
        case Password::None:
            return "";
        case Password::EmptyDigest:
            return WexoCommon::Md5Hex("");
        case Password::Pin:
            return WexoCommon::Md5Hex(kDemoPin);
    }
    // Reached only for a Password value outside the three named ones.
    return "";
}

// 28 placeholders in column order. insertMember binds each of 1 to 28, so a new column here needs
// both a placeholder and a bind.
const char* kInsertMember =
    "INSERT INTO members(merchant_code, shop_code, card_name, card_number, mobile,"
    " record_flags, card_auth_mode, card_type, query_password_md5, swipe_password_md5, sex,"
    " birth_year, birth_month, birth_day, province, city, valid_from, valid_to, member_name,"
    " balance_fen, points, card_level, discount, points_rate, status, photo_name, remark,"
    " opened_date) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Inserts one member into the demo merchant and shop and fills in the columns that DemoMember
// lacks. Birth month and day come from birthYear: 1970 gives month 1970 % 12 + 1 = 3 and day 1970
// % 28 + 1 = 11. A limited card (validTo not kNoLimit) gets the 0x1 record flag and valid_from
// 20190101; others get 20240101. Stored-value cards use their card name as the level. Discount is
// 9.0 for stored-value balances of 50000 fen or more and 9.5 otherwise.
bool insertMember(Database& db, const DemoMember& m, uint32_t birthYear, const char* remark) {
    Statement insert = db.prepare(kInsertMember);
    std::string digest = passwordDigest(m.password);
    bool limited = m.validTo != kNoLimit;
    const char* level = m.type == kStoredValueCard ? cardNameOf(m.type, m.balanceFen) : "普通会员";
    insert.bind(1, Demo::kMerchantCode).bind(2, Demo::kShopCode).bind(3, cardNameOf(m.type, m.balanceFen));
    insert.bind(4, m.card).bind(5, m.mobile).bind(6, int64_t{0x10 | 0x2 | (limited ? 0x1 : 0)});
    // Both password columns receive the same digest.
    insert.bind(7, int64_t{2}).bind(8, int64_t{m.type}).bind(9, digest).bind(10, digest);
    insert.bind(11, int64_t{m.sex}).bind(12, int64_t{birthYear}).bind(13, int64_t{birthYear % 12 + 1});
    insert.bind(14, int64_t{birthYear % 28 + 1}).bind(15, "浙江").bind(16, "杭州");
    insert.bind(17, int64_t{limited ? 20190101 : 20240101}).bind(18, int64_t{m.validTo}).bind(19, m.name);
    insert.bind(20, m.balanceFen).bind(21, m.points).bind(22, level);
    insert.bind(23, m.type == kStoredValueCard && m.balanceFen >= 50000 ? 9.0 : 9.5).bind(24, 1.0);
    insert.bind(25, int64_t{m.status}).bind(26, m.photo).bind(27, remark).bind(28, int64_t{20240101});
    return insert.run();
}

// Inserts the 16 table members with birth years counting up from 1970. It then inserts 24
// generated members for cards 100017 to 100040 from a DemoRandom with a fixed seed. Types cycle by
// i % 4, so card 100017 is a points card. Points and period cards get balance 0, and the others
// get a draw times 100 plus 50 fen. Even cards get the PIN, and period cards run to 20991231.
bool seedNamedMembers(Database& db) {
    uint32_t birthYear = 1970;
    for (const DemoMember& member : kDemoMembers)
        if (!insertMember(db, member, birthYear++, "")) return false;
    DemoRandom random(20240501);
    const uint8_t types[] = {kStoredValueCard, kPointsCard, kPunchCard, kPeriodCard};
    for (int i = 17; i <= 40; ++i) {
        // With i from 17 to 40 this gives the six-digit cards 100017 to 100040, following the
        // table's 100016. An i below 10 would give only five digits.
        std::string card = "1000" + std::to_string(i);
        // Every member draws from the one generator, and the balance draw happens only for
        // stored-value and punch cards. Adding or removing a draw therefore changes the values of
        // every member after it.
        std::string name = std::string(kSurnames[random.next(24)]) + kGivenNames[random.next(20)];
        char mobile[16];
        // %08u zero-pads the draw, which is below 100000000, to eight digits. That gives an
        // 11-digit mobile that fits the 16-byte buffer with room to spare.
        std::snprintf(mobile, sizeof mobile, "%s%08u", kMobilePrefixes[random.next(9)],
                      random.next(100000000));
        uint8_t type = types[i % 4];
        int64_t balance =
            type == kPointsCard || type == kPeriodCard ? 0 : int64_t{random.next(2000)} * 100 + 50;
        // The pointers into card, name and mobile stay valid through insertMember, because those
        // locals live for the whole iteration.
        DemoMember member{card.c_str(),
                          name.c_str(),
                          type,
                          mobile,
                          balance,
                          int64_t{random.next(3000)},
                          kMemberNormal,
                          type == kPeriodCard ? 20991231u : kNoLimit,
                          i % 2 == 0 ? Password::Pin : Password::None,
                          "",
                          static_cast<uint8_t>(i % 2)};
        // Every fifth card gets the remark: i % 5 == 0 picks 100020, 100025, 100030, 100035 and
        // 100040.
        if (!insertMember(db, member, 1960 + random.next(40), i % 5 == 0 ? "老顾客，喜欢周末来店" : ""))
            return false;
    }
    return true;
}

// Adds `count` benchmark members without the generator. The card is 9 followed by i in seven
// zero-padded digits (i = 1 gives 90000001), and the mobile is 139 plus i in eight digits. Type (i
// % 4 + 1), balance, points and birth year all cycle with i. A count of zero or less adds nobody.
bool seedLargeMembers(Database& db, int count) {
    for (int i = 1; i <= count; ++i) {
        char card[16], mobile[16];
        std::snprintf(card, sizeof card, "9%07d", i);
        std::snprintf(mobile, sizeof mobile, "139%08d", i);
        // The surname changes with every member and the given name every 24 members, so names
        // repeat after 24 * 20 = 480 members.
        std::string name = std::string(kSurnames[i % 24]) + kGivenNames[(i / 24) % 20];
        DemoMember member{card,
                          name.c_str(),
                          static_cast<uint8_t>(i % 4 + 1),
                          mobile,
                          int64_t{i % 1000} * 100,
                          int64_t{i % 500},
                          kMemberNormal,
                          kNoLimit,
                          Password::None,
                          "",
                          static_cast<uint8_t>(i % 2)};
        if (!insertMember(db, member, 1960 + static_cast<uint32_t>(i % 40), "")) return false;
    }
    return true;
}

// The demo merchant's card names with their type, discount and valid days. The stored-value names
// and discounts match what cardNameOf and insertMember give to members.
bool seedCardNames(Database& db) {
    struct CardName {
        const char* name;
        uint8_t type;
        double discount;
        int validDays;
    };
    const CardName names[] = {{"金卡", kStoredValueCard, 9.0, 0},   {"银卡", kStoredValueCard, 9.5, 0},
                              {"积分卡", kPointsCard, 10.0, 0},     {"十次卡", kPunchCard, 10.0, 0},
                              {"健身年卡", kPeriodCard, 10.0, 365}, {"健身月卡", kPeriodCard, 10.0, 30}};
    Statement insert = db.prepare(
        "INSERT INTO card_names(merchant_code, card_name, card_type, discount, valid_days)"
        " VALUES(?,?,?,?,?)");
    // One prepared statement serves every name, and all five values are bound again on each pass.
    for (const CardName& name : names) {
        insert.bind(1, Demo::kMerchantCode).bind(2, name.name).bind(3, int64_t{name.type});
        if (!insert.bind(4, name.discount).bind(5, int64_t{name.validDays}).run()) return false;
    }
    return true;
}

// Points items for the demo merchant. shop_code keeps its default empty text, which the schema
// defines as applying to every shop of the merchant.
bool seedGivePointsItems(Database& db) {
    struct Item {
        const char* name;
        int points;
    };
    const Item items[] = {
        {"生日赠送", 100}, {"推荐新会员", 50}, {"节日回馈", 20}, {"消费满1000元", 30}, {"参加店庆活动", 10}};
    Statement insert =
        db.prepare("INSERT INTO give_points_items(merchant_code, item_name, item_points) VALUES(?,?,?)");
    for (const Item& item : items)
        if (!insert.bind(1, Demo::kMerchantCode).bind(2, item.name).bind(3, int64_t{item.points}).run())
            return false;
    return true;
}

// Adds one check-in for a demo card at time `in`. With out = 0 the visit stays open: waiting is 1
// and there is no check-out date, time or operator. Otherwise the cashier closes it and waiting is
// 0. It fails when the card is not yet a member, so members must be seeded first. The check_in_id
// comes from NextSerial with 'K' and the check-in date, and all dates and times are numbers taken
// from ChinaTime of the given moments.
bool insertVisit(Database& db, const char* card, std::time_t in, std::time_t out, const char* remark) {
    std::optional<MemberRow> member = LoadMemberByCard(db, Demo::kMerchantCode, card);
    if (!member) return false;
    WexoCommon::CalendarTime inTime = WexoCommon::ChinaTime(in);
    Statement insert = db.prepare(
        "INSERT INTO check_ins(check_in_id, merchant_code, shop_code, member_id, check_in_date,"
        " check_in_time, check_out_date, check_out_time, remark, operator, check_out_operator,"
        " waiting) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
    std::string id = NextSerial(db, "check_ins", 'K', WexoCommon::DateNumber(inTime));
    insert.bind(1, id).bind(2, Demo::kMerchantCode).bind(3, Demo::kShopCode).bind(4, member->id);
    insert.bind(5, int64_t{WexoCommon::DateNumber(inTime)}).bind(6, int64_t{WexoCommon::TimeNumber(inTime)});
    if (out != 0) {
        WexoCommon::CalendarTime outTime = WexoCommon::ChinaTime(out);
        insert.bind(7, int64_t{WexoCommon::DateNumber(outTime)})
            .bind(8, int64_t{WexoCommon::TimeNumber(outTime)});
        insert.bind(11, Demo::kCashierName).bind(12, int64_t{0});
    } else {
        insert.bind(7, int64_t{0}).bind(8, int64_t{0}).bind(11, "").bind(12, int64_t{1});
    }
    return insert.bind(9, remark).bind(10, Demo::kCashierName).run();
}

// Three visits relative to the current clock. Card 100005 came ten days and three days ago and
// stayed 2 h 30 min and 2 h 15 min. Card 100010 checked in 90 minutes ago and is still inside,
// which is the open visit in the table above. Because of this, the demo dates differ from one run
// to the next.
bool seedCheckIns(Database& db) {
    const std::time_t day = 24 * 3600;
    std::time_t now = std::time(nullptr);
    return insertVisit(db, "100005", now - 10 * day, now - 10 * day + 2 * 3600 + 30 * 60, "器械区") &&
           insertVisit(db, "100005", now - 3 * day, now - 3 * day + 2 * 3600 + 15 * 60, "游泳") &&
           insertVisit(db, "100010", now - 90 * 60, 0, "瑜伽课");
}

}  // namespace

// The order matters: card names and points items come first, then the named members, then
// check-ins, which look members up by card, and the benchmark members last. && stops at the first
// failure, and false goes back to SeedDemo.
bool SeedMemberDemo(Database& db, const SeedOptions& options) {
    return seedCardNames(db) && seedGivePointsItems(db) && seedNamedMembers(db) && seedCheckIns(db) &&
           seedLargeMembers(db, options.largeMembers);
}

}  // namespace Server
