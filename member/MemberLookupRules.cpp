/*
 * Turns session settings and member records into what the member lookup sends and shows.
 * makeQueryMemberRequest builds the query. withAmountsInYuan rescales a reply's member, and
 * memberInfoText writes its info text from the card type, status, session flags and extension
 * labels. consumptionDiscount picks the discount a dialog takes over, and the photo helpers give
 * the cache name and URL. No state is held.
 */
#include "member/MemberLookupRules.h"

#include <cstdio>
#include <vector>

#include "common/Gbk.h"

namespace Member {
namespace {

constexpr size_t kLabelLimit = 100;  // GBK bytes of one extension label
constexpr size_t kRemarkBytesPerLine = 80;

std::string formatted(const char* pattern, double value) {
    char text[64];
    // Output longer than 63 characters is cut.
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

}  // namespace

std::vector<std::string> extensionFieldLabels(const Protocol::SessionInfo& session) {
    const std::string& labels = session.memberFieldLabels;
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t plus = labels.find('+', start);
        // When no '+' is found, plus - start is huge, so substr takes the rest. "A+B" gives "A"
        // and "B", "A+" gives "A" and "", and "" gives one empty label.
        parts.push_back(WexoCommon::GbkCut(labels.substr(start, plus - start), kLabelLimit));
        if (plus == std::string::npos) return parts;
        start = plus + 1;
    }
}

bool isMobileNumber(const std::string& text) {
    // The size is in bytes. "13800000000" passes; an 11-digit text starting "16" does not.
    if (text.size() != 11) return false;
    for (const char* prefix : {"13", "14", "15", "17", "18"})
        if (text.starts_with(prefix)) return true;
    return false;
}

Protocol::QueryMemberRequest makeQueryMemberRequest(const Protocol::SessionInfo& session,
                                                    const std::string& queryText, LookupText kind) {
    Protocol::QueryMemberRequest request;
    // Only typed text can become kind 6, so an 11-digit card number starting "13" still gets 0 or
    // 8.
    if (kind == LookupText::Typed && isMobileNumber(queryText))
        request.queryKind = 6;
    else
        request.queryKind = (session.memberAuthMode == 1 || session.memberAuthMode == 3) ? 0 : 8;
    request.merchantCode = session.merchantCode;
    request.scope = (session.featureFlags & kQueryScopeFlag) ? session.memberQueryScope : "*";
    request.queryText = queryText;
    request.firstRow = 0;
    request.rowCount = 5;
    return request;
}

const char* cardTypeText(int cardType) {
    switch (cardType) {
        case 1:
            return "储值卡";
        case 2:
            return "积分消费卡";
        case 3:
            return "次卡";
        case 4:
            return "期间卡";
        default:
            return "未知会员类型";
    }
}

const char* memberStatusText(int status) {
    switch (status) {
        case 0:
            return "正常状态";
        case 1:
            return "冻结状态";
        case 2:
            return "删除状态";
        case 3:
            return "未激活";
        case 4:
            return "禁用状态";
        default:
            return "未知会员状态";
    }
}

Protocol::MemberRecord withAmountsInYuan(Protocol::MemberRecord member) {
    // Example: 12345 fen becomes 123.45.
    member.balance /= 100;
    member.reservedAmount /= 100;
    return member;
}

bool showsMemberDiscount(const Protocol::SessionInfo& session) {
    // Any of featureFlags 0x10 or 0x400000, or modeFlags 0x80000, is enough.
    return (session.featureFlags & kMemberDiscountFlags) || (session.modeFlags & kMemberDiscountModeFlag);
}

MemberInfoText memberInfoText(const Protocol::MemberRecord& member, const Protocol::SessionInfo& session) {
    MemberInfoText info;
    const auto line = [&info](const std::string& label, const std::string& value) {
        info.text += label + ":" + value + "\n";
        ++info.lineCount;
    };
    line("卡号", member.cardNumber);
    line("姓名", member.memberName);
    line("卡名称", member.cardName);
    line("手机号", member.mobile);
    line("卡类型", cardTypeText(member.cardType));
    line("会员状态", memberStatusText(member.status));
    if (member.recordFlags & kCardHasLevel) line("卡级别", member.cardLevel);
    // The discount line needs both the entry flag and member discounts.
    if ((session.featureFlags & kDiscountEntryFlag) && showsMemberDiscount(session))
        line("折扣", formatted("%0.1f", member.discount));
    line("账户余额", formatted("%0.2f", member.balance));
    line("积分个数", std::to_string(member.points));
    if (member.recordFlags & kCardHasValidity)
        line("有效日期", std::to_string(member.validFrom) + "-" + std::to_string(member.validTo));
    const std::vector<std::string> labels = extensionFieldLabels(session);
    const std::string* fields[] = {&member.extField1, &member.extField2, &member.extField3, &member.extField4,
                                   &member.extField5};
    size_t nextLabel = 0;
    // Example: mask 0b10101 with labels "A+B" gives field 1 the label A, field 3 the label B and
    // field 5 an empty label.
    for (int i = 0; i < 5; ++i) {
        if (!(session.memberFieldMask & (1u << i))) continue;
        const std::string label = nextLabel < labels.size() ? labels[nextLabel] : std::string();
        ++nextLabel;
        line(label, *fields[i]);
    }
    line("备注", member.remark);
    // Example: a 170-byte remark adds 170 / 80 = 2 lines beyond the one its line() call counted.
    info.lineCount += int(WexoCommon::GbkLength(member.remark) / kRemarkBytesPerLine);
    return info;
}

std::optional<double> consumptionDiscount(const Protocol::SessionInfo& session,
                                          const Protocol::MemberRecord& member) {
    std::optional<double> discount;
    if (session.featureFlags & kDiscountEntryFlag) discount = session.defaultDiscount;
    // When both conditions hold, the member's own discount replaces the default.
    if (showsMemberDiscount(session)) discount = member.discount;
    return discount;
}

bool usesDefaultPhoto(const std::string& photoName) {
    return photoName.empty() || photoName.find("default") != std::string::npos;
}

std::optional<std::string> photoCacheName(const std::string& photoName) {
    const size_t slash = photoName.rfind('/');
    // "a/b/c.jpg" gives "c.jpg"; a name without a slash is kept whole.
    std::string name = slash == std::string::npos ? photoName : photoName.substr(slash + 1);
    // Names that are not a plain file name are refused: empty, a directory entry such as "." or
    // "..", or one holding a NUL.
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos)
        return std::nullopt;
    return name;
}

std::string photoUrl(const std::string& host, const std::string& photoName) {
    // The photo name is joined as given, not its cache name.
    return "http://" + host + "/tupian/" + photoName;
}

}  // namespace Member
