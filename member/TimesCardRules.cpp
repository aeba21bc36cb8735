/*
 * Builds the texts and requests of punch-card use from session and reply data, with no state of
 * its own. The request builders copy the session's merchant and shop codes and send passwords only
 * as MD5 hex digests, and the result-message switches turn reply bytes into texts. The staff who
 * served a use live in a vector owned by the caller. The add, remove and kind functions edit it in
 * place as the staff list reports ticks. staffCellText renders it, and buildCommissionRequest
 * turns it into the commission sent after the use.
 */
#include "member/TimesCardRules.h"

#include <algorithm>
#include <cstdlib>

#include "common/Gbk.h"
#include "common/Md5.h"
#include "member/ConsumeRules.h"
#include "member/PrepaidRules.h"

namespace Member {
namespace {

// Both the cut and the padding width of a staff name in the cell, in GBK bytes.
constexpr size_t kStaffNameBytes = 6;

}  // namespace

std::vector<std::string> timesCardNameRow(int number, const Protocol::TimesCardName& name) {
    return {std::to_string(number), name.timesName, formatted("单价:%0.2f", double(name.unitPrice))};
}

std::string timesDetailsText(const std::vector<Protocol::TimesItem>& items) {
    if (items.empty()) return kNoTimesCard;
    std::string text;
    int number = 0;
    for (const Protocol::TimesItem& item : items) {
        // The break goes before every item but the first, so the text never ends in one; two items
        // give "(1) 次数名称：洗车，剩余次数：8\r\n(2) 次数名称：足疗，剩余次数：3".
        if (number > 0) text += "\r\n";
        text += "(" + std::to_string(++number) + ") 次数名称：" + item.timesItemName + "，剩余次数：" +
                std::to_string(item.remainingTimes);
    }
    return text;
}

std::string timesUsesLine(const std::vector<Protocol::TimesItem>& items) {
    if (items.empty()) return kNoTimesCard;
    std::string line;
    for (const Protocol::TimesItem& item : items)
        line += (line.empty() ? "" : "，") + item.timesItemName + " " + std::to_string(item.remainingTimes) + "次";
    return line;
}

std::string timesPurchaseAmount(const std::string& buyTimesText, float unitPrice) {
    // atoi reads the leading whole number and gives 0 when there is none, so "3次" counts 3 uses;
    // "3" at a unit price of 25.5 gives "76.50".
    const int uses = std::atoi(buyTimesText.c_str());
    return formatted("%0.2f", double(uses) * double(unitPrice));
}

Protocol::BuyTimesRequest buildBuyTimesRequest(const Protocol::SessionInfo& session,
                                               const BuyTimesInputs& inputs) {
    Protocol::BuyTimesRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.consumeKind = inputs.consumeKind;
    request.cardNumber = inputs.card;
    request.byte1 = 1;
    request.paidAmount = static_cast<float>(inputs.paidAmount);
    request.timesName = inputs.timesName;
    request.buyTimes = inputs.buyTimes;
    request.bonusTimes = inputs.bonusTimes;
    request.passwordDigest = WexoCommon::Md5Hex(inputs.password);
    request.swipePasswordInUse = swipePasswordInUse(session);
    request.operatorName = inputs.operatorName;
    return request;
}

const char* buyTimesResultMessage(uint8_t result) {
    // A reply byte that matches no listed enumerator falls to the default message.
    switch (static_cast<Protocol::BuyTimesResult>(result)) {
        case Protocol::BuyTimesResult::Ok:
            return "消费成功!";
        case Protocol::BuyTimesResult::NoSuchTimesName:
            return "次数名称不存在!";
        case Protocol::BuyTimesResult::NoSuchMember:
            return "会员不存在!";
        case Protocol::BuyTimesResult::MemberFrozen:
            return "会员已经冻结!";
        case Protocol::BuyTimesResult::PointsCard:
            return "积分卡不能购买次数!";
        case Protocol::BuyTimesResult::InformationError:
            return "信息错误!";
        case Protocol::BuyTimesResult::BalanceShort:
            return "余额不足!";
        case Protocol::BuyTimesResult::CardExpired:
            return "会员卡已经超期!";
        case Protocol::BuyTimesResult::WrongPassword:
            return "密码不正确!";
        default:
            return "未知错误!";
    }
}

Protocol::TimesItemConsumeRequest buildTimesItemConsumeRequest(const Protocol::SessionInfo& session,
                                                               const std::string& card,
                                                               const std::string& timesKey, uint32_t useTimes,
                                                               const std::string& password,
                                                               const std::string& operatorName) {
    Protocol::TimesItemConsumeRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.cardNumber = card;
    request.byte1 = 1;
    request.timesKey = timesKey;
    request.useTimes = useTimes;
    // The password is hashed first, its hex appended to the card number, and that text hashed
    // again, so the same password gives a different digest on each card.
    request.checkDigest = WexoCommon::Md5Hex(card + WexoCommon::Md5Hex(password));
    request.swipePasswordInUse = swipePasswordInUse(session);
    request.operatorName = operatorName;
    return request;
}

const char* timesConsumeResultMessage(uint8_t result) {
    switch (static_cast<Protocol::TimesItemConsumeResult>(result)) {
        case Protocol::TimesItemConsumeResult::Ok:
            return "消费成功!";
        case Protocol::TimesItemConsumeResult::NoSuchItem:
            return "次数不存在!";
        case Protocol::TimesItemConsumeResult::TimesShort:
            return "次数不足!";
        case Protocol::TimesItemConsumeResult::WrongPassword:
            return "密码不正确!";
        case Protocol::TimesItemConsumeResult::InformationError:
            return "信息错误!";
        case Protocol::TimesItemConsumeResult::NoSuchMember:
            return "会员不存在!";
        case Protocol::TimesItemConsumeResult::MemberFrozen:
            return "会员已经冻结!";
        default:
            return "未知错误!";
    }
}

void addServiceStaff(std::vector<ServiceStaff>& staff, const ServiceStaff& member) {
    for (ServiceStaff& listed : staff) {
        // An entry is the pair of id and level, so a person ticked at two levels stays as two
        // entries; adding the same pair again overwrites it in its place.
        if (listed.staffId == member.staffId && listed.staffLevel == member.staffLevel) {
            listed = member;
            return;
        }
    }
    staff.push_back(member);
}

void removeServiceStaff(std::vector<ServiceStaff>& staff, const std::string& staffId, int level) {
    // Removing a pair that is not listed leaves the vector unchanged, as the staff list also
    // removes levels never added.
    std::erase_if(staff, [&](const ServiceStaff& listed) {
        return listed.staffId == staffId && listed.staffLevel == level;
    });
}

void setServiceStaffKind(std::vector<ServiceStaff>& staff, const std::string& staffId, int kind) {
    // The kind is set on every level of the person.
    for (ServiceStaff& listed : staff)
        if (listed.staffId == staffId) listed.assignKind = kind;
}

std::string staffCellText(const std::vector<ServiceStaff>& staff) {
    std::string text;
    for (const ServiceStaff& member : staff) {
        const std::string name = WexoCommon::GbkCut(member.staffName, kStaffNameBytes);
        const size_t width = WexoCommon::GbkLength(name);
        if (!text.empty()) text += "\n";
        // The cut keeps whole GBK characters, and names are right-aligned by padding to 6 bytes: a
        // two-character name of 4 bytes gets 2 spaces; the min keeps the count from wrapping below
        // zero.
        text += std::string(kStaffNameBytes - std::min(width, kStaffNameBytes), ' ') + name + " " +
                staffLevelText(member.staffLevel) + " " + assignKindText(member.assignKind);
    }
    return text;
}

Protocol::AddTimesCommissionRequest buildCommissionRequest(const Protocol::SessionInfo& session,
                                                           const std::string& card,
                                                           const std::string& serialNumber,
                                                           const Protocol::TimesItem& item, uint32_t useTimes,
                                                           const std::vector<ServiceStaff>& staff) {
    Protocol::AddTimesCommissionRequest request;
    request.merchantCode = session.merchantCode;
    request.cardNumber = card;
    request.text1 = "\x01";
    request.serialNumber = serialNumber;
    request.timesKey = item.timesKey;
    request.itemRate = item.itemRate;
    request.byte1 = 2;
    request.useTimes = useTimes;
    request.text2.clear();
    // Staff past the first kMaxCommissionStaff are left out of the request.
    for (size_t i = 0; i < staff.size() && i < kMaxCommissionStaff; ++i) {
        const int kind = staff[i].assignKind;
        // Kind 1 stays 1 and kind 0 becomes 2, while any other kind, 6 and 7 included, becomes 0.
        // The level is narrowed to a byte.
        request.staff.items.push_back(Protocol::CommissionStaff{staff[i].staffId,
                                                                static_cast<uint8_t>(kind == 1   ? 1
                                                                                     : kind == 0 ? 2
                                                                                                 : 0),
                                                                static_cast<uint8_t>(staff[i].staffLevel)});
    }
    return request;
}

const char* commissionResultMessage(uint8_t result) {
    switch (static_cast<Protocol::AddTimesCommissionResult>(result)) {
        case Protocol::AddTimesCommissionResult::Ok:
            // Success gives null so the caller shows nothing; every other result says the use
            // succeeded and only the commission failed.
            return nullptr;
        case Protocol::AddTimesCommissionResult::InformationError:
            return "消费成功，添加提成信息错误!";
        case Protocol::AddTimesCommissionResult::NoCommissionRate:
            return "消费成功，添加提成错误，无配置提成比例!";
        default:
            return "消费成功，添加提成未知错误!";
    }
}

}  // namespace Member
