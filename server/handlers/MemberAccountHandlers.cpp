// Member account bookings: CONSUME, RECHARGE, GIVE_POINTS and the give-points items.
#include <cmath>
#include <limits>

#include "common/Md5.h"
#include "server/handlers/MemberBooking.h"

namespace Server {
namespace {

using namespace MemberBooking;

constexpr const char* kWalkInCard = "000000";
constexpr int64_t kMaxPoints = std::numeric_limits<uint32_t>::max();

enum ConsumeKind : uint8_t {
    kCardBalance = 1,
    kPointsRedemption = 2,
    kWalkInCash = 3,
    kWalkInBankCard = 4,
    kMemberCash = 5,
    kMemberBankCard = 6,
};

enum ConsumeResult : uint8_t {
    kConsumeUnknownCard = 1,
    kConsumeInsufficientBalance = 2,
    kConsumeInformationError = 3,
    kConsumeWrongPassword = 4,
    kConsumeFrozen = 5,
    kConsumeExpired = 6,
    kConsumeInsufficientPoints = 7,
};

enum RechargeResult : uint8_t {
    kRechargeUnknownCard = 1,
    kRechargeInformationError = 2,
    kRechargeFrozen = 3,
    kRechargeNotStoredValue = 4,
    kRechargeExpired = 5,
    kRechargeWrongPassword = 6,
};

enum GivePointsResult : uint8_t {
    kGiveWrongPassword = 1,
    kGiveUnknownMember = 2,
    kGiveInformationError = 3,
    kGiveFrozen = 4,
};

// The digest the cashier computes for a consumption: card, amount "%0.2f", points "%d", password digest.
// Either text of the amount is accepted (see yuanTextOf).
bool consumeDigestMatches(const Protocol::ConsumeRequest& request, int64_t payFen,
                          const std::string& password) {
    std::string points = std::to_string(static_cast<int32_t>(request.pointsToAdd));
    for (const std::string& amount : {yuanText(payFen), yuanTextOf(request.payAmount)})
        if (sameDigest(WexoCommon::Md5Hex(request.cardNumber + amount + points + password),
                       request.checkDigest))
            return true;
    return false;
}

bool rechargeDigestMatches(const Protocol::RechargeRequest& request, int64_t rechargeFen, int64_t bonusFen,
                           const std::string& password) {
    for (const std::string& recharge : {yuanText(rechargeFen), yuanTextOf(request.rechargeAmount)})
        for (const std::string& bonus : {yuanText(bonusFen), yuanTextOf(request.bonusAmount)})
            if (sameDigest(WexoCommon::Md5Hex(request.cardNumber + recharge + bonus + password),
                           request.checkDigest))
                return true;
    return false;
}

Protocol::ConsumeReply bookedReply(const std::string& serial, const MemberRow* member, int64_t balanceFen,
                                   int64_t points, uint8_t kind, const Now& at) {
    Protocol::ConsumeReply reply;
    reply.serialNumber = serial;
    reply.pointsAfter = static_cast<uint32_t>(points);
    reply.balanceAfter = static_cast<float>(balanceFen);
    reply.text1 = member ? member->record.memberName : "";
    reply.byte1 = kind;
    reply.text2 = std::to_string(at.date) + " " + std::to_string(at.time);
    return reply;
}

Protocol::ConsumeReply consumeWalkIn(HandlerContext& context, const Protocol::ConsumeRequest& request,
                                     const Booking& base) {
    // A walk-in has no password: the cashier's digest must be the one of the empty password.
    if (request.cardNumber != kWalkInCard ||
        !consumeDigestMatches(request, base.amountFen, WexoCommon::Md5Hex("")))
        return Refusal<Protocol::ConsumeReply>(kConsumeInformationError);
    Now at = now();
    std::optional<std::string> serial = insertBooking(context, base, at);
    if (!serial) return Refusal<Protocol::ConsumeReply>(kStorageFailure);
    return bookedReply(*serial, nullptr, 0, 0, request.consumeKind, at);
}

uint8_t memberRefusal(MemberState state, uint8_t unknown, uint8_t frozen, uint8_t expired, uint8_t other) {
    switch (state) {
        case MemberState::Usable:
            return 0;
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

Protocol::ConsumeReply consumeMember(HandlerContext& context, const Protocol::ConsumeRequest& request,
                                     Booking booking) {
    std::optional<MemberRow> member =
        LoadMemberByCard(context.db, context.session.merchantCode, request.cardNumber);
    if (!member || member->record.status == kMemberDeleted)
        return Refusal<Protocol::ConsumeReply>(kConsumeUnknownCard);
    if (!consumeDigestMatches(request, booking.amountFen, passwordDigestOf(*member)))
        return Refusal<Protocol::ConsumeReply>(kConsumeWrongPassword);
    if (uint8_t code = memberRefusal(StateOf(*member, TodayNumber()), kConsumeUnknownCard, kConsumeFrozen,
                                     kConsumeExpired, kConsumeInformationError))
        return Refusal<Protocol::ConsumeReply>(code);
    int64_t points = request.pointsToAdd;
    if (request.consumeKind == kPointsRedemption) {
        if (member->points < points) return Refusal<Protocol::ConsumeReply>(kConsumeInsufficientPoints);
        booking.pointsChange = -points;
    } else {
        if (request.consumeKind == kCardBalance) {
            if (member->balanceFen < booking.amountFen)
                return Refusal<Protocol::ConsumeReply>(kConsumeInsufficientBalance);
            booking.balanceChangeFen = -booking.amountFen;
        }
        if (member->points + points > kMaxPoints)
            return Refusal<Protocol::ConsumeReply>(kConsumeInformationError);
        booking.pointsChange = points;
    }
    booking.memberId = member->id;
    booking.balanceAfterFen = member->balanceFen + booking.balanceChangeFen;
    booking.pointsAfter = member->points + booking.pointsChange;
    Now at = now();
    std::optional<std::string> serial;
    if (!StoreBalanceAndPoints(context.db, member->id, booking.balanceAfterFen, booking.pointsAfter) ||
        !(serial = insertBooking(context, booking, at)))
        return Refusal<Protocol::ConsumeReply>(kStorageFailure);
    return bookedReply(*serial, &*member, booking.balanceAfterFen, booking.pointsAfter, request.consumeKind,
                       at);
}

}  // namespace

Protocol::ConsumeReply HandleConsume(HandlerContext& context, const Protocol::ConsumeRequest& request) {
    std::optional<int64_t> payFen = fenOf(request.payAmount);
    std::optional<int64_t> beforeFen = fenOf(request.beforeDiscountAmount);
    bool walkIn = request.consumeKind == kWalkInCash || request.consumeKind == kWalkInBankCard;
    bool member = request.consumeKind == kCardBalance || request.consumeKind == kPointsRedemption ||
                  request.consumeKind == kMemberCash || request.consumeKind == kMemberBankCard;
    // Points travel as the cashier's int: a negative number typed for a redemption arrives above 2^31.
    int32_t points = static_cast<int32_t>(request.pointsToAdd);
    bool pointsValid = points >= 0 && (request.consumeKind != kPointsRedemption || points > 0);
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || !(walkIn || member) || !payFen ||
        !beforeFen || !std::isfinite(request.discount1) || !pointsValid || !isHexDigest(request.checkDigest))
        return Refusal<Protocol::ConsumeReply>(kConsumeInformationError);
    Booking booking;
    booking.kind = "consume";
    booking.serialPrefix = 'C';
    booking.cardNumber = request.cardNumber;
    booking.consumeKind = request.consumeKind;
    booking.beforeDiscountFen = *beforeFen;
    booking.discount = request.discount1 / 100.0;
    booking.amountFen = *payFen;
    booking.note = request.note;
    return walkIn ? consumeWalkIn(context, request, booking) : consumeMember(context, request, booking);
}

Protocol::RechargeReply HandleRecharge(HandlerContext& context, const Protocol::RechargeRequest& request) {
    std::optional<int64_t> rechargeFen = fenOf(request.rechargeAmount);
    std::optional<int64_t> bonusFen = fenOf(request.bonusAmount);
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) ||
        (request.payKind != 1 && request.payKind != 2) || !rechargeFen || *rechargeFen <= 0 || !bonusFen ||
        !isHexDigest(request.checkDigest))
        return Refusal<Protocol::RechargeReply>(kRechargeInformationError);
    std::optional<MemberRow> member =
        LoadMemberByCard(context.db, context.session.merchantCode, request.cardNumber);
    if (!member || member->record.status == kMemberDeleted)
        return Refusal<Protocol::RechargeReply>(kRechargeUnknownCard);
    if (!rechargeDigestMatches(request, *rechargeFen, *bonusFen, passwordDigestOf(*member)))
        return Refusal<Protocol::RechargeReply>(kRechargeWrongPassword);
    MemberState state = StateOf(*member, TodayNumber());
    if (state == MemberState::Frozen) return Refusal<Protocol::RechargeReply>(kRechargeFrozen);
    if (member->record.cardType != kStoredValueCard)
        return Refusal<Protocol::RechargeReply>(kRechargeNotStoredValue);
    if (uint8_t code = memberRefusal(state, kRechargeUnknownCard, kRechargeFrozen, kRechargeExpired,
                                     kRechargeInformationError))
        return Refusal<Protocol::RechargeReply>(code);
    Booking booking;
    booking.kind = "recharge";
    booking.serialPrefix = 'R';
    booking.memberId = member->id;
    booking.cardNumber = request.cardNumber;
    booking.payKind = request.payKind;
    booking.amountFen = *rechargeFen;
    booking.bonusFen = *bonusFen;
    booking.balanceChangeFen = *rechargeFen + *bonusFen;
    booking.balanceAfterFen = member->balanceFen + booking.balanceChangeFen;
    booking.pointsAfter = member->points;
    Now at = now();
    std::optional<std::string> serial;
    if (!StoreBalanceAndPoints(context.db, member->id, booking.balanceAfterFen, booking.pointsAfter) ||
        !(serial = insertBooking(context, booking, at)))
        return Refusal<Protocol::RechargeReply>(kStorageFailure);
    return bookedReply(*serial, &*member, booking.balanceAfterFen, booking.pointsAfter, request.payKind, at);
}

Protocol::GivePointsReply HandleGivePoints(HandlerContext& context,
                                           const Protocol::GivePointsRequest& request) {
    int32_t points = static_cast<int32_t>(request.pointsGiven);
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || points <= 0 ||
        !isHexDigest(request.checkDigest))
        return Refusal<Protocol::GivePointsReply>(kGiveInformationError);
    std::optional<MemberRow> member =
        LoadMemberByCard(context.db, context.session.merchantCode, request.cardNumber);
    if (!member || member->record.status == kMemberDeleted)
        return Refusal<Protocol::GivePointsReply>(kGiveUnknownMember);
    std::string digest =
        WexoCommon::Md5Hex(request.cardNumber + std::to_string(points) + passwordDigestOf(*member));
    if (!sameDigest(digest, request.checkDigest))
        return Refusal<Protocol::GivePointsReply>(kGiveWrongPassword);
    // Points may be given to an expired card: the command has no refusal for it.
    MemberState state = StateOf(*member, TodayNumber());
    if (state == MemberState::Frozen) return Refusal<Protocol::GivePointsReply>(kGiveFrozen);
    if (state == MemberState::NotActivated || member->points + points > kMaxPoints)
        return Refusal<Protocol::GivePointsReply>(kGiveInformationError);
    Booking booking;
    booking.kind = "give_points";
    booking.serialPrefix = 'P';
    booking.memberId = member->id;
    booking.cardNumber = request.cardNumber;
    booking.pointsChange = points;
    booking.balanceAfterFen = member->balanceFen;
    booking.pointsAfter = member->points + points;
    Now at = now();
    std::optional<std::string> serial;
    if (!StoreBalanceAndPoints(context.db, member->id, booking.balanceAfterFen, booking.pointsAfter) ||
        !(serial = insertBooking(context, booking, at)))
        return Refusal<Protocol::GivePointsReply>(kStorageFailure);
    Protocol::GivePointsReply reply;
    reply.serialNumber = *serial;
    reply.pointsAfter = static_cast<uint32_t>(booking.pointsAfter);
    reply.text1 = member->record.memberName;
    reply.text2 = std::to_string(at.date) + " " + std::to_string(at.time);
    return reply;
}

Protocol::GetGivePointsItemsReply HandleGetGivePointsItems(
    HandlerContext& context, const Protocol::GetGivePointsItemsRequest& request) {
    Protocol::GetGivePointsItemsReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    const std::string where =
        " FROM give_points_items WHERE merchant_code = ? AND (shop_code = '' OR shop_code = ?)";
    Statement count = context.db.prepare("SELECT COUNT(*)" + where);
    count.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
    reply.items.header = count.step() ? static_cast<uint32_t>(count.columnInt(0)) : 0;
    Statement rows = context.db.prepare("SELECT id, shop_code, item_name, item_points" + where +
                                         " ORDER BY id LIMIT ? OFFSET ?");
    rows.bind(1, context.session.merchantCode).bind(2, context.session.shopCode);
    rows.bind(3, int64_t{std::min<uint32_t>(request.rowCount, 1000)}).bind(4, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::GivePointsItem item;
        item.text1 = std::to_string(rows.columnInt(0));
        item.text2 = context.session.merchantCode;
        item.text3 = rows.columnText(1).empty() ? "*" : rows.columnText(1);
        item.itemName = rows.columnText(2);
        item.itemPoints = static_cast<uint32_t>(rows.columnInt(3));
        reply.items.items.push_back(item);
    }
    return reply;
}

}  // namespace Server
