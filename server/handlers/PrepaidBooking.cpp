/*
 * Implements the helpers that the package, punch-card and course bookings share: key and amount
 * checks, the clock reading of a request, card-balance payment and the rows of prepaid_bookings. A
 * booking first gets an id and serial from reserveBooking, then writes its row with storeBooking;
 * storeNewBooking does both in that order. A reservation only reads MAX(id) and writes nothing, so
 * its row must be stored before the next reservation is taken, or both get the same id.
 */
#include "server/handlers/PrepaidBooking.h"

#include <cstdio>

#include "common/Clock.h"
#include "server/data/Money.h"

namespace Server::PrepaidBooking {

std::optional<int64_t> parseKey(std::string_view key) {
    // At most 18 digits keeps the value below the int64 limit. A leading zero is refused, so "0"
    // and "007" both give nullopt.
    if (key.empty() || key.size() > 18 || key[0] == '0') return std::nullopt;
    int64_t id = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id;
}

std::optional<int64_t> bookable(float wire, std::optional<int64_t> scaled) {
    constexpr int64_t kMaxScaled = 100'000'000'000;
    // A negative wire value is refused even when its scaled form rounds to 0. The cap of 10^11 fen
    // is one billion yuan.
    if (wire < 0 || !scaled || *scaled > kMaxScaled) return std::nullopt;
    return scaled;
}

float fromHundredths(int64_t hundredths) {
    return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

bool isPaymentKind(uint8_t consumeKind) {
    return consumeKind == kPayCash || consumeKind == kPayBankCard || consumeKind == kPayByCardBalance;
}

Moment now() {
    WexoCommon::CalendarTime t = WexoCommon::NowUtc8();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    // The date number and the text both come from the same single reading, so they can never fall
    // on different sides of midnight.
    return {WexoCommon::DateNumber(t), text};
}

bool isPast(uint32_t endDate, uint32_t today) {
    return endDate != WexoCommon::kUnlimitedEndDate && endDate < today;
}

std::optional<MemberRow> listedMember(std::optional<MemberRow> member) {
    if (member && member->record.status == kMemberDeleted) return std::nullopt;
    return member;
}

bool takePayment(Database& db, const MemberRow& member, uint8_t consumeKind, int64_t amountFen) {
    // A zero amount, or any kind other than card balance, writes nothing and counts as success.
    // Points are written back unchanged.
    if (consumeKind != kPayByCardBalance || amountFen == 0) return true;
    return StoreBalanceAndPoints(db, member.id, member.balanceFen - amountFen, member.points);
}

Reservation reserveBooking(Database& db, const char* prefix, uint32_t today) {
    Statement last = db.prepare("SELECT IFNULL(MAX(id), 0) FROM prepaid_bookings");
    // The next id is MAX(id)+1, or 1 when the table is empty.
    int64_t id = last.step() ? last.columnInt(0) + 1 : 1;
    char serial[48];
    // %06lld pads the id to at least six digits. A larger id makes the serial longer instead of
    // cutting it.
    std::snprintf(serial, sizeof serial, "%s%08u%06lld", prefix, today, static_cast<long long>(id));
    return {id, serial};
}

bool storeBooking(HandlerContext& context, const Reservation& reservation, const Booking& b,
                  const Moment& moment) {
    Statement insert = context.db.prepare(
        "INSERT INTO prepaid_bookings(id, serial_number, kind, merchant_code, shop_code, member_id, "
        "subject_id,"
        " subject_name, consume_kind, amount_fen, quantity, bonus, remaining_after, course_time_id, operator,"
        " booked_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, reservation.id).bind(2, reservation.serialNumber).bind(3, b.kind);
    insert.bind(4, context.session.merchantCode).bind(5, b.shopCode).bind(6, b.memberId).bind(7, b.subjectId);
    insert.bind(8, b.subjectName).bind(9, int64_t{b.consumeKind}).bind(10, b.amountFen).bind(11, b.quantity);
    insert.bind(12, b.bonus).bind(13, b.remainingAfter).bind(14, b.courseTimeId);
    insert.bind(15, context.session.userName).bind(16, moment.text);
    return insert.run();
}

std::optional<std::string> storeNewBooking(HandlerContext& context, const char* prefix,
                                           const Booking& booking, const Moment& moment) {
    Reservation reservation = reserveBooking(context.db, prefix, moment.date);
    if (!storeBooking(context, reservation, booking, moment)) return std::nullopt;
    return reservation.serialNumber;
}

int64_t countOf(Statement& statement) {
    int64_t count = statement.step() ? statement.columnInt(0) : 0;
    // The statement is reset so it can be stepped again.
    statement.reset();
    return count;
}

}  // namespace Server::PrepaidBooking
