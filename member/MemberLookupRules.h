// The rules of the member lookup that need no window: the QUERY_MEMBER request for a typed text, the info
// text of one member, the discount a member dialog takes from a chosen member, and the photo cache names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

// Session bits the lookup reads.
inline constexpr uint32_t kDiscountEntryFlag = 0x400;              // featureFlags: discounts are typed in
inline constexpr uint32_t kMemberDiscountFlags = 0x10 | 0x400000;  // featureFlags: members carry discounts
inline constexpr uint32_t kMemberDiscountModeFlag = 0x80000;       // modeFlags: members carry discounts
inline constexpr uint32_t kQueryScopeFlag = 0x10000000;            // featureFlags: memberQueryScope applies
inline constexpr uint32_t kCardHasValidity = 0x1;                  // MemberRecord::recordFlags
inline constexpr uint32_t kCardHasLevel = 0x2;                     // MemberRecord::recordFlags

// Exactly 11 characters beginning with "13", "14", "15", "17" or "18".
[[nodiscard]] bool isMobileNumber(const std::string& text);

// What a lookup's text is: as typed (a card or a mobile number) or known to be a card number.
enum class LookupText { Typed, CardNumber };

// The request for `queryText`: kind 6 for a typed mobile number, else 0 when memberAuthMode is 1 or 3,
// else 8 (a card number is never taken for a mobile number); scope "*" or the session's memberQueryScope;
// rows 0 to 5.
[[nodiscard]] Protocol::QueryMemberRequest makeQueryMemberRequest(const Protocol::SessionInfo& session,
                                                                  const std::string& queryText,
                                                                  LookupText kind = LookupText::Typed);

// "储值卡", "积分消费卡", "次卡", "期间卡", else "未知会员类型".
[[nodiscard]] const char* cardTypeText(int cardType);
// "正常状态", "冻结状态", "删除状态", "未激活", "禁用状态", else "未知会员状态".
[[nodiscard]] const char* memberStatusText(int status);

// A member's balance and reservedAmount in yuan (the reply carries fen).
[[nodiscard]] Protocol::MemberRecord withAmountsInYuan(Protocol::MemberRecord member);

// The captions of the extension fields: memberFieldLabels split at "+", each cut to 100 GBK bytes.
[[nodiscard]] std::vector<std::string> extensionFieldLabels(const Protocol::SessionInfo& session);

struct MemberInfoText {
    std::string text;   // every line ends with "\n"
    int lineCount = 0;  // lines written + the remark's GBK bytes / 80
};

// The "信息" cell of one member: card number, name, card name, mobile, card type, status, the card level
// (recordFlags 0x2), the discount (when discounts are typed in and members carry them), balance, points,
// the validity (recordFlags 0x1), the enabled extension fields with their labels, and the remark.
// Extension labels are consumed by enabled fields only; an enabled field without a label of its own shows
// an empty label. Labels are cut to 100 GBK bytes.
[[nodiscard]] MemberInfoText memberInfoText(const Protocol::MemberRecord& member,
                                            const Protocol::SessionInfo& session);

// Whether members carry discounts that the info text shows and member consumption takes over.
[[nodiscard]] bool showsMemberDiscount(const Protocol::SessionInfo& session);

// The discount member consumption shows for a chosen member: the session's defaultDiscount when discounts
// are typed in, then the member's own when members carry discounts; nullopt when neither applies.
[[nodiscard]] std::optional<double> consumptionDiscount(const Protocol::SessionInfo& session,
                                                        const Protocol::MemberRecord& member);

// Whether the member has no photo of its own: the name is empty or contains "default".
[[nodiscard]] bool usesDefaultPhoto(const std::string& photoName);
// The cache file name of a photo: the part after the last "/". nullopt when it would be empty, "." or "..",
// or holds a NUL: such a name is never fetched.
[[nodiscard]] std::optional<std::string> photoCacheName(const std::string& photoName);
// "http://" + host + "/tupian/" + photoName.
[[nodiscard]] std::string photoUrl(const std::string& host, const std::string& photoName);

}  // namespace Member
