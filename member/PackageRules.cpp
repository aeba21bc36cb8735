/*
 * Turns package replies into display text and cashier input into ORDER_PACKAGE and
 * PACKAGE_ITEM_CONSUME requests, and maps their result bytes to messages. Both request builders
 * copy the merchant and shop codes from the session and send only an MD5 hex digest of the typed
 * password. They also ask swipePasswordInUse whether the session uses a swipe password. The result
 * functions take the raw result byte of a reply.
 */
#include "member/PackageRules.h"

#include <cmath>
#include <set>

#include "common/Md5.h"
#include "member/ConsumeRules.h"
#include "member/PrepaidRules.h"

namespace Member {

std::string oldPackageText(const std::vector<Protocol::PackageItem>& items) {
    std::string text;
    std::set<std::string> listed;
    for (const Protocol::PackageItem& item : items) {
        // insert fails for a name already seen, so each name is listed once and its number is the
        // size of the set after insertion: items named A, B, A give "(1) A\r\n(2) B".
        if (!listed.insert(item.packageName).second) continue;
        // The separator goes before every name but the first, so the text never ends in a line
        // break.
        if (listed.size() > 1) text += "\r\n";
        text += "(" + std::to_string(listed.size()) + ") " + item.packageName;
    }
    return listed.empty() ? std::string(kNoOldPackage) : text;
}

std::vector<std::string> packageItemRow(int number, const Protocol::PackageItem& item) {
    return {std::to_string(number),
            item.packageName,
            item.packageItemName,
            formatted("%0.1f", double(item.remaining)),
            item.valid != 0 ? "有效" : "无效",
            endDateText(item.expiryDate)};
}

Protocol::OrderPackageRequest buildOrderPackageRequest(const Protocol::SessionInfo& session,
                                                       const PackageOrderInputs& inputs) {
    Protocol::OrderPackageRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.consumeKind = inputs.consumeKind;
    request.memberId = inputs.memberId;
    request.packageKey = inputs.packageKey;
    // The -1 of no choice becomes 255 in the byte.
    request.oldPackageMode = static_cast<uint8_t>(inputs.oldPackageMode);
    // The amount goes out in hundredths, rounded to the nearest whole. 19.99 yuan gives 1999,
    // while truncating the double product, which lies just under 1999, would give 1998.
    request.payAmount = static_cast<float>(std::llround(inputs.payAmount * 100));
    request.passwordDigest = WexoCommon::Md5Hex(inputs.password);
    request.swipePasswordInUse = swipePasswordInUse(session);
    request.operatorName = inputs.operatorName;
    return request;
}

const char* orderPackageResultMessage(uint8_t result) {
    // A byte outside the listed results falls to the default and reads "未知错误!".
    switch (static_cast<Protocol::OrderPackageResult>(result)) {
        case Protocol::OrderPackageResult::Ok:
            return "消费成功!";
        case Protocol::OrderPackageResult::NoSuchCard:
            return "会员卡号不存在!";
        case Protocol::OrderPackageResult::NoSuchPackage:
            return "套餐标识不存在!";
        case Protocol::OrderPackageResult::InformationError:
            return "信息错误!";
        case Protocol::OrderPackageResult::BalanceShort:
            return "余额不足!";
        case Protocol::OrderPackageResult::MemberFrozen:
            return "会员已经冻结!";
        case Protocol::OrderPackageResult::WrongPassword:
            return "密码不正确!";
        case Protocol::OrderPackageResult::MemberExpired:
            return "会员已经过期!";
        default:
            return "未知错误!";
    }
}

Protocol::PackageItemConsumeRequest buildPackageItemConsumeRequest(const Protocol::SessionInfo& session,
                                                                   const std::string& memberId,
                                                                   const std::string& itemKey, float quantity,
                                                                   const std::string& password,
                                                                   const std::string& operatorName) {
    Protocol::PackageItemConsumeRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.memberId = memberId;
    request.itemKey = itemKey;
    request.quantity = quantity;
    request.passwordDigest = WexoCommon::Md5Hex(password);
    request.swipePasswordInUse = swipePasswordInUse(session);
    request.operatorName = operatorName;
    return request;
}

const char* packageConsumeResultMessage(uint8_t result) {
    // As in the order messages, an unlisted byte gives "未知错误!".
    switch (static_cast<Protocol::PackageItemConsumeResult>(result)) {
        case Protocol::PackageItemConsumeResult::Ok:
            return "消费成功!";
        case Protocol::PackageItemConsumeResult::NoSuchCard:
            return "会员卡号不存在!";
        case Protocol::PackageItemConsumeResult::NoSuchItem:
            return "项目标识不存在!";
        case Protocol::PackageItemConsumeResult::QuantityShort:
            return "数量不足!";
        case Protocol::PackageItemConsumeResult::ItemExpired:
            return "项目已经到期不能消费!";
        case Protocol::PackageItemConsumeResult::InformationError:
            return "信息错误!";
        case Protocol::PackageItemConsumeResult::MemberFrozen:
            return "会员已经冻结!";
        case Protocol::PackageItemConsumeResult::MemberExpired:
            return "会员已经过期不能消费!";
        case Protocol::PackageItemConsumeResult::WrongPassword:
            return "密码不正确!";
        default:
            return "未知错误!";
    }
}

}  // namespace Member
