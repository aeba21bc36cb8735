// Member account bookings: CONSUME, RECHARGE, GIVE_POINTS and the give-points items.
//
// A booking handler reads as its steps: check the request and load what it names (a refusal, or the
// booking to make), book it (nullopt on a storage failure), reply.
#include <cmath>
#include <limits>

#include "common/Md5.h"
#include "server/data/Money.h"
#include "server/handlers/MemberBooking.h"

namespace Server {
namespace {

using namespace MemberBooking;
using Protocol::ConsumeResult;
using Protocol::GivePointsResult;
using Protocol::RechargeResult;

// A walk-in consumption must carry this card number, and its digest is built with the empty
// password's digest.
constexpr const char* kWalkInCard = "000000";
// Replies carry points as uint32, so any booking that would lift a member's points above this is
// refused; for example, 4294967290 held plus 10 gives InformationError.
constexpr int64_t kMaxPoints = std::numeric_limits<uint32_t>::max();

// Wire values of consumeKind: 3 and 4 are walk-ins with no member row, and the others book against
// a member. Only kCardBalance takes money from the balance, and only kPointsRedemption takes
// points away.
enum ConsumeKind : uint8_t {
    kCardBalance = 1,
    kPointsRedemption = 2,
    kWalkInCash = 3,
    kWalkInBankCard = 4,
    kMemberCash = 5,
    kMemberBankCard = 6,
};

// The digest the cashier computes for a consumption: card, amount "%0.2f", points "%d", password digest.
// Either text of the amount is accepted (see YuanTextAsSent).
bool consumeDigestMatches(const Protocol::ConsumeRequest& request, int64_t payFen,
                          const std::string& password) {
    // The points are printed as a signed int to match the cashier's "%d", and the digest is tried
    // with both the recomputed and the as-sent amount text; a match on either is enough.
    std::string points = std::to_string(static_cast<int32_t>(request.pointsToAdd));
    for (const std::string& amount : {YuanText(payFen), YuanTextAsSent(request.payAmount)})
        if (sameDigest(WexoCommon::Md5Hex(request.cardNumber + amount + points + password),
                       request.checkDigest))
            return true;
    return false;
}

bool rechargeDigestMatches(const Protocol::RechargeRequest& request, int64_t rechargeFen, int64_t bonusFen,
                           const std::string& password) {
    // All four pairings of the recharge text and the bonus text are tried, so a cashier that
    // formatted only one of the two amounts differently still matches.
    for (const std::string& recharge : {YuanText(rechargeFen), YuanTextAsSent(request.rechargeAmount)})
        for (const std::string& bonus : {YuanText(bonusFen), YuanTextAsSent(request.bonusAmount)})
            if (sameDigest(WexoCommon::Md5Hex(request.cardNumber + recharge + bonus + password),
                           request.checkDigest))
                return true;
    return false;
}

std::string bookedAtText(const Now& at) {
    // The date number and the time number are joined by one space, as every booking reply carries
    // them.
    return std::to_string(at.date) + " " + std::to_string(at.time);
}

// Stores the member's balance and points after the booking and the booking's row: the serial, or nullopt
// on a storage failure.
std::optional<std::string> bookForMember(HandlerContext& context, const Booking& booking, const Now& at) {
    // The balance and points are stored first and the row is inserted only if that succeeds;
    // either failure yields nullopt.
    if (!StoreBalanceAndPoints(context.db, *booking.memberId, booking.balanceAfterFen, booking.pointsAfter))
        return std::nullopt;
    return insertBooking(context, booking, at);
}

Protocol::ConsumeReply bookedReply(const std::string& serial, const MemberRow* member, int64_t balanceFen,
                                   int64_t points, uint8_t kind, const Now& at) {
    // Shared by CONSUME and RECHARGE. A walk-in passes a null member, so the name is empty and the
    // balance and points are zero.
    Protocol::ConsumeReply reply;
    reply.serialNumber = serial;
    reply.pointsAfter = static_cast<uint32_t>(points);
    reply.balanceAfter = static_cast<float>(balanceFen);
    reply.memberName = member ? member->record.memberName : "";
    reply.bookingKind = kind;
    reply.bookedAt = bookedAtText(at);
    return reply;
}

// The command's refusal of a member in this state, or nullopt when the member may book.
template <class Result>
std::optional<Result> memberRefusal(MemberState state, Result unknown, Result frozen, Result expired,
                                    Result other) {
    // Usable is the only state that lets the member book; the return after the switch catches any
    // value outside the enum.
    switch (state) {
        case MemberState::Usable:
            return std::nullopt;
        case MemberState::Deleted:
            return unknown;
        case MemberState::Frozen:
            return frozen;
        case MemberState::Expired:
            return expired;
        case MemberState::NotActivated:
            return other;
    }
    return other;
}

// The member a card names, unless deleted.
std::optional<MemberRow> cardMember(HandlerContext& context, const std::string& cardNumber) {
    // The lookup is scoped by the session's merchant, not the request's, so a card of another
    // merchant is never found. A deleted member reads as no member.
    std::optional<MemberRow> member = LoadMemberByCard(context.db, context.session.merchantCode, cardNumber);
    if (member && member->record.status == kMemberDeleted) return std::nullopt;
    return member;
}

// ---- CONSUME ----

bool isWalkIn(uint8_t consumeKind) {
    return consumeKind == kWalkInCash || consumeKind == kWalkInBankCard;
}

bool isMemberPayment(uint8_t consumeKind) {
    return consumeKind == kCardBalance || consumeKind == kPointsRedemption || consumeKind == kMemberCash ||
           consumeKind == kMemberBankCard;
}

// The booking a well-formed consumption makes before the member is known, or nullopt.
std::optional<Booking> consumeBooking(HandlerContext& context, const Protocol::ConsumeRequest& request) {
    // Both amounts must pass fenOf, so a negative or oversized amount makes the whole request
    // malformed.
    std::optional<int64_t> payFen = fenOf(request.payAmount);
    std::optional<int64_t> beforeFen = fenOf(request.beforeDiscountAmount);
    // Points travel as the cashier's int: a negative number typed for a redemption arrives above 2^31.
    int32_t points = static_cast<int32_t>(request.pointsToAdd);
    // A redemption must take at least one point, while the other kinds may add zero; for example,
    // a redemption with points = 0 is refused.
    bool pointsValid = points >= 0 && (request.consumeKind != kPointsRedemption || points > 0);
    // Any failure here gives nullopt, which HandleConsume turns into InformationError before any
    // member is loaded.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) ||
        !(isWalkIn(request.consumeKind) || isMemberPayment(request.consumeKind)) || !payFen || !beforeFen ||
        !std::isfinite(request.discount1) || !pointsValid || !isHexDigest(request.checkDigest))
        return std::nullopt;
    Booking booking;
    booking.kind = "consume";
    booking.serialPrefix = 'C';
    booking.cardNumber = request.cardNumber;
    booking.consumeKind = request.consumeKind;
    booking.beforeDiscountFen = *beforeFen;
    booking.discount = request.discount1 / 100.0;  // the wire carries the discount x 100
    booking.amountFen = *payFen;
    booking.note = request.note;
    return booking;
}

Protocol::ConsumeReply consumeWalkIn(HandlerContext& context, const Protocol::ConsumeRequest& request,
                                     const Booking& booking) {
    // A walk-in has no password: the cashier's digest must be the one of the empty password.
    if (request.cardNumber != kWalkInCard ||
        !consumeDigestMatches(request, booking.amountFen, WexoCommon::Md5Hex("")))
        return Refusal<Protocol::ConsumeReply>(ConsumeResult::InformationError);
    Now at = now();
    std::optional<std::string> serial = insertBooking(context, booking, at);
    if (!serial) return Refusal<Protocol::ConsumeReply>(Protocol::kStorageFailureResult);
    return bookedReply(*serial, nullptr, 0, 0, request.consumeKind, at);
}

// Checks the member's consumption and completes the booking with its balance and points; the refusal when
// it may not be booked.
std::optional<ConsumeResult> loadMemberConsume(HandlerContext& context,
                                               const Protocol::ConsumeRequest& request, Booking& booking,
                                               MemberRow& member) {
    // The card is checked first, then the digest, then the member's state, then the amounts. A
    // frozen card sent with a wrong password therefore gets WrongPassword, not MemberFrozen.
    std::optional<MemberRow> found = cardMember(context, request.cardNumber);
    if (!found) return ConsumeResult::NoSuchCard;
    if (!consumeDigestMatches(request, booking.amountFen, passwordDigestOf(*found)))
        return ConsumeResult::WrongPassword;
    if (auto code = memberRefusal(StateOf(*found, TodayNumber()), ConsumeResult::NoSuchCard,
                                  ConsumeResult::MemberFrozen, ConsumeResult::MemberExpired,
                                  ConsumeResult::InformationError))
        return code;
    int64_t points = request.pointsToAdd;
    // A redemption only subtracts, so it needs no kMaxPoints check; for example, 30 held with 50
    // asked gives PointsShort.
    if (request.consumeKind == kPointsRedemption) {
        if (found->points < points) return ConsumeResult::PointsShort;
        booking.pointsChange = -points;
    } else {
        // Only a card-balance payment moves money. For example, 5000 fen held and 6000 asked gives
        // BalanceShort, while cash and bank card (kinds 5 and 6) only add points.
        if (request.consumeKind == kCardBalance) {
            if (found->balanceFen < booking.amountFen) return ConsumeResult::BalanceShort;
            booking.balanceChangeFen = -booking.amountFen;
        }
        if (found->points + points > kMaxPoints) return ConsumeResult::InformationError;
        booking.pointsChange = points;
    }
    // The caller's member is filled only when the booking is allowed. For example, 10000 fen and
    // 40 points, paying 2500 from the balance and adding 25 points, gives 7500 and 65.
    member = *found;
    booking.memberId = member.id;
    booking.balanceAfterFen = member.balanceFen + booking.balanceChangeFen;
    booking.pointsAfter = member.points + booking.pointsChange;
    return std::nullopt;
}

Protocol::ConsumeReply consumeMember(HandlerContext& context, const Protocol::ConsumeRequest& request,
                                     Booking booking) {
    MemberRow member;
    if (auto refusal = loadMemberConsume(context, request, booking, member))
        return Refusal<Protocol::ConsumeReply>(*refusal);
    Now at = now();
    std::optional<std::string> serial = bookForMember(context, booking, at);
    if (!serial) return Refusal<Protocol::ConsumeReply>(Protocol::kStorageFailureResult);
    return bookedReply(*serial, &member, booking.balanceAfterFen, booking.pointsAfter, request.consumeKind,
                       at);
}

// ---- RECHARGE ----

// Checks the recharge and loads its member: the booking to make, or the refusal.
std::optional<RechargeResult> loadRecharge(HandlerContext& context, const Protocol::RechargeRequest& request,
                                           Booking& booking, MemberRow& member) {
    std::optional<int64_t> rechargeFen = fenOf(request.rechargeAmount);
    std::optional<int64_t> bonusFen = fenOf(request.bonusAmount);
    // Only payKind 1 or 2 is accepted, and the recharge must be above zero while the bonus may be
    // zero.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) ||
        (request.payKind != 1 && request.payKind != 2) || !rechargeFen || *rechargeFen <= 0 || !bonusFen ||
        !isHexDigest(request.checkDigest))
        return RechargeResult::InformationError;
    std::optional<MemberRow> found = cardMember(context, request.cardNumber);
    if (!found) return RechargeResult::NoSuchCard;
    if (!rechargeDigestMatches(request, *rechargeFen, *bonusFen, passwordDigestOf(*found)))
        return RechargeResult::WrongPassword;
    MemberState state = StateOf(*found, TodayNumber());
    // Frozen is tested before the card type, so a frozen card that is not a stored-value card gets
    // CardFrozen. The switch then maps Expired to CardExpired and NotActivated to
    // InformationError.
    if (state == MemberState::Frozen) return RechargeResult::CardFrozen;
    if (found->record.cardType != kStoredValueCard) return RechargeResult::NotStoredValueCard;
    if (auto code = memberRefusal(state, RechargeResult::NoSuchCard, RechargeResult::CardFrozen,
                                  RechargeResult::CardExpired, RechargeResult::InformationError))
        return code;
    member = *found;
    booking.kind = "recharge";
    booking.serialPrefix = 'R';
    booking.memberId = member.id;
    booking.cardNumber = request.cardNumber;
    booking.payKind = request.payKind;
    booking.amountFen = *rechargeFen;
    booking.bonusFen = *bonusFen;
    // The bonus goes into the balance along with the recharge; for example, 10000 plus 2000 fen
    // adds 12000. Points are unchanged.
    booking.balanceChangeFen = *rechargeFen + *bonusFen;
    booking.balanceAfterFen = member.balanceFen + booking.balanceChangeFen;
    booking.pointsAfter = member.points;
    return std::nullopt;
}

// ---- GIVE_POINTS ----

// Checks the gift and loads its member: the booking to make, or the refusal.
std::optional<GivePointsResult> loadGift(HandlerContext& context, const Protocol::GivePointsRequest& request,
                                         Booking& booking, MemberRow& member) {
    // Read as signed, a wire value above 2^31 becomes negative and is refused by points <= 0.
    int32_t points = static_cast<int32_t>(request.pointsGiven);
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || points <= 0 ||
        !isHexDigest(request.checkDigest))
        return GivePointsResult::InformationError;
    std::optional<MemberRow> found = cardMember(context, request.cardNumber);
    if (!found) return GivePointsResult::NoSuchMember;
    std::string digest =
        WexoCommon::Md5Hex(request.cardNumber + std::to_string(points) + passwordDigestOf(*found));
    if (!sameDigest(digest, request.checkDigest)) return GivePointsResult::WrongPassword;
    // Points may be given to an expired card: the command has no refusal for it.
    MemberState state = StateOf(*found, TodayNumber());
    if (state == MemberState::Frozen) return GivePointsResult::MemberFrozen;
    if (state == MemberState::NotActivated || found->points + points > kMaxPoints)
        return GivePointsResult::InformationError;
    member = *found;
    booking.kind = "give_points";
    booking.serialPrefix = 'P';
    booking.memberId = member.id;
    booking.cardNumber = request.cardNumber;
    booking.pointsChange = points;
    // A gift leaves the balance as it was and changes only the points.
    booking.balanceAfterFen = member.balanceFen;
    booking.pointsAfter = member.points + points;
    return std::nullopt;
}

Protocol::GivePointsReply giftReply(const std::string& serial, const MemberRow& member,
                                    const Booking& booking, const Now& at) {
    Protocol::GivePointsReply reply;
    reply.serialNumber = serial;
    reply.pointsAfter = static_cast<uint32_t>(booking.pointsAfter);
    reply.memberName = member.record.memberName;
    reply.bookedAt = bookedAtText(at);
    return reply;
}

}  // namespace

Protocol::ConsumeReply HandleConsume(HandlerContext& context, const Protocol::ConsumeRequest& request) {
    // A malformed request gets InformationError. A well-formed one is split by its kind into a
    // walk-in or a member consumption.
    std::optional<Booking> booking = consumeBooking(context, request);
    if (!booking) return Refusal<Protocol::ConsumeReply>(ConsumeResult::InformationError);
    return isWalkIn(request.consumeKind) ? consumeWalkIn(context, request, *booking)
                                         : consumeMember(context, request, *booking);
}

Protocol::RechargeReply HandleRecharge(HandlerContext& context, const Protocol::RechargeRequest& request) {
    Booking booking;
    MemberRow member;
    if (auto refusal = loadRecharge(context, request, booking, member))
        return Refusal<Protocol::RechargeReply>(*refusal);
    Now at = now();
    std::optional<std::string> serial = bookForMember(context, booking, at);
    if (!serial) return Refusal<Protocol::RechargeReply>(Protocol::kStorageFailureResult);
    // The reply's kind byte is the recharge's payKind, not a consume kind.
    return bookedReply(*serial, &member, booking.balanceAfterFen, booking.pointsAfter, request.payKind, at);
}

Protocol::GivePointsReply HandleGivePoints(HandlerContext& context,
                                           const Protocol::GivePointsRequest& request) {
    Booking booking;
    MemberRow member;
    if (auto refusal = loadGift(context, request, booking, member))
        return Refusal<Protocol::GivePointsReply>(*refusal);
    Now at = now();
    std::optional<std::string> serial = bookForMember(context, booking, at);
    if (!serial) return Refusal<Protocol::GivePointsReply>(Protocol::kStorageFailureResult);
    return giftReply(*serial, member, booking, at);
}

Protocol::GetGivePointsItemsReply HandleGetGivePointsItems(
    HandlerContext& context, const Protocol::GetGivePointsItemsRequest& request) {
    Protocol::GetGivePointsItemsReply reply;
    // A request for another merchant or shop gets an empty reply with a zero header and no refusal
    // byte.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    const std::string where =
        " FROM give_points_items WHERE merchant_code = ? AND (shop_code = '' OR shop_code = ?)";
    Statement count = context.db.prepare("SELECT COUNT(*)" + where);
    count.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
    // The header is the total number of matching items, whatever page is asked for.
    reply.items.header = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;
    Statement rows = context.db.prepare("SELECT id, shop_code, item_name, item_points" + where +
                                        " ORDER BY id LIMIT ? OFFSET ?");
    rows.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
    // At most 1000 rows are returned; firstRow is the offset into the list ordered by id.
    rows.bind(3, int64_t{std::min<uint32_t>(request.rowCount, 1000)}).bind(4, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::GivePointsItem item;
        item.itemKey = std::to_string(rows.columnInt(0));
        item.merchantCode = context.session.merchantCode;
        item.shopScope = rows.columnText(1).empty() ? "*" : rows.columnText(1);
        item.itemName = rows.columnText(2);
        item.itemPoints = static_cast<uint32_t>(rows.columnInt(3));
        reply.items.items.push_back(item);
    }
    return reply;
}

}  // namespace Server
