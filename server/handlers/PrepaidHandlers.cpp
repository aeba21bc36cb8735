// Packages, punch cards and courses: what members buy in advance and use up.
//
// Every booking checks before it changes anything, and the request's transaction is rolled back when the
// reply refuses, so a refused booking leaves no trace. Keys on the wire (itemKey, timesKey, courseOrderKey,
// courseScheduleKey, timeKey) are the decimal ids of the rows they name.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "common/Clock.h"
#include "common/Md5.h"
#include "server/data/Members.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

using WexoCommon::kUnlimitedEndDate;

// Serves the cashier's commands for goods members pay for in advance: packages and their items,
// punch-card uses with staff commissions, and course units. Each booking handler first checks the
// session and the request's numbers. It then loads the member through memberRefusal's ordered
// checks and loads the subject row, limited to the merchant and the member. Only then does it
// write the new remaining count, take any card-balance payment and store one prepaid_bookings row,
// whose id and serial number come from reserveBooking. List handlers limit a page to kMaxListRows
// rows, and some of them also report a total, counted by countOf, before paging.
constexpr uint32_t kMaxListRows = 200;
// Returned when a statement fails after every check has passed. It sits apart from each command's
// own enum codes, which run from 1 to at most 8.
constexpr uint8_t kStorageFailure = 255;  // a database failure; the cashier shows its "unknown error"
// Upper bound for the uses, bonus uses or course units in one request. It keeps sums such as
// buyTimes plus bonusTimes, and products such as unit price times uses, far from int64 limits.
constexpr int64_t kMaxUsesPerBooking = 100000;
// Ceiling of 1e11 for any scaled value. It is also the default ceiling in scaled, so quantities in
// hundredths share it.
constexpr double kMaxAmountFen = 1e11;

// Payment kinds of prepaid purchases.
constexpr uint8_t kPayByCardBalance = 1;
constexpr uint8_t kPayCash = 5;
constexpr uint8_t kPayBankCard = 6;

// The row id a key names: plain decimal digits without a leading zero, else nullopt.
std::optional<int64_t> parseKey(std::string_view key) {
    // At most 18 digits keeps id * 10 + digit below the int64 maximum of about 9.2e18. A leading
    // zero is refused so each id has exactly one spelling: "42" parses, but "042", "", "-4" and
    // "4a" all give nullopt, and so does "0" itself.
    if (key.empty() || key.size() > 18 || key[0] == '0') return std::nullopt;
    int64_t id = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        id = id * 10 + (c - '0');
    }
    return id;
}

// Money or a quantity scaled to an integer (fen, hundredths): nullopt unless finite and within [0, max].
std::optional<int64_t> scaled(double value, double factor, double max = kMaxAmountFen) {
    // The check runs on the product, so the ceiling applies to the scaled value. For example,
    // 12.345 with factor 100 gives 1234.5, which llround rounds half away from zero to 1235. NaN,
    // infinities and negative results are refused before any rounding.
    double result = value * factor;
    if (!std::isfinite(result) || result < 0 || result > max) return std::nullopt;
    return std::llround(result);
}

// Only cash, bank card and card balance are accepted. Any other consumeKind makes the buying
// handlers refuse with their information-error code.
bool isPaymentKind(uint8_t consumeKind) {
    return consumeKind == kPayCash || consumeKind == kPayBankCard || consumeKind == kPayByCardBalance;
}

// The moment of one request: its date for validity checks and its text for the booking rows.
struct Moment {
    // A YYYYMMDD number from DateNumber; addMonths splits it by 10000 and 100. It is compared
    // directly against stored end and expiry dates.
    uint32_t date = 0;
    std::string text;  // "YYYY-MM-DD HH:MM:SS"
};

Moment now() {
    // Taken once per request, so the validity checks, the date inside the serial number and the
    // booked_at text all describe the same instant.
    WexoCommon::CalendarTime t = WexoCommon::NowUtc8();
    char text[32];
    // The 32-byte buffer holds the 19 characters of a four-digit-year timestamp plus its
    // terminator. snprintf truncates rather than overflows for anything longer.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return {WexoCommon::DateNumber(t), text};
}

bool isPast(uint32_t endDate, uint32_t today) {
    // kUnlimitedEndDate never counts as past. Any other date is past only when strictly before
    // today, so something ending today can still be used today.
    return endDate != kUnlimitedEndDate && endDate < today;
}

// The date `months` months after `date`, the day cut to the length of the month reached.
uint32_t addMonths(uint32_t date, uint32_t months) {
    // Splits the YYYYMMDD number into parts: 20240131 becomes year 2024, month 1, day 31.
    uint32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
    // Uses a zero-based month index so the sum can carry into years. For example, month 11 plus 3
    // months gives index 13, so the year goes up by 1 and the month becomes 2.
    uint32_t index = month - 1 + months;
    year += index / 12;
    month = index % 12 + 1;
    static const uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap rule: years divisible by 4 are leap years, except centuries, which are leap
    // years only when divisible by 400.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    uint32_t last = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    // Example: 20240131 plus 1 month reaches February 2024, a leap year, so day 31 is cut to 29,
    // giving 20240229.
    return year * 10000 + month * 100 + std::min(day, last);
}

// ---- members ----

// The refusal codes one command gives for the member checks.
struct MemberCodes {
    // Each command numbers its refusals differently, so the caller passes its own enum values
    // here. None of them may be 0, because 0 means the member may book.
    uint8_t unknown;
    uint8_t wrongPassword;
    uint8_t frozen;  // also for cards not activated yet
    uint8_t expired;
};

// 0 when the member may book, else the command's code. Checks in order: known, password, frozen, expired.
uint8_t memberRefusal(const std::optional<MemberRow>& member, bool passwordMatches, uint32_t today,
                      const MemberCodes& codes) {
    // A missing or deleted member is reported as unknown before the password is looked at. So a
    // deleted card with a wrong password still reads as unknown.
    if (!member) return codes.unknown;
    MemberState state = StateOf(*member, today);
    if (state == MemberState::Deleted) return codes.unknown;
    // The password is checked before the frozen and expired states. A frozen card given a wrong
    // password therefore gets the wrongPassword code, not the frozen one.
    if (!passwordMatches) return codes.wrongPassword;
    if (state == MemberState::Frozen || state == MemberState::NotActivated) return codes.frozen;
    if (state == MemberState::Expired) return codes.expired;
    return 0;
}

std::optional<MemberRow> listedMember(std::optional<MemberRow> member) {
    // Hides deleted members from the list handlers, which then reply with an empty list, just as
    // for a member that does not exist.
    if (member && member->record.status == kMemberDeleted) return std::nullopt;
    return member;
}

std::string lowerCase(std::string_view text) {
    // Lowercases byte by byte. The cast through unsigned char keeps bytes above 127 within
    // tolower's valid input range.
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The punch-card check digest: MD5 hex of the card number followed by the password digest.
bool checkDigestMatches(const MemberRow& member, std::string_view checkDigest) {
    const std::string& stored = member.record.swipePasswordDigest;
    // A card with no stored digest is treated as having the Md5Hex of an empty text as its
    // password digest. This gives such cards a defined check digest too.
    std::string passwordDigest = stored.empty() ? WexoCommon::Md5Hex("") : lowerCase(stored);
    // Both digests are lowercased, so the client's hex digits may be in either case. The stored
    // digest is lowercased before hashing because its case changes the hashed text.
    return WexoCommon::Md5Hex(member.record.cardNumber + passwordDigest) == lowerCase(checkDigest);
}

// Takes a card-balance payment from the member; other kinds leave the balance alone.
[[nodiscard]] bool takePayment(Database& db, const MemberRow& member, uint8_t consumeKind,
                               int64_t amountFen) {
    // Cash and bank-card payments leave the balance alone, and a zero amount writes nothing. The
    // new balance is computed from the member row loaded earlier in the request. Both callers
    // refuse card-balance payments larger than balanceFen first, so the balance cannot go negative
    // here.
    if (consumeKind != kPayByCardBalance || amountFen == 0) return true;
    return StoreBalanceAndPoints(db, member.id, member.balanceFen - amountFen, member.points);
}

// ---- bookings ----

struct Booking {
    // The handlers fill Booking by position in braces, so reordering these fields would silently
    // shift values into other columns. The kind values stored are order_package, package_consume,
    // buy_times, times_consume and course_consume. HandleAddTimesCommission looks up consumptions
    // by times_consume.
    const char* kind;
    std::string shopCode;
    int64_t memberId = 0;
    // The meaning depends on kind: a member package id, a member package item id, a member_times
    // id or a course order id.
    int64_t subjectId = 0;
    std::string subjectName;
    uint8_t consumeKind = 0;
    int64_t amountFen = 0;
    // In hundredths for package items (150 is 1.5). Elsewhere it counts uses or course units; for
    // a package order it stays 0.
    int64_t quantity = 0;
    // Bonus uses, filled only by HandleBuyTimes.
    int64_t bonus = 0;
    // The count left after the booking. For a punch-card purchase it is the new total of uses.
    int64_t remainingAfter = 0;
    // Filled only for course consumption, with the chosen course time. Other kinds store 0.
    int64_t courseTimeId = 0;
};

// The id and serial number the next booking gets: the prefix, the date and the id ("PC20240315000042").
struct Reservation {
    int64_t id = 0;
    // The prefix names the kind: PO, PC, TB, TC or KC.
    std::string serialNumber;
};

Reservation reserveBooking(Database& db, const char* prefix, uint32_t today) {
    // The next id is one past the largest stored id, or 1 when the table is empty. storeBooking
    // then inserts the row with this explicit id.
    Statement last = db.prepare("SELECT IFNULL(MAX(id), 0) FROM prepaid_bookings");
    int64_t id = last.step() ? last.columnInt(0) + 1 : 1;
    char serial[48];
    // %08u of 20240315 and %06lld of 42 give "PC20240315000042". Ids longer than six digits simply
    // make the serial longer; the 48-byte buffer has room.
    std::snprintf(serial, sizeof serial, "%s%08u%06lld", prefix, today, static_cast<long long>(id));
    return {id, serial};
}

[[nodiscard]] bool storeBooking(HandlerContext& context, const Reservation& reservation, const Booking& b,
                                const Moment& moment) {
    // Sixteen placeholders, bound below in column order. The insert runs once, and its success
    // decides the caller's reply.
    Statement insert = context.db.prepare(
        "INSERT INTO prepaid_bookings(id, serial_number, kind, merchant_code, shop_code, member_id, "
        "subject_id,"
        " subject_name, consume_kind, amount_fen, quantity, bonus, remaining_after, course_time_id, operator,"
        " booked_at) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, reservation.id).bind(2, reservation.serialNumber).bind(3, b.kind);
    // The merchant code and, below, the operator come from the session, not from the request.
    insert.bind(4, context.session.merchantCode).bind(5, b.shopCode).bind(6, b.memberId).bind(7, b.subjectId);
    // The one-byte payment kind is widened to int64 so the integer bind is used.
    insert.bind(8, b.subjectName).bind(9, int64_t{b.consumeKind}).bind(10, b.amountFen).bind(11, b.quantity);
    insert.bind(12, b.bonus).bind(13, b.remainingAfter).bind(14, b.courseTimeId);
    insert.bind(15, context.session.userName).bind(16, moment.text);
    return insert.run();
}

// ---- packages ----

struct PackageRow {
    int64_t id = 0;
    std::string name;
    uint32_t periodMonths = 0;
};

std::optional<PackageRow> loadPackage(Database& db, std::string_view merchantCode, std::string_view key) {
    // Only active packages (status 0) can be ordered. If several rows match the key, the first row
    // returned is used.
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
    uint32_t expiry =
        package.periodMonths == 0 ? kUnlimitedEndDate : addMonths(moment.date, package.periodMonths);
    Statement insert = db.prepare(
        "INSERT INTO member_packages(merchant_code, member_id, package_id, package_name, ordered_date,"
        " expiry_date, serial_number) VALUES(?,?,?,?,?,?,?)");
    insert.bind(1, merchantCode).bind(2, member.id).bind(3, package.id).bind(4, package.name);
    insert.bind(5, int64_t{moment.date}).bind(6, int64_t{expiry}).bind(7, serialNumber);
    // Returns 0 on failure, which HandleOrderPackage treats as a storage failure.
    if (!insert.run()) return 0;
    int64_t memberPackageId = db.lastInsertId();
    // Copies each template item's quantity_centi as its starting remaining_centi, in the
    // template's id order. A package with no items still succeeds, with nothing to consume.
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
    // Taken from the member package, so every item of one package shares the same expiry.
    uint32_t expiryDate = 0;
};

// The item of one of the member's packages in use, or nullopt.
std::optional<PackageItemRow> loadPackageItem(Database& db, const std::string& merchantCode, int64_t memberId,
                                              int64_t itemId) {
    // Ownership is proven through the join on merchant and member. The status filter excludes
    // packages retired by an order with oldPackageMode 0, which sets them to status 1.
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

// ---- punch cards ----

struct TimesItemRow {
    int64_t id = 0;
    int64_t timesCardId = 0;
    std::string name;
    int64_t remaining = 0;
    int64_t unitPriceFen = 0;
};

std::optional<TimesItemRow> loadTimesItem(Database& db, const std::string& merchantCode, int64_t memberId,
                                          int64_t itemId) {
    // The card kind's status is not filtered here, so uses of a kind that is no longer offered
    // stay consumable. The unit price is read for commission amounts.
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

// ---- courses ----

struct CourseOrderRow {
    int64_t id = 0;
    int64_t courseId = 0;
    std::string courseName;
    int64_t remainingUnits = 0;
    uint32_t endDate = 0;
};

std::optional<CourseOrderRow> loadCourseOrder(Database& db, const HandlerContext& context, int64_t memberId,
                                              int64_t orderId) {
    // Limited to the session's shop as well as its merchant, so another shop's order for the same
    // member reads as unknown.
    Statement select = db.prepare(
        "SELECT o.id, o.course_id, c.name, o.remaining_units, o.end_date FROM course_orders o"
        " JOIN courses c ON c.id = o.course_id"
        " WHERE o.id = ? AND o.merchant_code = ? AND o.shop_code = ? AND o.member_id = ?");
    select.bind(1, orderId).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
    select.bind(4, memberId);
    std::optional<CourseOrderRow> order;
    if (select.step())
        order = CourseOrderRow{select.columnInt(0), select.columnInt(1), select.columnText(2),
                               select.columnInt(3), static_cast<uint32_t>(select.columnInt(4))};
    return order;
}

bool courseHasTime(Database& db, int64_t courseId, int64_t timeId) {
    // Confirms that the chosen time belongs to the order's course, so a time key from another
    // course is refused.
    Statement select = db.prepare("SELECT 1 FROM course_times WHERE id = ? AND course_id = ?");
    bool found = select.bind(1, timeId).bind(2, courseId).step();
    return found;
}

int64_t countOf(Statement& statement) {
    // Reads the single COUNT(*) row, or 0 when no row comes back. It resets afterwards so the
    // statement can be bound and stepped again.
    int64_t count = statement.step() ? statement.columnInt(0) : 0;
    statement.reset();
    return count;
}

}  // namespace

// ---- packages ----

Protocol::GetPackagesReply HandleGetPackages(HandlerContext& context,
                                             const Protocol::GetPackagesRequest& request) {
    Protocol::GetPackagesReply reply;
    // A session that does not match the merchant and shop gets an empty list, not a refusal.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    Statement total =
        context.db.prepare("SELECT COUNT(*) FROM packages WHERE merchant_code = ? AND status = 0");
    // The total of all active packages, reported whatever page is asked for.
    reply.offers.header = static_cast<uint32_t>(countOf(total.bind(1, request.merchantCode)));
    Statement rows = context.db.prepare(
        "SELECT package_key, name, price_fen, period_months FROM packages WHERE merchant_code = ? AND status "
        "= 0"
        " ORDER BY id LIMIT ? OFFSET ?");
    // rowCount is capped at 200, and firstRow becomes the SQL offset into the id order.
    rows.bind(1, request.merchantCode).bind(2, int64_t{std::min(request.rowCount, kMaxListRows)});
    rows.bind(3, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::PackageOffer offer;
        offer.packageKey = rows.columnText(0);
        offer.text1 = request.merchantCode;
        offer.text2 = offer.packageKey;
        offer.offerText1 = rows.columnText(1);
        char price[32];
        // Prices are stored in fen: 12345 is shown as "123.45元".
        std::snprintf(price, sizeof price, "%.2f元", static_cast<double>(rows.columnInt(2)) / 100.0);
        offer.offerText2 = price;
        offer.periodMonths = static_cast<uint32_t>(rows.columnInt(3));
        reply.offers.items.push_back(offer);
    }
    return reply;
}

Protocol::GetPackageDetailsReply HandleGetPackageDetails(HandlerContext& context,
                                                         const Protocol::GetPackageDetailsRequest& request) {
    Protocol::GetPackageDetailsReply reply;
    // Only the merchant is checked here, so any shop of the merchant may list a member's packages.
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    std::optional<MemberRow> member =
        listedMember(LoadMemberById(context.db, request.merchantCode, request.memberId));
    if (!member) return reply;
    Statement total = context.db.prepare(
        "SELECT COUNT(*) FROM member_package_items i JOIN member_packages p ON p.id = i.member_package_id"
        " WHERE p.merchant_code = ? AND p.member_id = ? AND p.status = 0");
    // Counts items, not packages, to match the rows listed below.
    reply.items.header =
        static_cast<uint32_t>(countOf(total.bind(1, request.merchantCode).bind(2, member->id)));
    Statement rows = context.db.prepare(
        "SELECT i.id, p.id, p.package_name, i.item_name, i.remaining_centi, p.expiry_date, p.ordered_date"
        " FROM member_package_items i JOIN member_packages p ON p.id = i.member_package_id"
        " WHERE p.merchant_code = ? AND p.member_id = ? AND p.status = 0 ORDER BY p.id, i.id LIMIT ? OFFSET "
        "?");
    rows.bind(1, request.merchantCode).bind(2, member->id);
    rows.bind(3, int64_t{std::min(request.rowCount, kMaxListRows)}).bind(4, int64_t{request.firstRow});
    uint32_t today = TodayNumber();
    while (rows.step()) {
        Protocol::PackageItem item;
        item.itemKey = std::to_string(rows.columnInt(0));
        item.text1 = std::to_string(rows.columnInt(1));
        item.text2 = member->record.cardNumber;
        item.text3 = member->record.memberName;
        item.packageName = rows.columnText(2);
        item.packageItemName = rows.columnText(3);
        // Remaining is stored in hundredths: 250 becomes 2.5.
        item.remaining = static_cast<float>(static_cast<double>(rows.columnInt(4)) / 100.0);
        item.expiryDate = static_cast<uint32_t>(rows.columnInt(5));
        // valid is 0 once the package's expiry date has passed, and 1 otherwise or when it never
        // expires.
        item.valid = isPast(item.expiryDate, today) ? 0 : 1;
        // Carries the package's ordered date.
        item.value1 = static_cast<uint32_t>(rows.columnInt(6));
        reply.items.items.push_back(item);
    }
    return reply;
}

Protocol::OrderPackageReply HandleOrderPackage(HandlerContext& context,
                                               const Protocol::OrderPackageRequest& request) {
    enum : uint8_t {
        kUnknownMember = 1,
        kUnknownPackage = 2,
        kInformationError = 3,
        kInsufficientBalance = 4,
        kFrozen = 5,
        kWrongPassword = 6,
        kExpired = 7,
    };
    using Reply = Protocol::OrderPackageReply;
    Database& db = context.db;
    // This handler scales by factor 1, so payAmount is rounded to a whole number as given and
    // checked against the same ceiling.
    std::optional<int64_t> amountFen = scaled(request.payAmount, 1.0);
    // oldPackageMode may only be 0 or 1.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) ||
        !isPaymentKind(request.consumeKind) || request.oldPackageMode > 1 || !amountFen)
        return Refusal<Reply>(kInformationError);
    Moment moment = now();
    std::optional<MemberRow> member = LoadMemberById(db, request.merchantCode, request.memberId);
    // The password is checked only when a member row exists. Without one, memberRefusal reports
    // unknown before it looks at the password.
    bool passwordMatches = member && CardPasswordMatches(*member, request.passwordDigest);
    if (uint8_t code = memberRefusal(member, passwordMatches, moment.date,
                                     {kUnknownMember, kWrongPassword, kFrozen, kExpired}))
        return Refusal<Reply>(code);
    // The package is looked up after the member checks, so an unknown member outranks an unknown
    // package.
    std::optional<PackageRow> package = loadPackage(db, request.merchantCode, request.packageKey);
    if (!package) return Refusal<Reply>(kUnknownPackage);
    // Only card-balance payments are compared with the balance, using the member row loaded above.
    if (request.consumeKind == kPayByCardBalance && member->balanceFen < *amountFen)
        return Refusal<Reply>(kInsufficientBalance);

    // Mode 0 retires every active package of the member before adding the new one. Mode 1 keeps
    // the existing packages alongside it.
    if (request.oldPackageMode == 0) {
        Statement drop = db.prepare(
            "UPDATE member_packages SET status = 1 WHERE merchant_code = ? AND member_id = ? AND status = 0");
        if (!drop.bind(1, request.merchantCode).bind(2, member->id).run())
            return Refusal<Reply>(kStorageFailure);
    }
    // The serial number is reserved before the package is given, so the member package stores the
    // same serial number as the booking.
    Reservation reservation = reserveBooking(db, "PO", moment.date);
    int64_t memberPackageId =
        givePackage(db, request.merchantCode, *member, *package, moment, reservation.serialNumber);
    // Fills fields by position: kind, shop, member, subject (the new member package), name,
    // payment kind and amount. Quantity, bonus, remainingAfter and courseTimeId stay 0.
    Booking booking{"order_package", request.shopCode,    member->id, memberPackageId,
                    package->name,   request.consumeKind, *amountFen};
    // Short-circuit order matters: payment is taken only after the package exists, and the booking
    // is stored only after payment succeeds.
    if (memberPackageId == 0 || !takePayment(db, *member, request.consumeKind, *amountFen) ||
        !storeBooking(context, reservation, booking, moment))
        return Refusal<Reply>(kStorageFailure);

    Reply reply;
    reply.serialNumber = reservation.serialNumber;
    reply.text1 = member->record.cardNumber;
    reply.text2 = member->record.memberName;
    reply.byte1 = request.consumeKind;
    reply.text3 = moment.text;
    reply.orderedPackageName = package->name;
    return reply;
}

Protocol::PackageItemConsumeReply HandlePackageItemConsume(
    HandlerContext& context, const Protocol::PackageItemConsumeRequest& request) {
    enum : uint8_t {
        kUnknownMember = 1,
        kUnknownItem = 2,
        kNotEnough = 3,
        kItemExpired = 4,
        kInformationError = 5,
        kFrozen = 6,
        kExpired = 7,
        kWrongPassword = 8,
    };
    using Reply = Protocol::PackageItemConsumeReply;
    Database& db = context.db;
    // The quantity is kept in hundredths: 1.5 becomes 150. A zero, negative or non-finite quantity
    // is refused.
    std::optional<int64_t> quantity = scaled(request.quantity, 100.0);
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || !quantity || *quantity == 0)
        return Refusal<Reply>(kInformationError);
    Moment moment = now();
    std::optional<MemberRow> member = LoadMemberById(db, request.merchantCode, request.memberId);
    bool passwordMatches = member && CardPasswordMatches(*member, request.passwordDigest);
    if (uint8_t code = memberRefusal(member, passwordMatches, moment.date,
                                     {kUnknownMember, kWrongPassword, kFrozen, kExpired}))
        return Refusal<Reply>(code);
    // The key is parsed only after the member checks, so a malformed key for a valid member reads
    // as an unknown item.
    std::optional<int64_t> itemId = parseKey(request.itemKey);
    std::optional<PackageItemRow> item =
        itemId ? loadPackageItem(db, request.merchantCode, member->id, *itemId) : std::nullopt;
    if (!item) return Refusal<Reply>(kUnknownItem);
    // Expiry is checked before quantity, so an expired item gets kItemExpired even when its
    // balance is also too low.
    if (isPast(item->expiryDate, moment.date)) return Refusal<Reply>(kItemExpired);
    // For example, 250 remaining with 300 asked (2.5 against 3.0) is refused as not enough.
    if (item->remainingCenti < *quantity) return Refusal<Reply>(kNotEnough);

    int64_t remaining = item->remainingCenti - *quantity;
    Statement update = db.prepare("UPDATE member_package_items SET remaining_centi = ? WHERE id = ?");
    Reservation reservation = reserveBooking(db, "PC", moment.date);
    // The subject is the member package item, and quantity and remainingAfter are recorded in
    // hundredths.
    Booking booking{"package_consume", request.shopCode, member->id, item->id, item->itemName};
    booking.quantity = *quantity;
    booking.remainingAfter = remaining;
    if (!update.bind(1, remaining).bind(2, item->id).run() ||
        !storeBooking(context, reservation, booking, moment))
        return Refusal<Reply>(kStorageFailure);

    Reply reply;
    reply.serialNumber = reservation.serialNumber;
    reply.text1 = member->record.cardNumber;
    reply.text2 = member->record.memberName;
    reply.text3 = item->packageName;
    reply.text4 = item->itemName;
    reply.text5 = moment.text;
    // Converts the hundredths back for the reply: 150 becomes 1.5.
    reply.real1 = static_cast<float>(static_cast<double>(*quantity) / 100.0);
    reply.remainingAfter = static_cast<float>(static_cast<double>(remaining) / 100.0);
    return reply;
}

// ---- punch cards ----

Protocol::GetTimesCardNamesReply HandleGetTimesCardNames(HandlerContext& context,
                                                         const Protocol::GetTimesCardNamesRequest& request) {
    Protocol::GetTimesCardNamesReply reply;
    // Only the merchant is checked, and the list has no paging: at most kMaxListRows active kinds,
    // in id order.
    if (!IsSessionMerchant(context, request.merchantCode)) return reply;
    Statement rows = context.db.prepare(
        "SELECT id, name, unit_price_fen FROM times_cards WHERE merchant_code = ? AND status = 0 ORDER BY id"
        " LIMIT ?");
    rows.bind(1, request.merchantCode).bind(2, int64_t{kMaxListRows});
    while (rows.step()) {
        Protocol::TimesCardName name;
        name.text1 = request.merchantCode;
        // text2 carries the card kind's row id.
        name.text2 = std::to_string(rows.columnInt(0));
        name.timesName = rows.columnText(1);
        // unitPrice converts stored fen to yuan: 2500 becomes 25.
        name.unitPrice = static_cast<float>(static_cast<double>(rows.columnInt(2)) / 100.0);
        reply.names.items.push_back(name);
    }
    return reply;
}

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
    // At most kMaxListRows rows, with no total and no offset.
    rows.bind(1, request.merchantCode).bind(2, member->id).bind(3, int64_t{kMaxListRows});
    while (rows.step()) {
        Protocol::TimesItem item;
        item.timesKey = std::to_string(rows.columnInt(0));
        item.timesItemName = rows.columnText(1);
        item.remainingTimes = static_cast<uint32_t>(rows.columnInt(2));
        item.text1 = member->record.cardNumber;
        // itemRate is the card kind's unit price in yuan.
        item.itemRate = static_cast<float>(static_cast<double>(rows.columnInt(3)) / 100.0);
        reply.items.items.push_back(item);
    }
    return reply;
}

Protocol::BuyTimesReply HandleBuyTimes(HandlerContext& context, const Protocol::BuyTimesRequest& request) {
    enum : uint8_t {
        kUnknownName = 1,
        kUnknownMember = 2,
        kFrozen = 3,
        kPointsCardRefused = 4,
        kInformationError = 5,
        kInsufficientBalance = 6,
        kExpired = 7,
        kWrongPassword = 8,
    };
    using Reply = Protocol::BuyTimesReply;
    Database& db = context.db;
    // This handler scales by factor 100, so a paidAmount of 99.99 becomes 9999 fen.
    std::optional<int64_t> amountFen = scaled(request.paidAmount, 100.0);
    // The sum is formed in int64, and it is used only after both parts have passed the bounds
    // below.
    int64_t uses = int64_t{request.buyTimes} + request.bonusTimes;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) ||
        !isPaymentKind(request.consumeKind) || !amountFen || request.buyTimes == 0 ||
        request.buyTimes > kMaxUsesPerBooking || request.bonusTimes > kMaxUsesPerBooking)
        return Refusal<Reply>(kInformationError);
    Moment moment = now();
    std::optional<MemberRow> member = LoadMemberByCard(db, request.merchantCode, request.cardNumber);
    bool passwordMatches = member && CardPasswordMatches(*member, request.passwordDigest);
    if (uint8_t code = memberRefusal(member, passwordMatches, moment.date,
                                     {kUnknownMember, kWrongPassword, kFrozen, kExpired}))
        return Refusal<Reply>(code);
    // Points cards are refused after the member checks, so an unknown or frozen points card gets
    // those codes first.
    if (member->record.cardType == kPointsCard) return Refusal<Reply>(kPointsCardRefused);
    // Finds the active card kind by its exact name. If several kinds share the name, the first row
    // returned is used.
    Statement kind =
        db.prepare("SELECT id FROM times_cards WHERE merchant_code = ? AND name = ? AND status = 0");
    kind.bind(1, request.merchantCode).bind(2, request.timesName);
    std::optional<int64_t> timesCardId;
    if (kind.step()) timesCardId = kind.columnInt(0);
    if (!timesCardId) return Refusal<Reply>(kUnknownName);
    if (request.consumeKind == kPayByCardBalance && member->balanceFen < *amountFen)
        return Refusal<Reply>(kInsufficientBalance);

    // Upsert: a new row starts with uses, and an existing row for the same member and card kind
    // adds uses to its total. RETURNING gives the row's id and its new total.
    Statement add = db.prepare(
        "INSERT INTO member_times(merchant_code, member_id, times_card_id, remaining) VALUES(?,?,?,?)"
        " ON CONFLICT(member_id, times_card_id) DO UPDATE SET remaining = remaining + excluded.remaining"
        " RETURNING id, remaining");
    add.bind(1, request.merchantCode).bind(2, member->id).bind(3, *timesCardId).bind(4, uses);
    std::optional<std::pair<int64_t, int64_t>> item;
    if (add.step()) item = std::pair{add.columnInt(0), add.columnInt(1)};
    // Exactly one returned row is expected. failed() is checked after each step so that an error
    // is not taken for the end of rows, and the second step must find no further row.
    bool added = item && !add.failed() && !add.step() && !add.failed();
    if (!added) return Refusal<Reply>(kStorageFailure);
    // The total must fit the reply's uint32 totalTimes. This refusal comes after the row has
    // already been changed.
    if (item->second > std::numeric_limits<uint32_t>::max()) return Refusal<Reply>(kInformationError);
    Reservation reservation = reserveBooking(db, "TB", moment.date);
    // Positional fields: subject is the member_times row, quantity is the bought uses, bonus the
    // bonus uses, and remainingAfter the new total.
    Booking booking{"buy_times",        request.shopCode,    member->id, item->first,
                    request.timesName,  request.consumeKind, *amountFen, request.buyTimes,
                    request.bonusTimes, item->second};
    // Payment is taken only after the uses are added, and the booking is stored only after payment
    // succeeds.
    if (!takePayment(db, *member, request.consumeKind, *amountFen) ||
        !storeBooking(context, reservation, booking, moment))
        return Refusal<Reply>(kStorageFailure);

    Reply reply;
    reply.serialNumber = reservation.serialNumber;
    reply.text1 = member->record.cardNumber;
    reply.text2 = member->record.memberName;
    reply.byte1 = request.consumeKind;
    reply.text3 = moment.text;
    reply.boughtName = request.timesName;
    reply.totalTimes = static_cast<uint32_t>(item->second);
    return reply;
}

Protocol::TimesItemConsumeReply HandleTimesItemConsume(HandlerContext& context,
                                                       const Protocol::TimesItemConsumeRequest& request) {
    enum : uint8_t {
        kUnknownItem = 1,
        kNotEnough = 2,
        kWrongPassword = 3,
        kInformationError = 4,
        kUnknownMember = 5,
        kFrozen = 6,
    };
    using Reply = Protocol::TimesItemConsumeReply;
    Database& db = context.db;
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || request.useTimes == 0 ||
        request.useTimes > kMaxUsesPerBooking)
        return Refusal<Reply>(kInformationError);
    Moment moment = now();
    std::optional<MemberRow> member = LoadMemberByCard(db, request.merchantCode, request.cardNumber);
    // This command authenticates with the check digest (card number plus password digest), not
    // with CardPasswordMatches.
    bool passwordMatches = member && checkDigestMatches(*member, request.checkDigest);
    // The reply has no code for an expired card: it is refused as an information error.
    if (uint8_t code = memberRefusal(member, passwordMatches, moment.date,
                                     {kUnknownMember, kWrongPassword, kFrozen, kInformationError}))
        return Refusal<Reply>(code);
    // Parsed only after the member checks, so a malformed key for a valid member reads as an
    // unknown item.
    std::optional<int64_t> itemId = parseKey(request.timesKey);
    std::optional<TimesItemRow> item =
        itemId ? loadTimesItem(db, request.merchantCode, member->id, *itemId) : std::nullopt;
    if (!item) return Refusal<Reply>(kUnknownItem);
    // For example, 3 uses left with 5 asked is refused as not enough; with 5 asked of exactly 5
    // left, the count becomes 0.
    if (item->remaining < request.useTimes) return Refusal<Reply>(kNotEnough);

    int64_t remaining = item->remaining - request.useTimes;
    Statement update = db.prepare("UPDATE member_times SET remaining = ? WHERE id = ?");
    Reservation reservation = reserveBooking(db, "TC", moment.date);
    // The times_consume kind and the member_times id stored here are what HandleAddTimesCommission
    // matches later.
    Booking booking{"times_consume", request.shopCode, member->id, item->id, item->name};
    booking.quantity = request.useTimes;
    booking.remainingAfter = remaining;
    if (!update.bind(1, remaining).bind(2, item->id).run() ||
        !storeBooking(context, reservation, booking, moment))
        return Refusal<Reply>(kStorageFailure);

    Reply reply;
    reply.serialNumber = reservation.serialNumber;
    reply.text1 = member->record.cardNumber;
    reply.text2 = member->record.memberName;
    reply.text3 = item->name;
    reply.text4 = moment.text;
    reply.remainingAfterTimes = static_cast<uint32_t>(remaining);
    return reply;
}

Protocol::AddTimesCommissionReply HandleAddTimesCommission(
    HandlerContext& context, const Protocol::AddTimesCommissionRequest& request) {
    enum : uint8_t { kInformationError = 1, kNoCommissionRule = 2 };
    using Reply = Protocol::AddTimesCommissionReply;
    constexpr size_t kMaxStaff = 20;
    Database& db = context.db;
    // Refuses an empty staff list and one longer than 20 entries.
    if (!IsSessionMerchant(context, request.merchantCode) || request.staff.items.empty() ||
        request.staff.items.size() > kMaxStaff)
        return Refusal<Reply>(kInformationError);
    std::optional<MemberRow> member = LoadMemberByCard(db, request.merchantCode, request.cardNumber);
    std::optional<int64_t> itemId = parseKey(request.timesKey);
    // An unknown card and a malformed key give the same code.
    if (!member || !itemId) return Refusal<Reply>(kInformationError);

    // The consumption named by the serial number: this card's, of this item, of this many uses, and
    // without a commission yet.
    Statement consumption = db.prepare(
        "SELECT id FROM prepaid_bookings b WHERE serial_number = ? AND kind = 'times_consume'"
        " AND merchant_code = ? AND member_id = ? AND subject_id = ? AND quantity = ?"
        " AND NOT EXISTS(SELECT 1 FROM times_commissions c WHERE c.booking_id = b.id)");
    consumption.bind(1, request.serialNumber).bind(2, request.merchantCode).bind(3, member->id);
    consumption.bind(4, *itemId).bind(5, int64_t{request.useTimes});
    std::optional<int64_t> bookingId;
    if (consumption.step()) bookingId = consumption.columnInt(0);
    // The item is loaded only when a booking matched, to get its card kind and unit price.
    std::optional<TimesItemRow> item =
        bookingId ? loadTimesItem(db, request.merchantCode, member->id, *itemId) : std::nullopt;
    if (!item) return Refusal<Reply>(kInformationError);

    // The rule, insert and staff statements are prepared once and rebound for each staff entry.
    // rule and known are reset after each step so they can be stepped again.
    Statement rule = db.prepare(
        "SELECT percent FROM times_commission_rules WHERE times_card_id = ? AND staff_level = ? AND "
        "assign_kind = ?");
    Statement insert = db.prepare(
        "INSERT INTO times_commissions(merchant_code, booking_id, staff_key, staff_level, assign_kind, "
        "percent,"
        " amount_fen) VALUES(?,?,?,?,?,?,?)");
    Statement known =
        db.prepare("SELECT 1 FROM staff WHERE staff_key = ? AND merchant_code = ? AND shop_code = ?");
    for (const Protocol::CommissionStaff& staff : request.staff.items) {
        // Staff must belong to the session's merchant and shop, and the statement is reset before
        // the level check can return.
        known.bind(1, staff.staffId).bind(2, context.session.merchantCode).bind(3, context.session.shopCode);
        bool isStaff = known.step();
        known.reset();
        // Staff levels outside 1 to 3 refuse the whole request, including any commissions already
        // inserted for earlier entries.
        if (!isStaff || staff.staffLevel < 1 || staff.staffLevel > 3)
            return Refusal<Reply>(kInformationError);
        // Staff the customer asked for (1) earn the asked-for rate; everyone else the in-turn rate.
        int64_t assignKind = staff.assignKind == 1 ? 1 : 2;
        rule.bind(1, item->timesCardId).bind(2, int64_t{staff.staffLevel}).bind(3, assignKind);
        std::optional<double> percent;
        if (rule.step()) percent = rule.columnDouble(0);
        rule.reset();
        // Any staff entry with no matching rule refuses the whole request.
        if (!percent) return Refusal<Reply>(kNoCommissionRule);
        // For example, a unit price of 5000 fen, 2 uses and 10 percent gives 5000 * 2 * 10 / 100 =
        // 1000 fen, rounded by llround.
        double amountFen = static_cast<double>(item->unitPriceFen) * request.useTimes * *percent / 100.0;
        insert.bind(1, request.merchantCode).bind(2, *bookingId).bind(3, staff.staffId);
        insert.bind(4, int64_t{staff.staffLevel}).bind(5, assignKind).bind(6, *percent);
        if (!insert.bind(7, static_cast<int64_t>(std::llround(amountFen))).run())
            return Refusal<Reply>(kStorageFailure);
    }
    return Reply{};
}

// ---- courses ----

Protocol::GetOrderedCoursesReply HandleGetOrderedCourses(HandlerContext& context,
                                                         const Protocol::GetOrderedCoursesRequest& request) {
    Protocol::GetOrderedCoursesReply reply;
    // A session that does not match gets an empty list rather than a refusal, as does a deleted or
    // unknown member.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode)) return reply;
    std::optional<MemberRow> member =
        listedMember(LoadMemberById(context.db, request.merchantCode, request.memberId));
    if (!member) return reply;
    // The shared filter is used by both the count and the rows, so the total and the pages
    // describe the same orders.
    const char* kWhere =
        " FROM course_orders o JOIN courses c ON c.id = o.course_id WHERE o.merchant_code = ? AND "
        "o.shop_code = ?"
        " AND o.member_id = ? AND o.order_date BETWEEN ? AND ?";
    auto bindFilter = [&](Statement& statement) -> Statement& {
        statement.bind(1, request.merchantCode).bind(2, request.shopCode).bind(3, member->id);
        // BETWEEN includes both ends, so orders placed on fromDate and on toDate are listed.
        return statement.bind(4, int64_t{request.fromDate}).bind(5, int64_t{request.toDate});
    };
    Statement total = context.db.prepare(std::string("SELECT COUNT(*)") + kWhere);
    // The total matching orders goes in header.value1 and ignores paging.
    reply.courses.header.value1 = static_cast<uint32_t>(countOf(bindFilter(total)));
    Statement rows = context.db.prepare(
        std::string("SELECT o.id, c.name, c.teacher_name, o.ordered_units, o.price_fen, o.remaining_units,"
                    " c.unit_kind, o.order_date, o.end_date, c.id") +
        kWhere + " ORDER BY o.order_date DESC, o.id DESC LIMIT ? OFFSET ?");
    bindFilter(rows)
        .bind(6, int64_t{std::min(request.rowCount, kMaxListRows)})
        .bind(7, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::OrderedCourse course;
        course.courseOrderKey = std::to_string(rows.columnInt(0));
        course.text1 = request.merchantCode;
        course.text2 = request.shopCode;
        course.text3 = member->record.memberId;
        course.text4 = member->record.cardNumber;
        course.courseName = rows.columnText(1);
        course.teacherName = rows.columnText(2);
        course.orderedUnits = static_cast<uint32_t>(rows.columnInt(3));
        course.real1 = static_cast<float>(rows.columnInt(4));
        course.remainingUnits = static_cast<uint32_t>(rows.columnInt(5));
        course.unitKind = static_cast<uint8_t>(rows.columnInt(6));
        course.value1 = static_cast<uint32_t>(rows.columnInt(7));
        course.courseEndDate = static_cast<uint32_t>(rows.columnInt(8));
        // The course id travels as courseScheduleKey, which HandleGetCourseTimes parses back.
        course.courseScheduleKey = std::to_string(rows.columnInt(9));
        // byte1 is 1 when no units remain, whatever the end date.
        course.byte1 = course.remainingUnits == 0 ? 1 : 0;
        reply.courses.items.push_back(course);
    }
    return reply;
}

Protocol::GetCourseTimesReply HandleGetCourseTimes(HandlerContext& context,
                                                   const Protocol::GetCourseTimesRequest& request) {
    Protocol::GetCourseTimesReply reply;
    // Takes the course id that HandleGetOrderedCourses sent as courseScheduleKey. A malformed key
    // gets an empty list.
    std::optional<int64_t> courseId = parseKey(request.courseScheduleKey);
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || !courseId) return reply;
    Statement rows = context.db.prepare(
        "SELECT t.id, c.name, t.day_text, t.place_text, t.start_time, t.end_time FROM course_times t"
        " JOIN courses c ON c.id = t.course_id WHERE c.id = ? AND c.merchant_code = ? AND c.shop_code = ?"
        " ORDER BY t.id LIMIT ?");
    rows.bind(1, *courseId)
        .bind(2, request.merchantCode)
        .bind(3, request.shopCode)
        .bind(4, int64_t{kMaxListRows});
    while (rows.step()) {
        Protocol::CourseTime time;
        time.timeKey = std::to_string(rows.columnInt(0));
        time.text1 = request.merchantCode;
        time.text2 = request.shopCode;
        time.text3 = request.courseScheduleKey;
        time.text4 = rows.columnText(1);
        time.timeText1 = rows.columnText(2);
        time.timeText2 = rows.columnText(3);
        time.startTime = static_cast<uint32_t>(rows.columnInt(4));
        time.endTime = static_cast<uint32_t>(rows.columnInt(5));
        reply.times.items.push_back(time);
    }
    return reply;
}

Protocol::CourseConsumeReply HandleCourseConsume(HandlerContext& context,
                                                 const Protocol::CourseConsumeRequest& request) {
    enum : uint8_t { kUnknownOrder = 1, kInformationError = 2, kCourseFinished = 3 };
    using Reply = Protocol::CourseConsumeReply;
    Database& db = context.db;
    // Between 1 and kMaxUsesPerBooking units may be used in one request.
    if (!IsSessionShop(context, request.merchantCode, request.shopCode) || request.unitsUsed == 0 ||
        request.unitsUsed > kMaxUsesPerBooking)
        return Refusal<Reply>(kInformationError);
    Moment moment = now();
    std::optional<MemberRow> member = LoadMemberById(db, request.merchantCode, request.memberId);
    // No password travels with this request; a member who may not book is an information error.
    if (uint8_t code =
            memberRefusal(member, true, moment.date,
                          {kUnknownOrder, kInformationError, kInformationError, kInformationError}))
        return Refusal<Reply>(code);
    std::optional<int64_t> orderId = parseKey(request.courseOrderKey);
    std::optional<CourseOrderRow> order =
        orderId ? loadCourseOrder(db, context, member->id, *orderId) : std::nullopt;
    if (!order) return Refusal<Reply>(kUnknownOrder);
    // An order with no units left, or past its end date, is finished. This is checked before the
    // time key and the unit count.
    if (order->remainingUnits == 0 || isPast(order->endDate, moment.date))
        return Refusal<Reply>(kCourseFinished);
    std::optional<int64_t> timeId = parseKey(request.timeKey);
    // A bad or foreign time key and asking for more units than remain share the same code.
    if (!timeId || !courseHasTime(db, order->courseId, *timeId) || order->remainingUnits < request.unitsUsed)
        return Refusal<Reply>(kInformationError);

    int64_t remaining = order->remainingUnits - request.unitsUsed;
    Statement update = db.prepare("UPDATE course_orders SET remaining_units = ? WHERE id = ?");
    Reservation reservation = reserveBooking(db, "KC", moment.date);
    Booking booking{"course_consume", request.shopCode, member->id, order->id, order->courseName};
    booking.quantity = request.unitsUsed;
    booking.remainingAfter = remaining;
    // Records which course time the units were used in.
    booking.courseTimeId = *timeId;
    if (!update.bind(1, remaining).bind(2, order->id).run() ||
        !storeBooking(context, reservation, booking, moment))
        return Refusal<Reply>(kStorageFailure);
    return Reply{};
}

}  // namespace Server
