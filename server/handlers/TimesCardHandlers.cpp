// Punch cards: GET_TIMES_CARD_NAMES, GET_TIMES_CARD_DETAILS, BUY_TIMES, TIMES_ITEM_CONSUME and
// ADD_TIMES_COMMISSION.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "common/Md5.h"
#include "server/data/Money.h"
#include "server/handlers/PrepaidBooking.h"

namespace Server {
namespace {

using namespace PrepaidBooking;

std::string lowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The punch-card check digest: MD5 hex of the card number followed by the password digest.
bool checkDigestMatches(const MemberRow& member, std::string_view checkDigest) {
    // The stored swipe-password digest is lowered before it is hashed, so its letter case never
    // changes the result; a member with no stored digest is hashed as if the digest were the MD5
    // hex of the empty text.
    const std::string& stored = member.record.swipePasswordDigest;
    std::string passwordDigest = stored.empty() ? WexoCommon::Md5Hex("") : lowerCase(stored);
    // Only the request's digest is lowered before comparing; the left side is the MD5 hex of the
    // card number followed directly by the password digest, with no separator.
    return WexoCommon::Md5Hex(member.record.cardNumber + passwordDigest) == lowerCase(checkDigest);
}

// One member's punch-card item joined with its card kind: remaining is the uses left on this
// member's item, and unitPriceFen is the kind's price per use from times_cards.
struct TimesItemRow {
    int64_t id = 0;
    int64_t timesCardId = 0;
    std::string name;
    int64_t remaining = 0;
    int64_t unitPriceFen = 0;
};

// Finds the item only when it belongs to this merchant and this member, so a valid key of another
// member's item gives nullopt just like an unknown one; columns are read in the order of the
// TimesItemRow fields.
std::optional<TimesItemRow> loadTimesItem(Database& db, const std::string& merchantCode, int64_t memberId,
                                          int64_t itemId) {
    Statement select = db.prepare(
        "SELECT t.id, c.id, c.name, t.remaining, c.unit_price_fen FROM member_times t"
        " JOIN times_cards c ON c.id = t.times_card_id WHERE t.id = ? AND t.merchant_code = ? AND "
        "t.member_id = ?");
    select.bind(1, itemId).bind(2, merchantCode).bind(3, memberId);
    std::optional<TimesItemRow> item;
    if (select.step())
        item = TimesItemRow{select.columnInt(0), select.columnInt(1), select.columnText(2),
                            select.columnInt(3), select.columnInt(4)};
    return item;
}

// Only kinds with status 0 are found, so a disabled kind's name counts as unknown.
std::optional<int64_t> timesCardIdOf(Database& db, const std::string& merchantCode, const std::string& name) {
    Statement kind =
        db.prepare("SELECT id FROM times_cards WHERE merchant_code = ? AND name = ? AND status = 0");
    kind.bind(1, merchantCode).bind(2, name);
    if (!kind.step()) return std::nullopt;
    return kind.columnInt(0);
}

// ---- BUY_TIMES ----

using BuyResult = Protocol::BuyTimesResult;

// A purchase checked and loaded before anything changes.
struct TimesPurchase {
    // Filled only after every check in loadPurchase passes; on a refusal it may hold just the
    // moment.
    MemberRow member;
    int64_t timesCardId = 0;
    int64_t amountFen = 0;
    Moment moment;
};

// Returns a refusal code, or nullopt after filling purchase; nothing is written here, so every
// refusal leaves the database as it was. The order of the checks decides which code a request with
// several faults gets.
std::optional<BuyResult> loadPurchase(HandlerContext& context, const Protocol::BuyTimesRequest& request,
                                      TimesPurchase& purchase) {
    // An empty amountFen, when bookable rejects the paid amount, is refused below as an
    // information error.
    std::optional<int64_t> amountFen = bookable(request.paidAmount, YuanToFen(request.paidAmount));
    // A purchase must buy at least one use; bonus uses may be zero; both counts are capped at
    // kMaxUsesPerBooking.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) ||
        !isPaymentKind(request.consumeKind) || !amountFen || request.buyTimes == 0 ||
        request.buyTimes > kMaxUsesPerBooking || request.bonusTimes > kMaxUsesPerBooking)
        return BuyResult::InformationError;
    // One moment is taken for the whole purchase: the expiry check, the booking and the reply all
    // use it.
    purchase.moment = now();
    std::optional<MemberRow> member = LoadMemberByCard(context.db, request.merchantCode, request.cardNumber);
    // passwordMatches is false when no member was found; memberRefusal then picks NoSuchMember
    // from the codes below.
    bool passwordMatches = member && CardPasswordMatches(*member, request.passwordDigest);
    if (auto code = memberRefusal(member, passwordMatches, purchase.moment.date,
                                  MemberCodes<BuyResult>{BuyResult::NoSuchMember, BuyResult::WrongPassword,
                                                         BuyResult::MemberFrozen, BuyResult::CardExpired}))
        return code;
    // Points cards cannot buy punch cards.
    if (member->record.cardType == kPointsCard) return BuyResult::PointsCard;
    std::optional<int64_t> timesCardId = timesCardIdOf(context.db, request.merchantCode, request.timesName);
    if (!timesCardId) return BuyResult::NoSuchTimesName;
    // The balance is checked only when paying from the card balance; other payment kinds are not
    // checked against any balance here.
    if (request.consumeKind == kPayByCardBalance && member->balanceFen < *amountFen)
        return BuyResult::BalanceShort;
    purchase.member = *member;
    purchase.timesCardId = *timesCardId;
    purchase.amountFen = *amountFen;
    return std::nullopt;
}

// The member's punch-card item of one kind after a purchase.
struct MemberTimes {
    // The member_times row id, used as the booking's subject.
    int64_t id = 0;
    // The item's remaining uses after this purchase's uses were added.
    int64_t total = 0;
};

// Adds the bought and bonus uses to the member's item of the kind (made when missing); nullopt on a storage
// failure.
std::optional<MemberTimes> addUses(Database& db, const Protocol::BuyTimesRequest& request,
                                   const TimesPurchase& purchase) {
    // Relies on a unique key on (member_id, times_card_id): a new item starts with the uses, an
    // existing one gets them added, and RETURNING gives the row id and the new total either way.
    Statement add = db.prepare(
        "INSERT INTO member_times(merchant_code, member_id, times_card_id, remaining) VALUES(?,?,?,?)"
        " ON CONFLICT(member_id, times_card_id) DO UPDATE SET remaining = remaining + excluded.remaining"
        " RETURNING id, remaining");
    add.bind(1, request.merchantCode).bind(2, purchase.member.id).bind(3, purchase.timesCardId);
    // Widened to int64_t before adding. Example: buying 10 with 2 bonus on an item with 5 left
    // stores and returns 17.
    add.bind(4, int64_t{request.buyTimes} + request.bonusTimes);
    std::optional<MemberTimes> times;
    if (add.step()) times = MemberTimes{add.columnInt(0), add.columnInt(1)};
    // Success needs a returned row, no error, and a second step that finishes the statement
    // without another row or an error.
    bool added = times && !add.failed() && !add.step() && !add.failed();
    return added ? times : std::nullopt;
}

// Takes the payment and stores the booking: its serial, or nullopt on a storage failure.
std::optional<std::string> bookPurchase(HandlerContext& context, const Protocol::BuyTimesRequest& request,
                                        const TimesPurchase& purchase, const MemberTimes& times) {
    // Payment is taken only after the uses were added; a failed payment gives nullopt before any
    // booking is stored.
    if (!takePayment(context.db, purchase.member, request.consumeKind, purchase.amountFen))
        return std::nullopt;
    // Records the kind, shop, member, item, card name, payment kind, amount, bought and bonus
    // counts and the item's total after the purchase.
    Booking booking{"buy_times",        request.shopCode,    purchase.member.id, times.id,
                    request.timesName,  request.consumeKind, purchase.amountFen, request.buyTimes,
                    request.bonusTimes, times.total};
    // Purchases get serials through storeNewBooking with the "TB" prefix, uses with "TC".
    return storeNewBooking(context, "TB", booking, purchase.moment);
}

Protocol::BuyTimesReply purchaseReply(const Protocol::BuyTimesRequest& request, const TimesPurchase& purchase,
                                      const MemberTimes& times, const std::string& serial) {
    Protocol::BuyTimesReply reply;
    reply.serialNumber = serial;
    reply.cardNumber = purchase.member.record.cardNumber;
    reply.memberName = purchase.member.record.memberName;
    reply.consumeKind = request.consumeKind;
    reply.bookedAt = purchase.moment.text;
    reply.boughtName = request.timesName;
    // HandleBuyTimes refuses totals beyond the uint32_t range before this runs, so the cast keeps
    // the value.
    reply.totalTimes = static_cast<uint32_t>(times.total);
    return reply;
}

// ---- TIMES_ITEM_CONSUME ----

using UseResult = Protocol::TimesItemConsumeResult;

// A use of punch-card uses checked and loaded before anything changes.
struct TimesUse {
    // Filled only after all checks in loadTimesUse pass.
    MemberRow member;
    TimesItemRow item;
    Moment moment;
};

// Returns a refusal code, or nullopt after filling use; like loadPurchase it writes nothing.
std::optional<UseResult> loadTimesUse(HandlerContext& context,
                                      const Protocol::TimesItemConsumeRequest& request, TimesUse& use) {
    // At least one use and at most kMaxUsesPerBooking, checked before any lookup.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || request.useTimes == 0 ||
        request.useTimes > kMaxUsesPerBooking)
        return UseResult::InformationError;
    use.moment = now();
    std::optional<MemberRow> member = LoadMemberByCard(context.db, request.merchantCode, request.cardNumber);
    // A use is authorised by checkDigestMatches, a digest tied to the card number, not by the
    // plain password digest that purchases send.
    bool passwordMatches = member && checkDigestMatches(*member, request.checkDigest);
    // The reply has no code for an expired card: it is refused as an information error.
    if (auto code =
            memberRefusal(member, passwordMatches, use.moment.date,
                          MemberCodes<UseResult>{UseResult::NoSuchMember, UseResult::WrongPassword,
                                                 UseResult::MemberFrozen, UseResult::InformationError}))
        return code;
    // An unparseable key and a key of an item that is not this member's both end as NoSuchItem.
    std::optional<int64_t> itemId = parseKey(request.timesKey);
    std::optional<TimesItemRow> item =
        itemId ? loadTimesItem(context.db, request.merchantCode, member->id, *itemId) : std::nullopt;
    if (!item) return UseResult::NoSuchItem;
    // Example: 3 uses left and 5 asked for gives TimesShort; 5 left and 5 asked for passes and
    // leaves 0.
    if (item->remaining < request.useTimes) return UseResult::TimesShort;
    use.member = *member;
    use.item = *item;
    return std::nullopt;
}

// Takes the uses off the item and stores the booking: its serial, or nullopt on a storage failure.
std::optional<std::string> bookTimesUse(HandlerContext& context,
                                        const Protocol::TimesItemConsumeRequest& request,
                                        const TimesUse& use) {
    // The new count comes from the row read in loadTimesUse and is written as an absolute value,
    // not subtracted in SQL.
    int64_t remaining = use.item.remaining - request.useTimes;
    Statement update = context.db.prepare("UPDATE member_times SET remaining = ? WHERE id = ?");
    if (!update.bind(1, remaining).bind(2, use.item.id).run()) return std::nullopt;
    // The booking records the item as subject, the count used and the count left after.
    Booking booking{"times_consume", request.shopCode, use.member.id, use.item.id, use.item.name};
    booking.quantity = request.useTimes;
    booking.remainingAfter = remaining;
    return storeNewBooking(context, "TC", booking, use.moment);
}

Protocol::TimesItemConsumeReply timesUseReply(const Protocol::TimesItemConsumeRequest& request,
                                              const TimesUse& use, const std::string& serial) {
    Protocol::TimesItemConsumeReply reply;
    reply.serialNumber = serial;
    reply.cardNumber = use.member.record.cardNumber;
    reply.memberName = use.member.record.memberName;
    reply.timesItemName = use.item.name;
    reply.bookedAt = use.moment.text;
    // Same arithmetic as bookTimesUse; never negative, since loadTimesUse refused items with fewer
    // uses than asked.
    reply.remainingAfterTimes = static_cast<uint32_t>(use.item.remaining - request.useTimes);
    return reply;
}

// ---- ADD_TIMES_COMMISSION ----

using CommissionResult = Protocol::AddTimesCommissionResult;
// Upper limit on staff in one commission request; an empty staff list is refused as well.
constexpr size_t kMaxCommissionStaff = 20;

// One staff member's part of a commission.
struct CommissionShare {
    // Points into request.staff.items, so a share is valid only while the request lives;
    // bookCommission uses it within the same handler call.
    const Protocol::CommissionStaff* staff = nullptr;
    // The rate kind from rateKindOf, 1 or 2, not the raw value sent.
    int64_t assignKind = 0;
    // The percentage from times_commission_rules for the card kind, staff level and rate kind.
    double percent = 0;
};

// The consumption a commission is for, and every staff member's share, checked before anything changes.
struct Commission {
    // The prepaid_bookings row of the times_consume booking named by the serial.
    int64_t bookingId = 0;
    TimesItemRow item;
    // Empty when alreadyBooked is set, since the staff are then not checked again.
    std::vector<CommissionShare> shares;
    bool alreadyBooked = false;  // the same commission was booked for this use before
};

// Staff the customer asked for (1) earn the asked-for rate; everyone else the in-turn rate (2).
int64_t rateKindOf(uint8_t assignKind) {
    // Any value other than 1, such as 0 or 3, earns the in-turn rate.
    return assignKind == 1 ? 1 : 2;
}

// A commission's staff as (staff key, level, rate kind), in order.
using StaffShareKey = std::tuple<std::string, int64_t, int64_t>;

// Sorted so a comparison with bookedShares ignores the order the staff were sent in; duplicate
// staff are kept and so must repeat the same way.
std::vector<StaffShareKey> requestedShares(const Protocol::AddTimesCommissionRequest& request) {
    std::vector<StaffShareKey> shares;
    for (const Protocol::CommissionStaff& staff : request.staff.items)
        shares.emplace_back(staff.staffId, int64_t{staff.staffLevel}, rateKindOf(staff.assignKind));
    std::sort(shares.begin(), shares.end());
    return shares;
}

// Built in the same tuple shape and sorted the same way as requestedShares, so equal sets of
// shares compare equal.
std::vector<StaffShareKey> bookedShares(Database& db, int64_t bookingId) {
    Statement rows =
        db.prepare("SELECT staff_key, staff_level, assign_kind FROM times_commissions WHERE booking_id = ?");
    rows.bind(1, bookingId);
    std::vector<StaffShareKey> shares;
    while (rows.step()) shares.emplace_back(rows.columnText(0), rows.columnInt(1), rows.columnInt(2));
    std::sort(shares.begin(), shares.end());
    return shares;
}

// The times_consume booking the serial names: this card's, of this item, of this many uses.
std::optional<int64_t> timesConsumption(Database& db, const Protocol::AddTimesCommissionRequest& request,
                                        int64_t memberId, int64_t itemId) {
    // The serial alone is not enough: the booking must also be this merchant's, this member's, of
    // this item and of exactly this many uses, or nullopt is returned.
    Statement consumption = db.prepare(
        "SELECT id FROM prepaid_bookings WHERE serial_number = ? AND kind = 'times_consume'"
        " AND merchant_code = ? AND member_id = ? AND subject_id = ? AND quantity = ?");
    consumption.bind(1, request.serialNumber).bind(2, request.merchantCode).bind(3, memberId);
    consumption.bind(4, itemId).bind(5, int64_t{request.useTimes});
    if (!consumption.step()) return std::nullopt;
    return consumption.columnInt(0);
}

// Checks the staff against the session's shop, not a shop in the request, so staff of another shop
// of the same merchant are refused.
bool isShopStaff(const HandlerContext& context, const std::string& staffKey) {
    Statement known =
        context.db.prepare("SELECT 1 FROM staff WHERE staff_key = ? AND merchant_code = ? AND shop_code = ?");
    known.bind(1, staffKey).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    return known.step();
}

// A rule exists per card kind, staff level and rate kind; a missing rule gives nullopt, which the
// caller refuses as NoCommissionRate.
std::optional<double> commissionPercent(Database& db, int64_t timesCardId, int64_t staffLevel,
                                        int64_t assignKind) {
    Statement rule = db.prepare(
        "SELECT percent FROM times_commission_rules WHERE times_card_id = ? AND staff_level = ? AND "
        "assign_kind = ?");
    rule.bind(1, timesCardId).bind(2, staffLevel).bind(3, assignKind);
    if (!rule.step()) return std::nullopt;
    return rule.columnDouble(0);
}

std::optional<CommissionResult> loadCommission(HandlerContext& context,
                                               const Protocol::AddTimesCommissionRequest& request,
                                               Commission& commission) {
    Database& db = context.db;
    // Only the session merchant is checked here, not the shop.
    if (!IsSessionMerchant(context, request.merchantCode) || request.staff.items.empty() ||
        request.staff.items.size() > kMaxCommissionStaff)
        return CommissionResult::InformationError;
    std::optional<MemberRow> member = LoadMemberByCard(db, request.merchantCode, request.cardNumber);
    std::optional<int64_t> itemId = parseKey(request.timesKey);
    // A missing member, key, consumption or item all give the same InformationError, so the reply
    // does not tell them apart.
    if (!member || !itemId) return CommissionResult::InformationError;
    std::optional<int64_t> bookingId = timesConsumption(db, request, member->id, *itemId);
    // The item is loaded only once the consumption booking was found.
    std::optional<TimesItemRow> item =
        bookingId ? loadTimesItem(db, request.merchantCode, member->id, *itemId) : std::nullopt;
    if (!item) return CommissionResult::InformationError;
    commission.bookingId = *bookingId;
    commission.item = *item;
    // One commission per use: the same one sent again (its answer was lost) is the success it was, any
    // other is refused.
    const std::vector<StaffShareKey> booked = bookedShares(db, *bookingId);
    // Because both lists are sorted, a repeat listing the same staff in another order still
    // matches; a change in any staff key, level or rate kind is refused.
    if (!booked.empty()) {
        if (booked != requestedShares(request)) return CommissionResult::InformationError;
        commission.alreadyBooked = true;
        return std::nullopt;
    }
    for (const Protocol::CommissionStaff& staff : request.staff.items) {
        // Every staff member is checked, with levels 1 to 3, before anything is written; the first
        // failing one ends the whole request.
        if (!isShopStaff(context, staff.staffId) || staff.staffLevel < 1 || staff.staffLevel > 3)
            return CommissionResult::InformationError;
        int64_t assignKind = rateKindOf(staff.assignKind);
        std::optional<double> percent =
            commissionPercent(db, item->timesCardId, staff.staffLevel, assignKind);
        if (!percent) return CommissionResult::NoCommissionRate;
        // The share keeps a pointer into the request rather than a copy of the staff entry.
        commission.shares.push_back({&staff, assignKind, *percent});
    }
    return std::nullopt;
}

// Stores every share; false on a storage failure.
[[nodiscard]] bool bookCommission(Database& db, const Protocol::AddTimesCommissionRequest& request,
                                  const Commission& commission) {
    // One prepared statement is rebound and run for each share.
    Statement insert = db.prepare(
        "INSERT INTO times_commissions(merchant_code, booking_id, staff_key, staff_level, assign_kind, "
        "percent,"
        " amount_fen) VALUES(?,?,?,?,?,?,?)");
    for (const CommissionShare& share : commission.shares) {
        // Worked through in double: unit price 2500 fen, 2 uses, 30 percent gives 1500 fen; with 1
        // use at 33.3 percent it is 832.5, which llround rounds away from zero to 833.
        double amountFen =
            static_cast<double>(commission.item.unitPriceFen) * request.useTimes * share.percent / 100.0;
        insert.bind(1, request.merchantCode).bind(2, commission.bookingId).bind(3, share.staff->staffId);
        insert.bind(4, int64_t{share.staff->staffLevel}).bind(5, share.assignKind).bind(6, share.percent);
        // Stops at the first insert that fails.
        if (!insert.bind(7, static_cast<int64_t>(std::llround(amountFen))).run()) return false;
    }
    return true;
}

}  // namespace

// Lists at most kMaxListRows active card kinds of the session's merchant in id order; another
// merchant's code gives an empty reply, not an error.
Protocol::GetTimesCardNamesReply HandleGetTimesCardNames(HandlerContext& context,
                                                         const Protocol::GetTimesCardNamesRequest& request) {
    Protocol::GetTimesCardNamesReply reply;
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    Statement rows = context.db.prepare(
        "SELECT id, name, unit_price_fen FROM times_cards WHERE merchant_code = ? AND status = 0 ORDER BY id"
        " LIMIT ?");
    rows.bind(1, request.merchantCode).bind(2, int64_t{kMaxListRows});
    while (rows.step()) {
        Protocol::TimesCardName name;
        name.merchantCode = request.merchantCode;
        // The key is the kind's row id as decimal text.
        name.timesCardKey = std::to_string(rows.columnInt(0));
        name.timesName = rows.columnText(1);
        // Fen are turned into yuan and then narrowed to float for the reply.
        name.unitPrice = static_cast<float>(FenToYuan(rows.columnInt(2)));
        reply.names.items.push_back(name);
    }
    return reply;
}

// Lists at most kMaxListRows of the member's items in id order; another merchant's code, an
// unknown card or a member listedMember rejects all give an empty reply.
Protocol::GetTimesCardDetailsReply HandleGetTimesCardDetails(
    HandlerContext& context, const Protocol::GetTimesCardDetailsRequest& request) {
    Protocol::GetTimesCardDetailsReply reply;
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    std::optional<MemberRow> member =
        listedMember(LoadMemberByCard(context.db, request.merchantCode, request.cardNumber));
    if (!member) return reply;
    Statement rows = context.db.prepare(
        "SELECT t.id, c.name, t.remaining, c.unit_price_fen FROM member_times t"
        " JOIN times_cards c ON c.id = t.times_card_id WHERE t.merchant_code = ? AND t.member_id = ?"
        " ORDER BY t.id LIMIT ?");
    rows.bind(1, request.merchantCode).bind(2, member->id).bind(3, int64_t{kMaxListRows});
    while (rows.step()) {
        Protocol::TimesItem item;
        item.timesKey = std::to_string(rows.columnInt(0));
        item.timesItemName = rows.columnText(1);
        // Remaining uses are narrowed to uint32_t for the reply.
        item.remainingTimes = static_cast<uint32_t>(rows.columnInt(2));
        item.cardNumber = member->record.cardNumber;
        item.itemRate = static_cast<float>(FenToYuan(rows.columnInt(3)));
        reply.items.items.push_back(item);
    }
    return reply;
}

// Runs in order: check and load, add the uses, check the total fits the reply, take payment and
// book, then build the reply.
Protocol::BuyTimesReply HandleBuyTimes(HandlerContext& context, const Protocol::BuyTimesRequest& request) {
    using Reply = Protocol::BuyTimesReply;
    TimesPurchase purchase;
    if (auto refusal = loadPurchase(context, request, purchase)) return Refusal<Reply>(*refusal);
    std::optional<MemberTimes> times = addUses(context.db, request, purchase);
    if (!times) return Refusal<Reply>(Protocol::kStorageFailureResult);
    // A total that does not fit the reply's uint32_t field is refused with an information error.
    if (times->total > std::numeric_limits<uint32_t>::max())
        return Refusal<Reply>(BuyResult::InformationError);
    std::optional<std::string> serial = bookPurchase(context, request, purchase, *times);
    if (!serial) return Refusal<Reply>(Protocol::kStorageFailureResult);
    return purchaseReply(request, purchase, *times, *serial);
}

// Checks and loads, takes the uses off and books, then builds the reply; a storage failure gives
// kStorageFailureResult.
Protocol::TimesItemConsumeReply HandleTimesItemConsume(HandlerContext& context,
                                                       const Protocol::TimesItemConsumeRequest& request) {
    using Reply = Protocol::TimesItemConsumeReply;
    TimesUse use;
    if (auto refusal = loadTimesUse(context, request, use)) return Refusal<Reply>(*refusal);
    std::optional<std::string> serial = bookTimesUse(context, request, use);
    if (!serial) return Refusal<Reply>(Protocol::kStorageFailureResult);
    return timesUseReply(request, use, *serial);
}

// A fresh commission and a matching repeat both answer with a default Reply.
Protocol::AddTimesCommissionReply HandleAddTimesCommission(
    HandlerContext& context, const Protocol::AddTimesCommissionRequest& request) {
    using Reply = Protocol::AddTimesCommissionReply;
    Commission commission;
    if (auto refusal = loadCommission(context, request, commission)) return Refusal<Reply>(*refusal);
    // A repeat of a commission already stored writes nothing more.
    if (commission.alreadyBooked) return Reply{};
    if (!bookCommission(context.db, request, commission))
        return Refusal<Reply>(Protocol::kStorageFailureResult);
    return Reply{};
}

}  // namespace Server
