// LOGIN and the session requests that follow it.
#include <ctime>

#include "common/Md5.h"
#include "server/data/LoginRecords.h"
#include "server/handlers/Handlers.h"

namespace Server {
namespace {

enum LoginRefusal : uint8_t {
    kNoSuchUser = 1,
    kWrongPassword = 2,
    kUserDisabled = 3,
    kUserDeleted = 4,
    kWrongLoginType = 5,
    kNoMerchant = 6,
    kMerchantDisabled = 7,
    kMerchantDeleted = 8,
    kShopDisabled = 9,
    kShopDeleted = 10,
    kMerchantNotActivated = 11,
};

uint8_t statusRefusal(int64_t status, uint8_t disabled, uint8_t deleted, uint8_t inactive) {
    switch (status) {
        case 0: return 0;
        case 1: return disabled;
        case 2: return deleted;
        default: return inactive;
    }
}

}  // namespace

Protocol::LoginReply HandleLogin(HandlerContext& context, const Protocol::LoginRequest& request) {
    Database& db = context.db;
    Statement user = db.prepare(
        "SELECT password_md5, merchant_code, shop_code, operator_code, status, login_type, ip_check_exempt"
        " FROM users WHERE name = ?");
    user.bind(1, request.userName);
    if (!user.step()) return Refusal<Protocol::SessionInfo>(kNoSuchUser);
    std::string passwordMd5 = user.columnText(0);
    std::string merchantCode = user.columnText(1), shopCode = user.columnText(2);
    std::string operatorCode = user.columnText(3);
    int64_t userStatus = user.columnInt(4), loginType = user.columnInt(5), exempt = user.columnInt(6);
    if (WexoCommon::Md5Hex(request.userName + passwordMd5) != request.passwordDigest) return Refusal<Protocol::SessionInfo>(kWrongPassword);
    if (uint8_t code = statusRefusal(userStatus, kUserDisabled, kUserDeleted, kUserDeleted)) return Refusal<Protocol::SessionInfo>(code);
    if (loginType != request.loginType) return Refusal<Protocol::SessionInfo>(kWrongLoginType);

    Statement merchant = db.prepare(
        "SELECT name, contact_phone, receipt_footer, status, options, feature_flags, mode_flags, menu_rights,"
        " menu_rights2, member_auth_mode, points_per_100, default_discount, open_card_flag, open_card_text,"
        " member_field_labels, member_field_mask, member_query_scope, function_codes, registration_fields"
        " FROM merchants WHERE code = ?");
    merchant.bind(1, merchantCode);
    if (!merchant.step()) return Refusal<Protocol::SessionInfo>(kNoMerchant);
    Protocol::SessionInfo info;
    info.merchantCode = merchantCode;
    info.merchantName = merchant.columnText(0);
    info.contactPhone = merchant.columnText(1);
    info.receiptFooter = merchant.columnText(2);
    int64_t merchantStatus = merchant.columnInt(3);
    info.merchantOptions = static_cast<uint32_t>(merchant.columnInt(4));
    info.featureFlags = static_cast<uint32_t>(merchant.columnInt(5));
    info.modeFlags = static_cast<uint32_t>(merchant.columnInt(6));
    info.menuRights = static_cast<uint32_t>(merchant.columnInt(7));
    info.menuRights2 = static_cast<uint32_t>(merchant.columnInt(8));
    info.memberAuthMode = static_cast<uint8_t>(merchant.columnInt(9));
    info.rate2 = static_cast<float>(merchant.columnDouble(10));
    info.defaultDiscount = static_cast<float>(merchant.columnDouble(11));
    info.openCardFlag = static_cast<uint8_t>(merchant.columnInt(12));
    info.openCardText = merchant.columnText(13);
    info.memberFieldLabels = merchant.columnText(14);
    info.memberFieldMask = static_cast<uint32_t>(merchant.columnInt(15));
    info.memberQueryScope = merchant.columnText(16);
    info.functionCodes = merchant.columnText(17);
    info.registrationFields = static_cast<uint32_t>(merchant.columnInt(18));
    if (uint8_t code = statusRefusal(merchantStatus, kMerchantDisabled, kMerchantDeleted, kMerchantNotActivated))
        return Refusal<Protocol::SessionInfo>(code);

    Statement shop = db.prepare("SELECT name, status, options FROM shops WHERE merchant_code = ? AND code = ?");
    shop.bind(1, merchantCode).bind(2, shopCode);
    if (!shop.step()) return Refusal<Protocol::SessionInfo>(kShopDeleted);
    info.shopCode = shopCode;
    info.shopName = shop.columnText(0);
    int64_t shopStatus = shop.columnInt(1);
    info.shopOptions = static_cast<uint32_t>(shop.columnInt(2));
    if (uint8_t code = statusRefusal(shopStatus, kShopDisabled, kShopDeleted, kShopDeleted)) return Refusal<Protocol::SessionInfo>(code);

    info.operatorCode = operatorCode;
    info.ipCheckExempt = static_cast<uint8_t>(exempt);
    info.memberService = context.config.memberService;
    info.storeService = context.config.storeService;
    ClientSession& session = context.session;
    session.loggedIn = true;
    session.resumed = false;
    session.loginTime = std::time(nullptr);
    session.userName = request.userName;
    session.merchantCode = merchantCode;
    session.shopCode = shopCode;
    // A failure to keep the record fails the login (the request's transaction sees it).
    (void)RecordLogin(db, session, session.loginTime);
    return info;
}

Protocol::GetMerchantLoginIpsReply HandleGetMerchantLoginIps(HandlerContext& context,
                                                             const Protocol::GetMerchantLoginIpsRequest& request) {
    Protocol::GetMerchantLoginIpsReply reply;
    Statement rows = context.db.prepare(
        "SELECT address FROM login_addresses WHERE merchant_code = ? AND shop_code = ? ORDER BY rowid"
        " LIMIT ? OFFSET ?");
    rows.bind(1, context.session.merchantCode).bind(2, request.shopCode);
    rows.bind(3, int64_t{request.rowCount}).bind(4, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::LoginAddressEntry entry;
        entry.text1 = context.session.merchantCode;
        entry.text2 = request.shopCode;
        entry.address = rows.columnText(0);
        reply.addresses.items.push_back(entry);
    }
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
    rows.bind(3, int64_t{request.rowCount}).bind(4, int64_t{request.firstRow});
    while (rows.step()) {
        Protocol::PointsRule rule;
        rule.text1 = std::to_string(rows.columnInt(0));
        rule.ruleKind = static_cast<uint8_t>(rows.columnInt(1));
        rule.amountPerPoint = static_cast<float>(rows.columnDouble(2));
        rule.rulePoints = static_cast<uint32_t>(rows.columnInt(3));
        rule.ruleName = rows.columnText(4);
        reply.rules.items.push_back(rule);
    }
    reply.rules.header = static_cast<uint32_t>(reply.rules.items.size());
    return reply;
}

}  // namespace Server
