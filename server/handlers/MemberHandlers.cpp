// Member lookup and registration: QUERY_MEMBER, OPEN_CARD and GET_CARD_NAMES.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/Clock.h"
#include "common/Gbk.h"
#include "server/data/Members.h"
#include "server/handlers/Handlers.h"
#include "server/handlers/MemberBooking.h"

namespace Server {
namespace {

// These values are the wire codes of queryKind. Any other code makes lookupIds return nullptr, and
// HandleQueryMember then returns an empty reply.
enum QueryKind : uint8_t {
    kByCardNumber = 0,
    kByMobile = 6,
    kByCardOrIcSerial = 8,
};

// A page of a lookup reply holds at most this many members.
constexpr uint32_t kMaxMembersPerPage = 100;

// The ids of the merchant's members that the query text names; each branch is an index search.
const char* lookupIds(uint8_t queryKind) {
    // Each text uses the numbered parameters ?1 and ?2, so the card-or-serial branch reuses one
    // binding in both halves. An id found by both halves appears twice, which the IN (...) of
    // lookupWhere absorbs.
    switch (queryKind) {
        case kByCardNumber:
            return "SELECT id FROM members WHERE merchant_code = ?1 AND card_number = ?2";
        case kByMobile:
            return "SELECT id FROM members WHERE merchant_code = ?1 AND mobile = ?2";
        case kByCardOrIcSerial:
            return "SELECT id FROM members WHERE merchant_code = ?1 AND card_number = ?2 UNION ALL SELECT id"
                   " FROM members WHERE merchant_code = ?1 AND ic_card_serial = ?2";
        default:
            return nullptr;
    }
}

// ?1 merchant, ?2 query text, ?3 scope: "*" (or empty) for every shop of the merchant, else a
// comma-separated list of shop codes.
std::string lookupWhere(const char* ids) {
    // Both the scope list and the shop code are wrapped in commas, so only whole codes match:
    // scope "A1,B2" becomes ",A1,B2,", which holds ",A1," but not ",A12,". The ids text is pasted
    // into the SQL as it stands, so it must come from lookupIds.
    return std::string(" FROM members WHERE id IN (") + ids +
           ") AND (?3 IN ('*', '') OR instr(',' || ?3 || ',', ',' || shop_code || ',') > 0)";
}

void bindLookup(Statement& statement, const HandlerContext& context,
                const Protocol::QueryMemberRequest& request) {
    // The summary and page statements share this binding, so both see the same merchant, text and
    // scope. The merchant bound is the session's, not the request's.
    statement.bind(1, context.session.merchantCode).bind(2, request.queryText).bind(3, request.scope);
}

bool isMobileNumber(const std::string& text) {
    static const char* const prefixes[] = {"13", "14", "15", "17", "18"};
    // Accepts exactly 11 ASCII digits whose first two match one of the listed prefixes, so a
    // number starting 16 or 19 is refused. Callers treat an empty phone as absent and do not call
    // this for it.
    return text.size() == 11 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::any_of(std::begin(prefixes), std::end(prefixes),
                       [&](const char* prefix) { return text.compare(0, 2, prefix) == 0; });
}

// A photo name is a file name or a relative path below the photo folder.
bool isSafePhotoName(const std::string& name) {
    // Refuses any "..", any backslash and a leading '/'. The empty name passes.
    return name.find("..") == std::string::npos && name.find('\\') == std::string::npos &&
           (name.empty() || name[0] != '/');
}

bool cardNameExists(Database& db, const std::string& merchantCode, const std::string& cardName) {
    Statement find = db.prepare("SELECT 1 FROM card_names WHERE merchant_code = ? AND card_name = ?");
    bool found = find.bind(1, merchantCode).bind(2, cardName).step();
    return found;
}

bool icSerialTaken(Database& db, const std::string& merchantCode, const std::string& serial) {
    // An empty serial never counts as taken, so any number of cards can be opened without an IC
    // serial.
    if (serial.empty()) return false;
    Statement find = db.prepare("SELECT 1 FROM members WHERE merchant_code = ? AND ic_card_serial = ?");
    bool found = find.bind(1, merchantCode).bind(2, serial).step();
    return found;
}

bool validOpenCard(HandlerContext& context, const Protocol::OpenCardRequest& request) {
    using MemberBooking::isHexDigest;
    // Bit 0 of the feature mask turns on the validity period. Only then must validFrom not be
    // after validTo.
    bool validityPeriod = (request.cardFeatureMask & 0x1) != 0;
    // Every rule must hold. The two database lookups come after most field checks, and && stops at
    // the first failure. Card names and IC serials are looked up under the session's merchant. The
    // discount bounds give float slack around (0, 10]: 10.0f passes and 0 fails. The card number
    // length is counted in GBK bytes and is at most 30.
    return IsSessionShop(context, request.merchantCode, request.shopCode) &&
           !request.cardNumber.empty() && WexoCommon::GbkLength(request.cardNumber) <= 30 &&
           request.cardKind >= kStoredValueCard && request.cardKind <= kPeriodCard &&
           cardNameExists(context.db, context.session.merchantCode, request.cardName) &&
           isHexDigest(request.queryPasswordDigest) && isHexDigest(request.swipePasswordDigest) &&
           (request.mobilePhone.empty() || isMobileNumber(request.mobilePhone)) &&
           (request.referrerPhone.empty() || isMobileNumber(request.referrerPhone)) &&
           std::isfinite(request.discount) && request.discount >= 0.000001f &&
           request.discount <= 10.000001f && (!validityPeriod || request.validFrom <= request.validTo) &&
           isSafePhotoName(request.photoName) &&
           !icSerialTaken(context.db, context.session.merchantCode, request.icCardSerial);
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

[[nodiscard]] bool insertOpenedCard(HandlerContext& context, const Protocol::OpenCardRequest& request,
                                    uint32_t today) {
    bool validityPeriod = (request.cardFeatureMask & 0x1) != 0;
    Statement insert = context.db.prepare(
        "INSERT INTO members(merchant_code, shop_code, card_name, card_number, ic_card_serial,"
        " open_card_text, mobile, record_flags, card_auth_mode, card_type, query_password_md5,"
        " swipe_password_md5, home_phone, sex, birth_year, birth_month, birth_day, province,"
        " city, county, street_address, valid_from, valid_to, email, qq, member_name,"
        " identity_number, open_card_flag, card_level, discount, points_rate, adviser_key,"
        " photo_name, remark, ext_field1, ext_field2, ext_field3, ext_field4, ext_field5,"
        " referrer_mobile, package_key, operator, opened_date)"
        " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // Each lambda binds the next column and advances the counter, so the calls must follow the
    // column list exactly. The comma operator runs each group left to right.
    int column = 1;
    auto text = [&](std::string_view value) { insert.bind(column++, value); };
    auto number = [&](int64_t value) { insert.bind(column++, value); };
    text(context.session.merchantCode), text(context.session.shopCode), text(request.cardName);
    text(request.cardNumber), text(request.icCardSerial), text(request.openCardText),
        text(request.mobilePhone);
    number(request.cardFeatureMask), number(request.memberAuthMode), number(request.cardKind);
    // The digests are stored in lower case, so an upper-case hex digest from the client is kept
    // the same as its lower-case form.
    text(lowerCase(request.queryPasswordDigest)), text(lowerCase(request.swipePasswordDigest));
    text(request.homePhone), number(request.gender), number(request.birthYear), number(request.birthMonth);
    number(request.birthDay), text(request.province), text(request.city), text(request.county);
    text(request.addressDetail), number(request.validFrom);
    // Without the validity-period bit the card gets the unlimited end date, whatever validTo the
    // request carries.
    number(validityPeriod ? request.validTo : WexoCommon::kUnlimitedEndDate);
    text(request.email), text(request.qq), text(request.fullName), text(request.identityNumber);
    number(request.openCardFlag), text(request.cardName);
    // The discount and a fixed points rate of 1.0 are bound as reals, not through the integer
    // lambda.
    insert.bind(column++, static_cast<double>(request.discount));
    insert.bind(column++, 1.0);
    text(request.adviserKey), text(request.photoName), text(request.remarks), text(request.extensionField1);
    text(request.extensionField2), text(request.extensionField3), text(request.extensionField4);
    text(request.extensionField5), text(request.referrerPhone), text(request.packageKey);
    // opened_date is the day number the caller passes, which HandleOpenCard also returns as
    // openedDate.
    text(context.session.userName), number(today);
    return insert.run();
}

}  // namespace

Protocol::QueryMemberReply HandleQueryMember(HandlerContext& context,
                                             const Protocol::QueryMemberRequest& request) {
    Protocol::QueryMemberReply reply;
    const char* ids = lookupIds(request.queryKind);
    // A request for another merchant, an empty query text or an unknown kind gets a reply with
    // zero counts and no rows.
    if (request.merchantCode != context.session.merchantCode || request.queryText.empty() || !ids)
        return reply;
    std::string where = lookupWhere(ids);
    // The summary counts and sums over every match, not just the requested page, and the sums
    // default to 0 when nothing matches. balanceTotal carries the fen sum as a double.
    Statement summary = context.db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(balance_fen), 0), COALESCE(SUM(points), 0)" + where);
    bindLookup(summary, context, request);
    if (summary.step()) {
        reply.members.header.memberCount = static_cast<uint32_t>(summary.columnInt(0));
        reply.members.header.balanceTotal = static_cast<double>(summary.columnInt(1));
        reply.members.header.pointsTotal = static_cast<double>(summary.columnInt(2));
    }
    Statement rows = context.db.prepare(std::string("SELECT ") + kMemberColumns + where +
                                        " ORDER BY id LIMIT ?4 OFFSET ?5");
    bindLookup(rows, context, request);
    // The page is capped at 100 rows, so rowCount 500 gives LIMIT 100. firstRow is the zero-based
    // OFFSET, and ORDER BY id keeps the pages in the same order between calls.
    rows.bind(4, int64_t{std::min(request.rowCount, kMaxMembersPerPage)}).bind(5, int64_t{request.firstRow});
    while (rows.step()) reply.members.items.push_back(ToMemberRecord(ReadMemberRow(rows)));
    return reply;
}

Protocol::OpenCardReply HandleOpenCard(HandlerContext& context, const Protocol::OpenCardRequest& request) {
    Protocol::OpenCardReply reply;
    // A card that exists is named as such whatever else the request holds: a card opened before (its answer
    // lost, the request sent again) is recognised.
    if (IsSessionShop(context, request.merchantCode, request.shopCode) &&
        LoadMemberByCard(context.db, context.session.merchantCode, request.cardNumber)) {
        reply.result = static_cast<uint8_t>(Protocol::OpenCardResult::CardExists);
        return reply;
    }
    // Only a card number not yet on file reaches validation. Any failed rule gives the same
    // InformationError, without naming the field.
    if (!validOpenCard(context, request)) {
        reply.result = static_cast<uint8_t>(Protocol::OpenCardResult::InformationError);
        return reply;
    }
    uint32_t today = TodayNumber();
    if (!insertOpenedCard(context, request, today)) {
        reply.result = Protocol::kStorageFailureResult;
        return reply;
    }
    // The member id is the rowid of the row just inserted, sent as decimal text.
    reply.memberId = std::to_string(context.db.lastInsertId());
    reply.cardNumber = request.cardNumber;
    reply.cardName = request.cardName;
    reply.openedDate = std::to_string(today);
    return reply;
}

Protocol::GetCardNamesReply HandleGetCardNames(HandlerContext& context,
                                               const Protocol::GetCardNamesRequest& request) {
    Protocol::GetCardNamesReply reply;
    if (request.merchantCode != context.session.merchantCode) return reply;
    // The discount is sent in tenths: 8.5 becomes round(85.0) = 85. At most 200 names are
    // returned, lowest id first, with no paging.
    Statement rows = context.db.prepare(
        "SELECT id, card_name, card_type, CAST(round(discount * 10) AS INTEGER), valid_days FROM"
        " card_names WHERE merchant_code = ? ORDER BY id LIMIT 200");
    rows.bind(1, context.session.merchantCode);
    while (rows.step()) {
        Protocol::CardNameRecord record;
        record.cardNameId = std::to_string(rows.columnInt(0));
        record.cardName = rows.columnText(1);
        record.cardKind = static_cast<uint32_t>(rows.columnInt(2));
        record.discountTenths = static_cast<uint32_t>(rows.columnInt(3));
        record.validDays = static_cast<uint32_t>(rows.columnInt(4));
        reply.cardNames.items.push_back(record);
    }
    return reply;
}

}  // namespace Server
