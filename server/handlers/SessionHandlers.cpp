// LOGIN and the session requests that follow it.
#include "common/Md5.h"
#include "server/data/LoginRecords.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

using Protocol::LoginResult;

// The refusal for the status of a user, merchant or shop: 0 active, 1 disabled, 2 deleted, other states
// `inactive`.
LoginResult statusRefusal(int64_t status, LoginResult disabled, LoginResult deleted, LoginResult inactive) {
    // Maps a stored status to a login result; callers may pass one value for both deleted and
    // inactive, e.g. checkUser turns status 5 into UserDeleted.
    switch (status) {
        case 0:
            return LoginResult::Ok;
        case 1:
            return disabled;
        case 2:
            return deleted;
        default:
            return inactive;
    }
}

// What checkUser reads from the user's row for loadShop, startSession and the reply.
struct LoginUser {
    std::string merchantCode, shopCode, operatorCode;
    uint8_t ipCheckExempt = 0;
    // Derived by PasswordStamp from the stored password digest, then kept in the session.
    std::string passwordStamp;
};

// Checks the user's name, password digest, status and login type.
LoginResult checkUser(Database& db, const Protocol::LoginRequest& request, LoginUser& user) {
    Statement row = db.prepare(
        "SELECT password_md5, merchant_code, shop_code, operator_code, status, login_type, ip_check_exempt"
        " FROM users WHERE name = ?");
    row.bind(1, request.userName);
    // An unknown name answers NoSuchUser before anything else is checked.
    if (!row.step()) return LoginResult::NoSuchUser;
    // user is filled before the password check; HandleLogin uses it only when the result is Ok.
    user = {row.columnText(1), row.columnText(2), row.columnText(3), static_cast<uint8_t>(row.columnInt(6)),
            PasswordStamp(row.columnText(0))};
    // The client proves the password by sending the MD5 hex of the user name followed by the
    // stored digest: a user "ann" whose stored digest is d must send Md5Hex("ann" + d).
    if (WexoCommon::Md5Hex(request.userName + row.columnText(0)) != request.passwordDigest)
        return LoginResult::WrongPassword;
    // Checks run name, password, status, login type, so a disabled user with a wrong password
    // hears WrongPassword; any status other than 0, 1 or 2 counts as deleted here.
    LoginResult status = statusRefusal(row.columnInt(4), LoginResult::UserDisabled, LoginResult::UserDeleted,
                                       LoginResult::UserDeleted);
    if (status != LoginResult::Ok) return status;
    // The stored login type must equal the request's exactly.
    return row.columnInt(5) == request.loginType ? LoginResult::Ok : LoginResult::WrongLoginType;
}

// Fills the merchant's part of the session and checks the merchant's status.
LoginResult loadMerchant(Database& db, const std::string& merchantCode, Protocol::SessionInfo& info) {
    Statement merchant = db.prepare(
        "SELECT name, contact_phone, receipt_footer, status, options, feature_flags, mode_flags, menu_rights,"
        " menu_rights2, member_auth_mode, points_per_100, default_discount, open_card_flag, open_card_text,"
        " member_field_labels, member_field_mask, member_query_scope, function_codes, registration_fields"
        " FROM merchants WHERE code = ?");
    merchant.bind(1, merchantCode);
    // A user whose merchant has no row gets NoMerchantProperties.
    if (!merchant.step()) return LoginResult::NoMerchantProperties;
    // info is filled before the status is judged; for a refused merchant HandleLogin answers only
    // the refusal and drops these fields.
    info.merchantCode = merchantCode;
    info.merchantName = merchant.columnText(0);
    info.contactPhone = merchant.columnText(1);
    info.receiptFooter = merchant.columnText(2);
    info.merchantOptions = static_cast<uint32_t>(merchant.columnInt(4));
    info.featureFlags = static_cast<uint32_t>(merchant.columnInt(5));
    info.modeFlags = static_cast<uint32_t>(merchant.columnInt(6));
    info.menuRights = static_cast<uint32_t>(merchant.columnInt(7));
    info.menuRights2 = static_cast<uint32_t>(merchant.columnInt(8));
    info.memberAuthMode = static_cast<uint8_t>(merchant.columnInt(9));
    info.pointsPer100Yuan = static_cast<float>(merchant.columnDouble(10));
    info.defaultDiscount = static_cast<float>(merchant.columnDouble(11));
    info.openCardFlag = static_cast<uint8_t>(merchant.columnInt(12));
    info.openCardText = merchant.columnText(13);
    info.memberFieldLabels = merchant.columnText(14);
    info.memberFieldMask = static_cast<uint32_t>(merchant.columnInt(15));
    info.memberQueryScope = merchant.columnText(16);
    info.functionCodes = merchant.columnText(17);
    info.registrationFields = static_cast<uint32_t>(merchant.columnInt(18));
    // Column 3 holds the status: 1 disabled, 2 deleted, and any other nonzero state not yet
    // activated.
    return statusRefusal(merchant.columnInt(3), LoginResult::MerchantDisabled, LoginResult::MerchantDeleted,
                         LoginResult::MerchantNotActivated);
}

// Fills the shop's part of the session and checks the shop's status; a missing shop counts as deleted.
LoginResult loadShop(Database& db, const LoginUser& user, Protocol::SessionInfo& info) {
    Statement shop =
        db.prepare("SELECT name, status, options FROM shops WHERE merchant_code = ? AND code = ?");
    shop.bind(1, user.merchantCode).bind(2, user.shopCode);
    // The shop is looked up under the user's own merchant, so another merchant's shop with the
    // same code is not found.
    if (!shop.step()) return LoginResult::ShopDeleted;
    info.shopCode = user.shopCode;
    info.shopName = shop.columnText(0);
    info.shopOptions = static_cast<uint32_t>(shop.columnInt(2));
    // Here unknown states also fall to ShopDeleted.
    return statusRefusal(shop.columnInt(1), LoginResult::ShopDisabled, LoginResult::ShopDeleted,
                         LoginResult::ShopDeleted);
}

// The connection's session from now on, recorded so that a reconnect can go on with it.
void startSession(HandlerContext& context, const std::string& userName, const LoginUser& user) {
    // Runs only after every login check has passed; the merchant and shop codes set here scope
    // every later request on the connection.
    ClientSession& session = context.session;
    session.loggedIn = true;
    // Marks the session as begun by this login rather than carried over.
    session.resumed = false;
    session.loginTime = context.now;
    session.userName = userName;
    session.merchantCode = user.merchantCode;
    session.shopCode = user.shopCode;
    session.passwordStamp = user.passwordStamp;
    // A failure to keep the record fails the login (the request's transaction sees it).
    session.loginId = RecordLogin(context.db, session, session.loginTime);
}

}  // namespace

// Checks run user, merchant, shop and stop at the first refusal, so a failed user check never
// reads the merchant.
Protocol::LoginReply HandleLogin(HandlerContext& context, const Protocol::LoginRequest& request) {
    LoginUser user;
    Protocol::SessionInfo info;
    LoginResult result = checkUser(context.db, request, user);
    if (result == LoginResult::Ok) result = loadMerchant(context.db, user.merchantCode, info);
    if (result == LoginResult::Ok) result = loadShop(context.db, user, info);
    if (result != LoginResult::Ok) return Refusal<Protocol::SessionInfo>(result);
    info.operatorCode = user.operatorCode;
    info.ipCheckExempt = user.ipCheckExempt;
    // The service settings come from the server's config, not from the database.
    info.memberService = context.config.memberService;
    info.storeService = context.config.storeService;
    // The session starts last, so a refused login leaves the connection's session as it was.
    startSession(context, request.userName, user);
    return info;
}

// The merchant is always the session's and only the shop comes from the request, so the lookup
// stays within the logged-in merchant.
Protocol::GetMerchantLoginIpsReply HandleGetMerchantLoginIps(
    HandlerContext& context, const Protocol::GetMerchantLoginIpsRequest& request) {
    Protocol::GetMerchantLoginIpsReply reply;
    Statement rows = context.db.prepare(
        "SELECT address FROM login_addresses WHERE merchant_code = ? AND shop_code = ? ORDER BY rowid"
        " LIMIT ? OFFSET ?");
    rows.bind(1, context.session.merchantCode).bind(2, request.shopCode);
    // rowCount and firstRow page the list in rowid order: firstRow 20 with rowCount 10 returns the
    // 21st to 30th address.
    rows.bind(3, int64_t{request.rowCount}).bind(4, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::LoginAddressEntry entry;
        entry.merchantCode = context.session.merchantCode;
        entry.shopCode = request.shopCode;
        entry.address = rows.columnText(0);
        reply.addresses.items.push_back(entry);
    }
    // The header is the number of rows in this page, not the shop's total.
    reply.addresses.header = static_cast<uint32_t>(reply.addresses.items.size());
    return reply;
}

Protocol::GetPointsRulesReply HandleGetPointsRules(HandlerContext& context,
                                                   const Protocol::GetPointsRulesRequest& request) {
    Protocol::GetPointsRulesReply reply;
    Statement rows = context.db.prepare(
        "SELECT id, rule_kind, amount_per_point, rule_points, rule_name FROM points_rules"
        " WHERE merchant_code = ? AND shop_code = ? ORDER BY id LIMIT ? OFFSET ?");
    rows.bind(1, context.session.merchantCode).bind(2, request.shopCode);
    // Paged like the address list, over the session's merchant and the request's shop, in rule id
    // order.
    rows.bind(3, int64_t{request.rowCount}).bind(4, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::PointsRule rule;
        // Rule ids travel as decimal text.
        rule.ruleId = std::to_string(rows.columnInt(0));
        rule.ruleKind = static_cast<uint8_t>(rows.columnInt(1));
        rule.amountPerPoint = static_cast<float>(rows.columnDouble(2));
        rule.rulePoints = static_cast<uint32_t>(rows.columnInt(3));
        rule.ruleName = rows.columnText(4);
        reply.rules.items.push_back(rule);
    }
    // As with the addresses, the header counts this page only.
    reply.rules.header = static_cast<uint32_t>(reply.rules.items.size());
    return reply;
}

}  // namespace Server
