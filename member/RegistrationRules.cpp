/*
 * Reads the session's flag words into a RegistrationLayout of which registration fields show and
 * which are required. It checks a filled form against that layout and builds the OPEN_CARD request
 * from the form. registrationProblem, openCardRequest and cardKindSent each rebuild the layout
 * from the session, so they agree while the session is unchanged. Lengths are measured with
 * WexoCommon::GbkLength rather than the UTF-8 size.
 */
#include "member/RegistrationRules.h"

#include <cstdlib>

#include "common/Gbk.h"
#include "common/Md5.h"
#include "member/MemberLookupRules.h"

namespace Member {
namespace {

using namespace RegistrationBits;

// These are the card-kind numbers sent for each allowed kind, indexed like cardKindAllowed.
constexpr uint8_t kKindNumbers[kCardKindCount] = {1, 2, 3, 4};
// These weight the first 17 identity digits; the weighted sum modulo 11 indexes
// kIdentityCheckCharacters for the expected last character.
constexpr int kIdentityWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
constexpr char kIdentityCheckCharacters[] = "10X98765432";
constexpr uint8_t kNoGender = 0xFF;
constexpr uint8_t kOpenCardByte3 = 4;

bool has(uint32_t word, uint32_t bits) {
    return (word & bits) != 0;
}

size_t length(const std::string& text) {
    return WexoCommon::GbkLength(text);
}

int allowedKindCount(const RegistrationLayout& layout) {
    int count = 0;
    for (bool allowed : layout.cardKindAllowed) count += allowed ? 1 : 0;
    return count;
}

// next advances only for shown fields, so captions pair with shown fields in order, not with field
// numbers. With fields 0 and 2 shown, field 2 takes the second caption, and a missing or empty
// caption gives "扩展字段3".
std::string extensionCaption(const std::vector<std::string>& captions, size_t& next, int field) {
    const std::string caption = next < captions.size() ? captions[next] : std::string();
    ++next;
    return caption.empty() ? "扩展字段" + std::to_string(field + 1) : caption;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

RegistrationLayout registrationLayout(const Protocol::SessionInfo& session) {
    const uint32_t features = session.featureFlags;
    const uint32_t required = session.registrationFields;
    RegistrationLayout layout;
    // The IC serial row depends on the auth mode, not on a feature bit.
    layout.icSerialShown = session.memberAuthMode == kIcCardAuthMode;
    layout.swipePasswordShown = has(features, kSwipePassword);
    for (int kind = 0; kind < kCardKindCount; ++kind) layout.cardKindAllowed[size_t(kind)] = has(features, kCardKinds[kind]);
    // A single allowed kind needs no radio, so the choice shows only for two or more.
    layout.cardKindsShown = allowedKindCount(layout) > 1;
    layout.validityShown = has(features, kValidityDates);
    layout.referrerShown = has(session.modeFlags, kReferrer);
    layout.advisersShown = has(features, kAdvisers);
    layout.packagesRequested = has(features, kPackages);
    layout.packagesShown = has(session.menuRights2, kPackageList);
    layout.discountShown = has(session.modeFlags, kDiscount);

    layout.mobileRequired = has(required, kMobileRequired);
    layout.queryPasswordRequired = has(required, kQueryPasswordRequired);
    // Requirement bits of hidden rows are dropped here, so a hidden swipe password or adviser is
    // never demanded.
    layout.swipePasswordRequired = layout.swipePasswordShown && has(required, kSwipePasswordRequired);
    layout.adviserRequired = layout.advisersShown && has(required, kAdviserRequired);
    layout.fullNameRequired = has(required, kFullNameRequired);
    layout.identityRequired = has(required, kIdentityRequired);

    const std::vector<std::string> captions = extensionFieldLabels(session);
    size_t next = 0;
    for (int field = 0; field < kExtensionFieldCount; ++field) {
        const auto i = size_t(field);
        layout.extensionShown[i] = has(session.memberFieldMask, 1u << field);
        if (!layout.extensionShown[i]) continue;
        layout.extensionRequired[i] = has(required, kExtensionRequired[field]);
        // A required field's label gains a trailing "*", and registrationProblem puts the same
        // label into its messages.
        layout.extensionLabels[i] = extensionCaption(captions, next, field) + (layout.extensionRequired[i] ? "*" : "");
    }
    return layout;
}

uint32_t cardFeatureMask(const Protocol::SessionInfo& session) {
    // The mask starts at 16 and adds one bit per set session flag. featureFlags with 0x4 and 0x10
    // set and no discount mode give 16 + 1 + 4 = 21.
    uint32_t mask = 16;
    const struct {
        uint32_t flag, bit;
    } bits[] = {{0x4, 1}, {0x8, 2}, {0x10, 4}, {0x40000, 8}, {0x100000, 32}};
    for (const auto& b : bits)
        if (has(session.featureFlags, b.flag)) mask += b.bit;
    if (has(session.modeFlags, kDiscount)) mask += 64;
    return mask;
}

uint8_t cardKindSent(const Protocol::SessionInfo& session, int chosenRadio) {
    const RegistrationLayout layout = registrationLayout(session);
    // With exactly one kind allowed, its number is sent whatever the radio says. Otherwise the
    // zero-based radio index plus one is sent, so the third radio sends 3.
    if (allowedKindCount(layout) == 1)
        for (int kind = 0; kind < kCardKindCount; ++kind)
            if (layout.cardKindAllowed[size_t(kind)]) return kKindNumbers[kind];
    return uint8_t(chosenRadio + 1);
}

bool isIdentityNumber(const std::string& text) {
    if (text.size() != 18) return false;
    int sum = 0;
    for (size_t i = 0; i < 17; ++i) {
        if (!isDigit(text[i])) return false;
        sum += (text[i] - '0') * kIdentityWeights[i];
    }
    // A lowercase x in last place counts as X.
    const char last = text[17] == 'x' ? 'X' : text[17];
    // A weighted sum that leaves 2 modulo 11 expects 'X', and one that leaves 0 expects '1'.
    return last == kIdentityCheckCharacters[sum % 11];
}

std::optional<IdentityDetails> identityDetails(const std::string& text) {
    if (!isIdentityNumber(text)) return std::nullopt;
    const auto number = [&text](size_t at, size_t count) { return std::atoi(text.substr(at, count).c_str()); };
    IdentityDetails details;
    // The 17th character decides gender: odd gives 1, even gives 0.
    details.gender = (text[16] - '0') % 2 == 1 ? 1 : 0;
    // Characters 7 to 14 hold the birth date as four year digits, then two each of month and day.
    details.year = number(6, 4);
    details.month = number(10, 2);
    details.day = number(12, 2);
    return details;
}

bool isEmailAddress(const std::string& text) {
    const size_t at = text.find('@');
    if (at == std::string::npos) return false;
    const size_t dot = text.find('.', at + 1);
    return dot != std::string::npos && dot != at + 1 && dot + 1 != text.size();
}

std::optional<std::string> registrationProblem(const RegistrationForm& form, const Protocol::SessionInfo& session) {
    const RegistrationLayout layout = registrationLayout(session);
    const bool icCard = layout.icSerialShown;
    // Checks run in this fixed order and the first failing one is returned, so the cashier sees
    // one problem at a time.
    if (form.cardNumber.empty()) return "卡号不能为空";
    if (!form.cardName) return "卡名称不能为空，请管理员后台配置";
    if (layout.mobileRequired && form.mobile.empty()) return "请填写手机号";
    // An empty mobile passes unless it is required; a non-empty one must pass isMobileNumber
    // either way.
    if (!form.mobile.empty() && !isMobileNumber(form.mobile)) return "请填写正确的手机号";
    if (icCard && form.icSerial.empty()) return "请刷IC卡读出IC卡序列号";
    if (layout.cardKindsShown && form.cardKindRadio < 0) return "请选择卡类型";
    if (!form.referrerPhone.empty() && !isMobileNumber(form.referrerPhone))
        return "请填写正确的推荐人手机号";
    if (layout.adviserRequired) {
        if (form.adviserCount == 0) return "请管理员配置业务顾问";
        if (!form.adviserKey) return "请选择业务顾问";
    }
    if (layout.identityRequired && form.identityNumber.empty()) return "请填写身份证号";
    if (!form.identityNumber.empty() && !isIdentityNumber(form.identityNumber)) return "请填写正确的身份证号";
    if (!form.email.empty() && !isEmailAddress(form.email)) return "请填写正确的邮箱";
    if (length(form.cardNumber) > 30) return "会员卡号超出范围";
    // An IC serial must be 8 or 10 long; a wrong length gets the same message as a missing serial.
    if (icCard && length(form.icSerial) != 8 && length(form.icSerial) != 10) return "请刷IC卡读出IC卡序列号";
    if (layout.queryPasswordRequired && form.queryPassword.empty()) return "请填写查询密码";
    if (layout.swipePasswordRequired && form.swipePassword.empty()) return "请填写刷卡密码";
    if (!form.swipePassword.empty() && length(form.swipePassword) != 6) return "刷卡密码必须是6位数字";
    if (length(form.homePhone) > 20) return "电话号码超出范围";
    if (length(form.addressDetail) > 128) return "地址超出范围";
    if (length(form.email) > 50) return "Email超出范围";
    if (length(form.qq) > 20) return "QQ超出范围";
    if (layout.fullNameRequired && form.fullName.empty()) return "请填写真实姓名";
    if (length(form.fullName) > 20) return "真实姓名超出范围";
    if (length(form.remarks) > 512) return "备注超出范围";
    // Each extension field is checked for presence and then length before the next field is looked
    // at.
    for (size_t field = 0; field < size_t(kExtensionFieldCount); ++field) {
        const std::string& label = layout.extensionLabels[field];
        if (layout.extensionRequired[field] && form.extensionFields[field].empty()) return "请填写" + label;
        if (length(form.extensionFields[field]) > 128) return label + "超出范围";
    }
    if (layout.discountShown) {
        // strtod reads the leading number, and text without one gives 0, which fails. The negated
        // test also rejects NaN, and the small margins admit 10 despite rounding: "9.5" passes,
        // "0" and "11" fail.
        const double discount = std::strtod(form.discountText.c_str(), nullptr);
        if (!(discount >= 0.000001 && discount <= 10.000001)) return "会员折扣输入错误";
    }
    return std::nullopt;
}

Protocol::OpenCardRequest openCardRequest(const RegistrationForm& form, const Protocol::SessionInfo& session,
                                          const std::string& operatorName) {
    const RegistrationLayout layout = registrationLayout(session);
    Protocol::OpenCardRequest request;
    request.merchantCode = session.merchantCode;
    request.shopCode = session.shopCode;
    request.cardNumber = form.cardNumber;
    request.cardName = form.cardName.value_or("");
    // The IC serial goes out only in IC auth mode, and the package key below only when the package
    // list shows; otherwise both are empty.
    request.icCardSerial = layout.icSerialShown ? form.icSerial : "";
    request.openCardText = session.openCardText;
    request.mobilePhone = form.mobile;
    request.cardFeatureMask = cardFeatureMask(session);
    request.memberAuthMode = session.memberAuthMode;
    request.cardKind = cardKindSent(session, form.cardKindRadio);
    // Both passwords go out as MD5 hex digests, never as typed.
    request.queryPasswordDigest = WexoCommon::Md5Hex(form.queryPassword);
    request.swipePasswordDigest = WexoCommon::Md5Hex(form.swipePassword);
    request.homePhone = form.homePhone;
    // A negative gender (none chosen) goes out as 0xFF.
    request.gender = form.gender < 0 ? kNoGender : uint8_t(form.gender);
    request.birthYear = form.birthYear;
    request.birthMonth = form.birthMonth;
    request.birthDay = form.birthDay;
    request.province = form.province;
    request.city = form.city;
    request.county = form.county;
    request.addressDetail = form.addressDetail;
    request.validFrom = form.validFrom;
    request.validTo = form.validTo;
    request.email = form.email;
    request.qq = form.qq;
    request.fullName = form.fullName;
    request.identityNumber = form.identityNumber;
    request.openCardFlag = session.openCardFlag;
    request.adviserKey = form.adviserKey.value_or("");
    request.photoName = form.photoName;
    request.remarks = form.remarks;
    request.operatorName = operatorName;
    request.packageKey = layout.packagesShown ? form.packageKey : "";
    const auto& ext = form.extensionFields;
    request.extensionField1 = ext[0];
    request.extensionField2 = ext[1];
    request.extensionField3 = ext[2];
    request.extensionField4 = ext[3];
    request.extensionField5 = ext[4];
    request.referrerPhone = form.referrerPhone;
    request.byte3 = kOpenCardByte3;
    // Without the discount row the member gets 10.0, the top of the accepted range.
    request.discount = layout.discountShown ? float(std::strtod(form.discountText.c_str(), nullptr)) : 10.0f;
    return request;
}

const char* openCardResultMessage(uint8_t result) {
    using Protocol::OpenCardResult;
    // Unlisted result bytes read "未知错误!".
    switch (static_cast<OpenCardResult>(result)) {
        case OpenCardResult::Ok:
            return "开卡成功!";
        case OpenCardResult::CardExists:
            return "会员卡号已经存在!";
        case OpenCardResult::InformationError:
            return "信息错误!";
        default:
            return "未知错误!";
    }
}

}  // namespace Member
