/*
 * Holds the SQL for merchants, their shops and users, allowed login addresses, resumable logins,
 * failed-password counters and points rules, and seeds one demo merchant into them. SessionSchema
 * only returns the script text; SeedSessionDemo inserts the demo merchant, then its shop, cashier
 * user, login address and two points rules, all keyed by the Demo constants. Each insert is
 * checked, and the first one that fails stops seeding with false. The cashier's password is stored
 * only as its MD5 hex.
 */
#include "common/Md5.h"
#include "server/data/DataAreas.h"
#include "server/data/DemoMerchant.h"

namespace Server {

const char* SessionSchema() {
    // Because the DROP is part of the script, any login_records table is removed every time the
    // script runs, while the CREATE IF NOT EXISTS statements keep existing tables. Column defaults
    // let inserts leave out status, login_type and similar columns.
    return R"sql(
CREATE TABLE IF NOT EXISTS merchants(
    code TEXT PRIMARY KEY, name TEXT NOT NULL, contact_phone TEXT NOT NULL DEFAULT '',
    receipt_footer TEXT NOT NULL DEFAULT '',
    status INTEGER NOT NULL DEFAULT 0,            -- 0 active, 1 disabled, 2 deleted, 3 not activated
    options INTEGER NOT NULL DEFAULT 0, feature_flags INTEGER NOT NULL DEFAULT 0,
    mode_flags INTEGER NOT NULL DEFAULT 0, menu_rights INTEGER NOT NULL DEFAULT 0,
    menu_rights2 INTEGER NOT NULL DEFAULT 0, member_auth_mode INTEGER NOT NULL DEFAULT 2,
    points_per_100 REAL NOT NULL DEFAULT 0, default_discount REAL NOT NULL DEFAULT 0,
    open_card_flag INTEGER NOT NULL DEFAULT 0, open_card_text TEXT NOT NULL DEFAULT '',
    member_field_labels TEXT NOT NULL DEFAULT '', member_field_mask INTEGER NOT NULL DEFAULT 0,
    member_query_scope TEXT NOT NULL DEFAULT '*', function_codes TEXT NOT NULL DEFAULT '',
    registration_fields INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS shops(
    merchant_code TEXT NOT NULL, code TEXT NOT NULL, name TEXT NOT NULL,
    status INTEGER NOT NULL DEFAULT 0,            -- 0 active, 1 disabled, 2 deleted
    options INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(merchant_code, code));
CREATE TABLE IF NOT EXISTS users(
    name TEXT PRIMARY KEY, password_md5 TEXT NOT NULL,  -- MD5 hex of the password, never the password
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, operator_code TEXT NOT NULL DEFAULT '',
    status INTEGER NOT NULL DEFAULT 0,            -- 0 active, 1 disabled, 2 deleted
    login_type INTEGER NOT NULL DEFAULT 2, ip_check_exempt INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS login_addresses(
    merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL, address TEXT NOT NULL);
DROP TABLE IF EXISTS login_records;            -- an earlier form of resumable_logins
CREATE TABLE IF NOT EXISTS resumable_logins(   -- logins that a reconnect from their address may go on with
    id INTEGER PRIMARY KEY, peer_address TEXT NOT NULL, user_name TEXT NOT NULL, merchant_code TEXT NOT NULL,
    shop_code TEXT NOT NULL,
    password_stamp TEXT NOT NULL,                 -- tells whether the user's password changed since the login
    logged_in_at INTEGER NOT NULL,                -- seconds since 1970, by the back office's clock
    last_seen_at INTEGER NOT NULL);               -- while its connection lasts at most a minute old; then its end
CREATE INDEX IF NOT EXISTS resumable_logins_by_address ON resumable_logins(peer_address);
CREATE TABLE IF NOT EXISTS failed_attempts(    -- wrong passwords per realm and subject (LoginThrottle)
    realm TEXT NOT NULL, subject TEXT NOT NULL, failures INTEGER NOT NULL,
    window_start INTEGER NOT NULL, locked_until INTEGER NOT NULL DEFAULT 0,  -- seconds since 1970
    PRIMARY KEY(realm, subject));
CREATE TABLE IF NOT EXISTS points_rules(
    id INTEGER PRIMARY KEY, merchant_code TEXT NOT NULL, shop_code TEXT NOT NULL,
    rule_kind INTEGER NOT NULL, amount_per_point REAL NOT NULL, rule_points INTEGER NOT NULL,
    rule_name TEXT NOT NULL);
)sql";
}

bool SeedSessionDemo(Database& db) {
    using namespace Demo;
    // The nineteen placeholders match the nineteen listed columns, in order. status is left out,
    // so the merchant starts at the default 0 (active).
    Statement merchant = db.prepare(
        "INSERT INTO merchants(code, name, contact_phone, receipt_footer, options, feature_flags, mode_flags,"
        " menu_rights, menu_rights2, member_auth_mode, points_per_100, default_discount, open_card_flag,"
        " open_card_text, member_field_labels, member_field_mask, member_query_scope, function_codes,"
        " registration_fields) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    merchant.bind(1, kMerchantCode).bind(2, "绿叶生活超市").bind(3, "0571-88886666").bind(4, "谢谢惠顾，欢迎再次光临!");
    // Features: points rules and choice, swipe passwords, all four card kinds, advisers and packages at
    // registration; the service counter shows its staff columns.
    merchant.bind(5, int64_t{0x1}).bind(6, int64_t{0x8000000 | 0x10000 | 0x1000 | 0x1 | 0x2 | 0x20 | 0x40 | 0x80000 | 0x4000000});
    // Integer flags are bound as int64_t and the REAL columns as doubles: points_per_100 is 1.0
    // and default_discount is 9.5.
    merchant.bind(7, int64_t{0x3C000 | 0x2});
    merchant.bind(8, int64_t{0x7FFFFFFF}).bind(9, int64_t{0xC00}).bind(10, int64_t{2}).bind(11, 1.0);
    merchant.bind(12, 9.5).bind(13, int64_t{0}).bind(14, "").bind(15, "生日+爱好+单位+地址+备注");
    merchant.bind(16, int64_t{0x1F}).bind(17, "*").bind(18, "112").bind(19, int64_t{0x7FF});
    if (!merchant.run()) return false;
    // The shop's status also falls to its default of 0.
    Statement shop = db.prepare("INSERT INTO shops(merchant_code, code, name, options) VALUES(?,?,?,?)");
    if (!shop.bind(1, kMerchantCode).bind(2, kShopCode).bind(3, "西湖店").bind(4, int64_t{0x1}).run())
        return false;
    Statement user = db.prepare(
        "INSERT INTO users(name, password_md5, merchant_code, shop_code, operator_code) VALUES(?,?,?,?,?)");
    // Md5Hex of the demo password fills password_md5. status, login_type and ip_check_exempt take
    // their defaults (0, 2 and 0).
    user.bind(1, kCashierName).bind(2, WexoCommon::Md5Hex(kCashierPassword)).bind(3, kMerchantCode);
    if (!user.bind(4, kShopCode).bind(5, "001").run()) return false;
    Statement address =
        db.prepare("INSERT INTO login_addresses(merchant_code, shop_code, address) VALUES(?,?,?)");
    // Registers only the loopback address for the demo shop.
    if (!address.bind(1, kMerchantCode).bind(2, kShopCode).bind(3, "127.0.0.1").run()) return false;
    Statement rule = db.prepare(
        "INSERT INTO points_rules(merchant_code, shop_code, rule_kind, amount_per_point, rule_points, "
        "rule_name)"
        " VALUES(?,?,?,?,?,?)");
    // Rule kind 1 sets amount_per_point to 10.0 and gives 1 point, matching its name; kind 2
    // leaves amount_per_point at 0 and gives a flat 5 points.
    if (!rule.bind(1, kMerchantCode).bind(2, kShopCode).bind(3, int64_t{1}).bind(4, 10.0).bind(5, int64_t{1}).bind(6, "每10元积1分").run())
        return false;
    // The same statement is bound again for the second rule, and the result of that insert is the
    // function's result.
    return rule.bind(1, kMerchantCode).bind(2, kShopCode).bind(3, int64_t{2}).bind(4, 0.0).bind(5, int64_t{5}).bind(6, "每次消费送5分").run();
}

}  // namespace Server
