// The members table as every membership area reads it: loading a member within a merchant, the checks
// a booking makes (card password, frozen, expired) and the record the cashier receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/messages/MemberLookupMessages.h"
#include "server/Database.h"

namespace Server {

// The select list that ReadMemberRow expects, in this order (prefix it with a table alias if needed).
// Money columns (balance_fen) hold INTEGER fen; dates are year*10000+month*100+day, 19990101 = no limit.
inline constexpr const char* kMemberColumns =
    "id, merchant_code, shop_code, card_name, card_number, ic_card_serial, open_card_text, mobile,"
    " record_flags, card_auth_mode, card_type, query_password_md5, swipe_password_md5, home_phone, sex,"
    " birth_year, birth_month, birth_day, province, city, county, street_address, valid_from, valid_to,"
    " email, qq, member_name, identity_number, balance_fen, points, open_card_flag, card_level, discount,"
    " points_rate, adviser_key, status, photo_name, remark, ext_field1, ext_field2, ext_field3, ext_field4,"
    " ext_field5, referrer_mobile";

// Member status as stored and as the cashier shows it.
enum MemberStatus : uint8_t {
    kMemberNormal = 0,
    kMemberFrozen = 1,
    kMemberDeleted = 2,
    kMemberNotActivated = 3,
    kMemberDisabled = 4,
};

// Card types as stored and as the cashier shows them.
enum CardType : uint8_t {
    kStoredValueCard = 1,
    kPointsCard = 2,
    kPunchCard = 3,
    kPeriodCard = 4,
};

struct MemberRow {
    int64_t id = 0;                 // the member's identifier; memberId on the wire is its decimal text
    Protocol::MemberRecord record;  // as loaded; balance in fen; password digests included
    int64_t balanceFen = 0;
    int64_t points = 0;
};

// Whether a member may book now, in the order the checks apply.
enum class MemberState {
    Usable,
    Deleted,  // a deleted card counts as an unknown card
    Frozen,   // frozen or disabled
    NotActivated,
    Expired,  // validTo is a real date before today
};

// Reads the columns of kMemberColumns, starting at column `first`, from the current row.
MemberRow ReadMemberRow(const Statement& row, int first = 0);

// The member with this card number (exact match) in this merchant, or nullopt.
std::optional<MemberRow> LoadMemberByCard(Database& db, std::string_view merchantCode,
                                          std::string_view cardNumber);

// The member whose memberId (decimal id) is this text in this merchant, or nullopt.
std::optional<MemberRow> LoadMemberById(Database& db, std::string_view merchantCode,
                                        std::string_view memberId);

// True when `digest` (MD5 hex of the typed password, as the cashier sends it) matches the member's swipe
// password. A member without a password (empty stored digest) accepts the digest of the empty text. Case
// of the hex digits does not matter.
bool CardPasswordMatches(const MemberRow& member, std::string_view digest);

// True when validTo is a real end date (not 0, not 19990101) earlier than `today`.
bool IsExpired(const MemberRow& member, uint32_t today);

// Frozen and disabled members cannot book.
bool IsFrozen(const MemberRow& member);

// The member's state for a booking made on `today`.
MemberState StateOf(const MemberRow& member, uint32_t today);

// Today's date at UTC+8 as year*10000+month*100+day.
uint32_t TodayNumber();

// The record the cashier receives: password digests left empty (the cashier never reads them and the
// server never hands them out), memberId filled.
Protocol::MemberRecord ToMemberRecord(const MemberRow& member);

// A booking serial number: prefix + today's date (8 digits) + the next id of `table` (6 digits, more when
// needed), e.g. "C20240501000042". Unique as long as the row is inserted with that id in the same
// transaction. `table` is one of the program's own table names (it is part of the SQL, never request text).
std::string NextSerial(Database& db, const char* table, char prefix, uint32_t date);

// Stores a member's new balance and points; false on a database failure.
[[nodiscard]] bool StoreBalanceAndPoints(Database& db, int64_t memberId, int64_t balanceFen, int64_t points);

}  // namespace Server
