// Packages: GET_PACKAGES, GET_PACKAGE_DETAILS, ORDER_PACKAGE and PACKAGE_ITEM_CONSUME. Package item
// quantities are kept in hundredths.
#include <algorithm>
#include <string>

#include "common/Clock.h"
#include "server/data/Money.h"
#include "server/handlers/PrepaidBooking.h"

namespace Server {
namespace {

using namespace PrepaidBooking;

// The date `months` months after `date`, the day cut to the length of the month reached.
uint32_t addMonths(uint32_t date, uint32_t months) {
    // date is a YYYYMMDD number with month 1 to 12. The month is moved on as a zero-based index,
    // and then the day is cut to the last day of the month reached. For example, 20240131 plus 1
    // gives index 1, month 2 of leap 2024 and day min(31, 29), so 20240229; 20231115 plus 3 gives
    // index 13, so 20240215.
    uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    uint32_t index = month - 1 + months;
    year += index / 12;
    month = index % 12 + 1;
    static const uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: 2000 is a leap year and 1900 is not.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    uint32_t last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    return year * 10000 + month * 100 + std::min(day, last);
}

struct PackageRow {
    int64_t id = 0;
    std::string name;
    uint32_t periodMonths = 0;
};

std::optional<PackageRow> loadPackage(Database& db, std::string_view merchantCode, std::string_view key) {
    // Only packages with status 0 are found. A missing or retired key gives nullopt, which
    // loadOrder reports as NoSuchPackage.
    Statement select = db.prepare(
        "SELECT id, name, period_months FROM packages WHERE merchant_code = ? AND package_key = ? AND status "
        "= 0");
    select.bind(1, merchantCode).bind(2, key);
    std::optional<PackageRow> package;
    if (select.step())
        package =
            PackageRow{select.columnInt(0), select.columnText(1), static_cast<uint32_t>(select.columnInt(2))};
    return package;
}

// Gives the member a copy of the package and its items; returns the new member package's id or 0.
int64_t givePackage(Database& db, const std::string& merchantCode, const MemberRow& member,
                    const PackageRow& package, const Moment& moment, const std::string& serialNumber) {
    // A period of 0 months gives the unlimited end date, which isPast never treats as past.
    uint32_t expiry = package.periodMonths == 0 ? WexoCommon::kUnlimitedEndDate
                                                : addMonths(moment.date, package.periodMonths);
    Statement insert = db.prepare(
        "INSERT INTO member_packages(merchant_code, member_id, package_id, package_name, ordered_date,"
        " expiry_date, serial_number) VALUES(?,?,?,?,?,?,?)");
    insert.bind(1, merchantCode).bind(2, member.id).bind(3, package.id).bind(4, package.name);
    insert.bind(5, int64_t{moment.date}).bind(6, int64_t{expiry}).bind(7, serialNumber);
    if (!insert.run()) return 0;
    int64_t memberPackageId = db.lastInsertId();
    // The items are copied in one INSERT ... SELECT, and each item's full quantity_centi becomes
    // the member's remaining_centi. If either insert fails the function returns 0, which the
    // caller reports as a storage failure.
    Statement items = db.prepare(
        "INSERT INTO member_package_items(member_package_id, item_name, remaining_centi)"
        " SELECT ?, item_name, quantity_centi FROM package_items WHERE package_id = ? ORDER BY id");
    return items.bind(1, memberPackageId).bind(2, package.id).run() ? memberPackageId : 0;
}

struct PackageItemRow {
    int64_t id = 0;
    std::string itemName;
    int64_t remainingCenti = 0;
    std::string packageName;
    uint32_t expiryDate = 0;
};

// The item of one of the member's packages in use, or nullopt.
std::optional<PackageItemRow> loadPackageItem(Database& db, const std::string& merchantCode, int64_t memberId,
                                              int64_t itemId) {
    // The join requires the item to belong to an active package of this member and merchant. A
    // real id of another member's item therefore gives nullopt, just like an unknown id.
    Statement select = db.prepare(
        "SELECT i.id, i.item_name, i.remaining_centi, p.package_name, p.expiry_date FROM "
        "member_package_items i"
        " JOIN member_packages p ON p.id = i.member_package_id"
        " WHERE i.id = ? AND p.merchant_code = ? AND p.member_id = ? AND p.status = 0");
    select.bind(1, itemId).bind(2, merchantCode).bind(3, memberId);
    std::optional<PackageItemRow> item;
    if (select.step())
        item = PackageItemRow{select.columnInt(0), select.columnText(1), select.columnInt(2),
                              select.columnText(3), static_cast<uint32_t>(select.columnInt(4))};
    return item;
}

// Columns: package_key, name, price_fen, period_months.
Protocol::PackageOffer offerFrom(const Statement& row, const std::string& merchantCode) {
    Protocol::PackageOffer offer;
    // text2 repeats the package key. The price is read in fen and sent as yuan text with 元
    // appended.
    offer.packageKey = row.columnText(0);
    offer.merchantCode = merchantCode;
    offer.text2 = offer.packageKey;
    offer.offerText1 = row.columnText(1);
    offer.offerText2 = YuanText(row.columnInt(2)) + "元";
    offer.periodMonths = static_cast<uint32_t>(row.columnInt(3));
    return offer;
}

// Columns: item id, member package id, package_name, item_name, remaining_centi, expiry_date, ordered_date.
Protocol::PackageItem packageItemFrom(const Statement& row, const MemberRow& member, uint32_t today) {
    Protocol::PackageItem item;
    item.itemKey = std::to_string(row.columnInt(0));
    item.memberPackageKey = std::to_string(row.columnInt(1));
    item.cardNumber = member.record.cardNumber;
    item.memberName = member.record.memberName;
    item.packageName = row.columnText(2);
    item.packageItemName = row.columnText(3);
    // Remaining quantities are kept in hundredths, so 250 is sent as 2.5.
    item.remaining = fromHundredths(row.columnInt(4));
    item.expiryDate = static_cast<uint32_t>(row.columnInt(5));
    // valid becomes 0 once the expiry date is before today. Packages with the unlimited end date
    // always show 1.
    item.valid = isPast(item.expiryDate, today) ? 0 : 1;
    item.orderedDate = static_cast<uint32_t>(row.columnInt(6));
    return item;
}

// ---- ORDER_PACKAGE ----

using OrderResult = Protocol::OrderPackageResult;

// An order checked and loaded before anything changes.
struct PackageOrder {
    MemberRow member;
    PackageRow package;
    // Already scaled to fen and bounded by bookable.
    int64_t amountFen = 0;
    // One clock reading shared by the member checks, the package expiry and the booking row.
    Moment moment;
};

std::optional<OrderResult> loadOrder(HandlerContext& context, const Protocol::OrderPackageRequest& request,
                                     PackageOrder& order) {
    // The pay amount is turned into fen. It is refused when negative, when MoneyFen gives nullopt,
    // or when it is above 10^11 fen.
    std::optional<int64_t> amountFen = bookable(request.payAmount, MoneyFen(request.payAmount));
    // oldPackageMode accepts only 0 and 1. These shape checks run before any database read.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) ||
        !isPaymentKind(request.consumeKind) || request.oldPackageMode > 1 || !amountFen)
        return OrderResult::InformationError;
    order.moment = now();
    std::optional<MemberRow> member = LoadMemberById(context.db, request.merchantCode, request.memberId);
    // With no member the password counts as wrong, but memberRefusal reports the missing member
    // first.
    bool passwordMatches = member && CardPasswordMatches(*member, request.passwordDigest);
    if (auto code =
            memberRefusal(member, passwordMatches, order.moment.date,
                          MemberCodes<OrderResult>{OrderResult::NoSuchCard, OrderResult::WrongPassword,
                                                   OrderResult::MemberFrozen, OrderResult::MemberExpired}))
        return code;
    std::optional<PackageRow> package = loadPackage(context.db, request.merchantCode, request.packageKey);
    if (!package) return OrderResult::NoSuchPackage;
    // Only a card-balance payment needs funds; cash and bank-card orders skip this check. A
    // balance exactly equal to the amount is enough.
    if (request.consumeKind == kPayByCardBalance && member->balanceFen < *amountFen)
        return OrderResult::BalanceShort;
    // order is filled only when every check has passed, so callers may use it only after a nullopt
    // return.
    order.member = *member;
    order.package = *package;
    order.amountFen = *amountFen;
    return std::nullopt;
}

// Drops the old package when asked, gives the new one, takes the payment and stores the booking: its
// serial, or nullopt on a storage failure.
std::optional<std::string> bookOrder(HandlerContext& context, const Protocol::OrderPackageRequest& request,
                                     const PackageOrder& order) {
    Database& db = context.db;
    // Mode 0 retires every active package of the member before the new one is given. Mode 1 keeps
    // them, so the member can hold several at once.
    if (request.oldPackageMode == 0) {
        Statement drop = db.prepare(
            "UPDATE member_packages SET status = 1 WHERE merchant_code = ? AND member_id = ? AND status = 0");
        if (!drop.bind(1, request.merchantCode).bind(2, order.member.id).run()) return std::nullopt;
    }
    // The serial is reserved before the package is given, so the member package row carries the
    // same serial as the booking row.
    Reservation reservation = reserveBooking(db, "PO", order.moment.date);
    int64_t memberPackageId = givePackage(db, request.merchantCode, order.member, order.package, order.moment,
                                          reservation.serialNumber);
    Booking booking{"order_package",    request.shopCode,    order.member.id, memberPackageId,
                    order.package.name, request.consumeKind, order.amountFen};
    // The steps run in order: package, then payment, then booking row, and the first failure stops
    // the rest. The booking's subject is the new member package.
    if (memberPackageId == 0 || !takePayment(db, order.member, request.consumeKind, order.amountFen) ||
        !storeBooking(context, reservation, booking, order.moment))
        return std::nullopt;
    return reservation.serialNumber;
}

Protocol::OrderPackageReply orderReply(const Protocol::OrderPackageRequest& request,
                                       const PackageOrder& order, const std::string& serial) {
    Protocol::OrderPackageReply reply;
    reply.serialNumber = serial;
    reply.cardNumber = order.member.record.cardNumber;
    reply.memberName = order.member.record.memberName;
    reply.consumeKind = request.consumeKind;
    reply.bookedAt = order.moment.text;
    reply.orderedPackageName = order.package.name;
    return reply;
}

// ---- PACKAGE_ITEM_CONSUME ----

using ItemResult = Protocol::PackageItemConsumeResult;

// A use of a package item checked and loaded before anything changes.
struct PackageItemUse {
    MemberRow member;
    PackageItemRow item;
    int64_t quantityCenti = 0;
    Moment moment;
};

std::optional<ItemResult> loadItemUse(HandlerContext& context,
                                      const Protocol::PackageItemConsumeRequest& request,
                                      PackageItemUse& use) {
    // Quantities are kept in hundredths, so 1.5 becomes 150. Zero is refused, so every use takes
    // something off.
    std::optional<int64_t> quantity = bookable(request.quantity, ScaledInteger(request.quantity, 100));
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || !quantity || *quantity == 0)
        return ItemResult::InformationError;
    use.moment = now();
    std::optional<MemberRow> member = LoadMemberById(context.db, request.merchantCode, request.memberId);
    bool passwordMatches = member && CardPasswordMatches(*member, request.passwordDigest);
    if (auto code =
            memberRefusal(member, passwordMatches, use.moment.date,
                          MemberCodes<ItemResult>{ItemResult::NoSuchCard, ItemResult::WrongPassword,
                                                  ItemResult::MemberFrozen, ItemResult::MemberExpired}))
        return code;
    // A malformed key is treated like an unknown item.
    std::optional<int64_t> itemId = parseKey(request.itemKey);
    std::optional<PackageItemRow> item =
        itemId ? loadPackageItem(context.db, request.merchantCode, member->id, *itemId) : std::nullopt;
    if (!item) return ItemResult::NoSuchItem;
    // Expiry is checked before quantity, so an expired item reports ItemExpired even when its
    // quantity is also short.
    if (isPast(item->expiryDate, use.moment.date)) return ItemResult::ItemExpired;
    // Using exactly the remaining quantity is allowed and leaves 0.
    if (item->remainingCenti < *quantity) return ItemResult::QuantityShort;
    use.member = *member;
    use.item = *item;
    use.quantityCenti = *quantity;
    return std::nullopt;
}

// Takes the quantity off the item and stores the booking: its serial, or nullopt on a storage failure.
std::optional<std::string> bookItemUse(HandlerContext& context,
                                       const Protocol::PackageItemConsumeRequest& request,
                                       const PackageItemUse& use) {
    // The new remainder is computed from the row loaded in loadItemUse and written as an absolute
    // value: 500 remaining less 150 stores 350.
    int64_t remaining = use.item.remainingCenti - use.quantityCenti;
    Statement update = context.db.prepare("UPDATE member_package_items SET remaining_centi = ? WHERE id = ?");
    if (!update.bind(1, remaining).bind(2, use.item.id).run()) return std::nullopt;
    Booking booking{"package_consume", request.shopCode, use.member.id, use.item.id, use.item.itemName};
    booking.quantity = use.quantityCenti;
    booking.remainingAfter = remaining;
    return storeNewBooking(context, "PC", booking, use.moment);
}

Protocol::PackageItemConsumeReply itemUseReply(const PackageItemUse& use, const std::string& serial) {
    Protocol::PackageItemConsumeReply reply;
    reply.serialNumber = serial;
    reply.cardNumber = use.member.record.cardNumber;
    reply.memberName = use.member.record.memberName;
    reply.packageName = use.item.packageName;
    reply.packageItemName = use.item.itemName;
    reply.bookedAt = use.moment.text;
    reply.quantityUsed = fromHundredths(use.quantityCenti);
    // Recomputed the same way as in bookItemUse, so the reply matches the stored remaining_after.
    reply.remainingAfter = fromHundredths(use.item.remainingCenti - use.quantityCenti);
    return reply;
}

}  // namespace

Protocol::GetPackagesReply HandleGetPackages(HandlerContext& context,
                                             const Protocol::GetPackagesRequest& request) {
    Protocol::GetPackagesReply reply;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    Statement total =
        context.db.prepare("SELECT COUNT(*) FROM packages WHERE merchant_code = ? AND status = 0");
    // header counts every active package of the merchant, while the page below holds at most 200
    // of them from firstRow on.
    reply.offers.header = static_cast<uint32_t>(countOf(total.bind(1, request.merchantCode)));
    Statement rows = context.db.prepare(
        "SELECT package_key, name, price_fen, period_months FROM packages WHERE merchant_code = ? AND status "
        "= 0"
        " ORDER BY id LIMIT ? OFFSET ?");
    rows.bind(1, request.merchantCode).bind(2, int64_t{std::min(request.rowCount, kMaxListRows)});
    rows.bind(3, int64_t{request.firstRow});
    while (rows.step()) reply.offers.items.push_back(offerFrom(rows, request.merchantCode));
    return reply;
}

Protocol::GetPackageDetailsReply HandleGetPackageDetails(HandlerContext& context,
                                                         const Protocol::GetPackageDetailsRequest& request) {
    Protocol::GetPackageDetailsReply reply;
    // Only the merchant is checked here, not the shop.
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    std::optional<MemberRow> member =
        listedMember(LoadMemberById(context.db, request.merchantCode, request.memberId));
    if (!member) return reply;
    Statement total = context.db.prepare(
        "SELECT COUNT(*) FROM member_package_items i JOIN member_packages p ON p.id = i.member_package_id"
        " WHERE p.merchant_code = ? AND p.member_id = ? AND p.status = 0");
    reply.items.header =
        static_cast<uint32_t>(countOf(total.bind(1, request.merchantCode).bind(2, member->id)));
    // Rows are ordered by package and then by item, so a package's items stay together and pages
    // keep their order.
    Statement rows = context.db.prepare(
        "SELECT i.id, p.id, p.package_name, i.item_name, i.remaining_centi, p.expiry_date, p.ordered_date"
        " FROM member_package_items i JOIN member_packages p ON p.id = i.member_package_id"
        " WHERE p.merchant_code = ? AND p.member_id = ? AND p.status = 0 ORDER BY p.id, i.id LIMIT ? OFFSET "
        "?");
    rows.bind(1, request.merchantCode).bind(2, member->id);
    rows.bind(3, int64_t{std::min(request.rowCount, kMaxListRows)}).bind(4, int64_t{request.firstRow});
    // One day number decides the valid flag of every row.
    uint32_t today = TodayNumber();
    while (rows.step()) reply.items.items.push_back(packageItemFrom(rows, *member, today));
    return reply;
}

Protocol::OrderPackageReply HandleOrderPackage(HandlerContext& context,
                                               const Protocol::OrderPackageRequest& request) {
    using Reply = Protocol::OrderPackageReply;
    PackageOrder order;
    // loadOrder checks everything before bookOrder writes anything, so a refusal returns its code
    // with nothing written.
    if (auto refusal = loadOrder(context, request, order)) return Refusal<Reply>(*refusal);
    std::optional<std::string> serial = bookOrder(context, request, order);
    if (!serial) return Refusal<Reply>(Protocol::kStorageFailureResult);
    return orderReply(request, order, *serial);
}

Protocol::PackageItemConsumeReply HandlePackageItemConsume(
    HandlerContext& context, const Protocol::PackageItemConsumeRequest& request) {
    using Reply = Protocol::PackageItemConsumeReply;
    PackageItemUse use;
    // Same two phases as ordering: every check first, then the writes.
    if (auto refusal = loadItemUse(context, request, use)) return Refusal<Reply>(*refusal);
    std::optional<std::string> serial = bookItemUse(context, request, use);
    if (!serial) return Refusal<Reply>(Protocol::kStorageFailureResult);
    return itemUseReply(use, *serial);
}

}  // namespace Server
