/*
 * Helpers shared by the member booking and visit handlers: they turn wire money into fen, check
 * and compare hex digests, read the clock and insert a member_bookings row. A handler runs its
 * checks with fenOf, isHexDigest, passwordDigestOf and sameDigest, takes now() once, and passes
 * that same Now to insertBooking so the serial and the stored date agree.
 */
#include "server/handlers/MemberBooking.h"

#include <algorithm>
#include <cctype>

#include "common/Clock.h"
#include "common/Md5.h"
#include "server/data/Money.h"

namespace Server::MemberBooking {

// Anything below zero or above 1e11 fen is refused before MoneyFen converts the value; for
// example, -1 gives nullopt.
std::optional<int64_t> fenOf(float wireFen) {
    // 10^11 fen is a billion yuan: no single booking comes near it.
    if (wireFen < 0 || wireFen > 1e11f) return std::nullopt;
    return MoneyFen(wireFen);
}

bool isHexDigest(std::string_view text) {
    // Only the length and the character class are checked here, so "ABC…" and "abc…" both pass;
    // case is ignored later by sameDigest.
    return text.size() == 32 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string passwordDigestOf(const MemberRow& member) {
    const std::string& stored = member.record.swipePasswordDigest;
    // A member without a stored digest is checked against the digest of the empty password, so the
    // cashier sends that digest for a card that has no password.
    return stored.empty() ? WexoCommon::Md5Hex("") : stored;
}

bool sameDigest(std::string_view a, std::string_view b) {
    // Strings of different lengths never match, so a short digest cannot match a prefix.
    if (a.size() != b.size()) return false;
    unsigned difference = 0;
    // Every character is compared and the differences are ORed together, with no early exit, so a
    // mismatch anywhere makes the result nonzero; for example, "aB" and "Ab" match because both
    // sides are lowered first.
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned>(std::tolower(static_cast<unsigned char>(a[i])) ^
                                            std::tolower(static_cast<unsigned char>(b[i])));
    return difference == 0;
}

Now now() {
    // The date and time come from UTC+8 calendar time, not from the context's back-office clock.
    WexoCommon::CalendarTime time = WexoCommon::NowUtc8();
    return {WexoCommon::DateNumber(time), WexoCommon::TimeNumber(time)};
}

std::optional<std::string> insertBooking(HandlerContext& context, const Booking& booking, const Now& at) {
    // The serial is drawn for this table, prefix and booking date before the insert, so it is
    // taken even if the insert later fails.
    std::string serial = NextSerial(context.db, "member_bookings", booking.serialPrefix, at.date);
    Statement insert = context.db.prepare(
        "INSERT INTO member_bookings(serial_number, kind, merchant_code, shop_code, member_id, card_number,"
        " consume_kind, pay_kind, before_discount_fen, discount, amount_fen, bonus_fen, balance_change_fen,"
        " points_change, balance_after_fen, points_after, note, operator, booked_date, booked_time)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, serial).bind(2, booking.kind).bind(3, context.session.merchantCode);
    insert.bind(4, context.session.shopCode);
    // Walk-in bookings have no memberId and store NULL in member_id.
    if (booking.memberId)
        insert.bind(5, *booking.memberId);
    else
        insert.bindNull(5);
    insert.bind(6, booking.cardNumber)
        .bind(7, int64_t{booking.consumeKind})
        .bind(8, int64_t{booking.payKind});
    insert.bind(9, booking.beforeDiscountFen).bind(10, booking.discount).bind(11, booking.amountFen);
    insert.bind(12, booking.bonusFen).bind(13, booking.balanceChangeFen).bind(14, booking.pointsChange);
    insert.bind(15, booking.balanceAfterFen).bind(16, booking.pointsAfter).bind(17, booking.note);
    // The bind indexes 1 to 20 follow the column list above in order, so adding a column means
    // renumbering every bind after it.
    insert.bind(18, context.session.userName).bind(19, int64_t{at.date}).bind(20, int64_t{at.time});
    if (!insert.run()) return std::nullopt;
    return serial;
}

}  // namespace Server::MemberBooking
