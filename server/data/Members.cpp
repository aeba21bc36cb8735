/*
 * Turns members rows into MemberRow values and answers the checks a booking makes about a member.
 * ReadMemberRow walks the kMemberColumns list with a running column index. Both loaders prepare a
 * SELECT of that list and pass the first row through loadOne. StateOf combines IsFrozen and
 * IsExpired in a fixed order. ToMemberRecord strips the password digests before a record is handed
 * out, and NextSerial and StoreBalanceAndPoints serve the write side of a booking.
 */
#include "server/data/Members.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "common/Clock.h"
#include "common/Md5.h"

namespace Server {
namespace {

// Each byte is cast to unsigned char before tolower, because passing a negative char, such as a
// UTF-8 byte, to tolower is undefined. In the default locale, non-ASCII bytes come back unchanged.
std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Compares without stopping at the first difference.
bool sameText(std::string_view a, std::string_view b) {
    // A length mismatch returns at once. For equal lengths, every byte's XOR is folded into
    // difference, so the loop always runs to the end.
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Only the first row is taken, and the statement is reset after its single step whether or not a
// row came back.
std::optional<MemberRow> loadOne(Statement& statement) {
    std::optional<MemberRow> member;
    if (statement.step()) member = ReadMemberRow(statement);
    statement.reset();
    return member;
}

}  // namespace

// Each lambda reads the column at the running index and then advances it. The assignments below
// must therefore follow kMemberColumns exactly: a column added to one and not the other shifts
// every later field.
MemberRow ReadMemberRow(const Statement& row, int first) {
    int column = first;
    auto text = [&] { return row.columnText(column++); };
    auto number = [&] { return row.columnInt(column++); };
    auto u32 = [&] { return static_cast<uint32_t>(number()); };
    auto u8 = [&] { return static_cast<uint8_t>(number()); };
    MemberRow member;
    Protocol::MemberRecord& r = member.record;
    member.id = number();
    r.merchantCode = text();
    r.shopCode = text();
    r.cardName = text();
    r.cardNumber = text();
    r.icCardSerial = text();
    r.reservedText2 = text();
    r.mobile = text();
    r.recordFlags = u32();
    r.cardAuthMode = u8();
    r.cardType = u8();
    r.queryPasswordDigest = text();
    r.swipePasswordDigest = text();
    r.homePhone = text();
    r.sex = u8();
    r.birthYear = u32();
    r.birthMonth = u32();
    r.birthDay = u32();
    r.province = text();
    r.city = text();
    r.county = text();
    r.streetAddress = text();
    r.validFrom = u32();
    r.validTo = u32();
    r.email = text();
    r.qq = text();
    r.memberName = text();
    r.identityNumber = text();
    member.balanceFen = number();
    member.points = number();
    // record.balance carries fen as a float, the way money travels (FenOnWire); the exact integer
    // stays in balanceFen.
    r.balance = static_cast<float>(member.balanceFen);
    // Negative points clamp to 0 for the unsigned wire field, so -30 becomes 0 on the record while
    // member.points keeps -30.
    r.points = static_cast<uint32_t>(std::max<int64_t>(member.points, 0));
    r.reservedByte1 = u8();
    r.cardLevel = text();
    // discount and pointsRate are read as double and narrowed to float.
    r.discount = static_cast<float>(row.columnDouble(column++));
    r.pointsRate = static_cast<float>(row.columnDouble(column++));
    r.adviserKey = text();
    r.status = u8();
    r.photoName = text();
    r.remark = text();
    r.extField1 = text();
    r.extField2 = text();
    r.extField3 = text();
    r.extField4 = text();
    r.extField5 = text();
    r.referrerMobile = text();
    // memberId is the decimal text of the row id, the form that LoadMemberById parses back.
    r.memberId = std::to_string(member.id);
    return member;
}

std::optional<MemberRow> LoadMemberByCard(Database& db, std::string_view merchantCode,
                                          std::string_view cardNumber) {
    Statement statement = db.prepare(std::string("SELECT ") + kMemberColumns +
                                     " FROM members WHERE merchant_code = ? AND card_number = ?");
    statement.bind(1, merchantCode).bind(2, cardNumber);
    return loadOne(statement);
}

std::optional<MemberRow> LoadMemberById(Database& db, std::string_view merchantCode,
                                        std::string_view memberId) {
    // Only 1 to 18 ASCII digits pass. Eighteen digits stay below the int64 maximum, so stoll
    // cannot go out of range, and text such as "12a" or "-5" gives nullopt before any query runs.
    if (memberId.empty() || memberId.size() > 18 ||
        !std::all_of(memberId.begin(), memberId.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    Statement statement = db.prepare(std::string("SELECT ") + kMemberColumns +
                                     " FROM members WHERE merchant_code = ? AND id = ?");
    statement.bind(1, merchantCode).bind(2, static_cast<int64_t>(std::stoll(std::string(memberId))));
    return loadOne(statement);
}

bool CardPasswordMatches(const MemberRow& member, std::string_view digest) {
    const std::string& stored = member.record.swipePasswordDigest;
    // With no stored password, the expected value is the MD5 hex of the empty text. Both sides are
    // lowercased, so hex digits in either case compare equal.
    std::string expected = stored.empty() ? WexoCommon::Md5Hex("") : lowerCase(stored);
    return sameText(expected, lowerCase(digest));
}

bool IsExpired(const MemberRow& member, uint32_t today) {
    uint32_t validTo = member.record.validTo;
    // 0 and kUnlimitedEndDate both mean no end. Date numbers compare correctly as integers, and
    // the strict < keeps a card valid on its validTo day itself.
    return validTo != 0 && validTo != WexoCommon::kUnlimitedEndDate && validTo < today;
}

bool IsFrozen(const MemberRow& member) {
    return member.record.status == kMemberFrozen || member.record.status == kMemberDisabled;
}

// The order matters. A deleted card reports Deleted even if it is also expired. Frozen and
// disabled come next, then any other status that is not normal (not activated, or an unknown
// code). Expiry is checked only for a normal card.
MemberState StateOf(const MemberRow& member, uint32_t today) {
    if (member.record.status == kMemberDeleted) return MemberState::Deleted;
    if (IsFrozen(member)) return MemberState::Frozen;
    if (member.record.status != kMemberNormal) return MemberState::NotActivated;
    if (IsExpired(member, today)) return MemberState::Expired;
    return MemberState::Usable;
}

uint32_t TodayNumber() {
    return WexoCommon::DateNumber(WexoCommon::NowUtc8());
}

Protocol::MemberRecord ToMemberRecord(const MemberRow& member) {
    Protocol::MemberRecord record = member.record;
    // Both digests are cleared on the copy, so a reply built from it carries no password data; the
    // MemberRow itself is unchanged.
    record.queryPasswordDigest.clear();
    record.swipePasswordDigest.clear();
    return record;
}

std::string NextSerial(Database& db, const char* table, char prefix, uint32_t date) {
    // MAX(id)+1 of the table, or 1 when the table is empty; if step fails, the id also falls back
    // to 1.
    Statement next = db.prepare(std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + table);
    int64_t id = next.step() ? next.columnInt(0) : 1;
    char serial[48];
    // The id pads to six digits (42 becomes 000042), and a longer id such as 1234567 prints in
    // full; 48 bytes hold the prefix, 8 date digits and any int64.
    std::snprintf(serial, sizeof serial, "%c%08u%06lld", prefix, date, static_cast<long long>(id));
    return serial;
}

bool StoreBalanceAndPoints(Database& db, int64_t memberId, int64_t balanceFen, int64_t points) {
    Statement update = db.prepare("UPDATE members SET balance_fen = ?, points = ? WHERE id = ?");
    // Success requires exactly one changed row, so an unknown memberId returns false just like a
    // database error.
    return update.bind(1, balanceFen).bind(2, points).bind(3, memberId).run() && db.changes() == 1;
}

}  // namespace Server
