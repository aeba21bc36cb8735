// The back office's members, card names, bookings, points items and check-ins: tables and demo data.
#include "server/data/DataAreas.h"

namespace Server {

const char* MemberSchema() {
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
CREATE INDEX IF NOT EXISTS members_by_ic_card ON members(merchant_code, ic_card_serial);
)sql";
}

bool SeedMemberDemo(Database&, const SeedOptions&) { return true; }

}  // namespace Server
