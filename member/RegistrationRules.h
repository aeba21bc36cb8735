// The rules of member registration that need no window: which rows the merchant's bits show and which
// fields they make required, the card kinds, the mobile, identity-number and e-mail rules, the checks of OK
// in their order, and the OPEN_CARD request built from the form. Pure functions of their inputs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages/ServiceMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

inline constexpr int kExtensionFieldCount = 5;
inline constexpr int kCardKindCount = 4;

// Session bits registration reads.
namespace RegistrationBits {
// featureFlags
inline constexpr uint32_t kCardKinds[kCardKindCount] = {0x1, 0x2, 0x20, 0x40};  // 储值卡 积分卡 次卡 期间卡
inline constexpr uint32_t kValidityDates = 0x4 | 0x20;
inline constexpr uint32_t kSwipePassword = 0x1000;
inline constexpr uint32_t kAdvisers = 0x80000;
inline constexpr uint32_t kPackages = 0x4000000;
// modeFlags
inline constexpr uint32_t kReferrer = 0x8;
inline constexpr uint32_t kDiscount = 0x80000;
// menuRights2
inline constexpr uint32_t kPackageList = 0x400;
// memberAuthMode
inline constexpr uint8_t kIcCardAuthMode = 2;
// registrationFields
inline constexpr uint32_t kQueryPasswordRequired = 0x1;
inline constexpr uint32_t kSwipePasswordRequired = 0x2;
inline constexpr uint32_t kFullNameRequired = 0x4;
inline constexpr uint32_t kMobileRequired = 0x8;
inline constexpr uint32_t kIdentityRequired = 0x10;
inline constexpr uint32_t kAdviserRequired = 0x20;
inline constexpr uint32_t kExtensionRequired[kExtensionFieldCount] = {0x40, 0x80, 0x100, 0x200, 0x400};
}  // namespace RegistrationBits

// What the session's bits make of the form. A field that is not shown is never required.
struct RegistrationLayout {
    bool icSerialShown = false;  // and required
    bool swipePasswordShown = false;
    bool cardKindsShown = false;                      // more than one kind allowed
    std::array<bool, kCardKindCount> cardKindAllowed{};  // by radio index
    bool validityShown = false;
    bool referrerShown = false;
    bool advisersShown = false;  // shown and requested
    bool packagesRequested = false;
    bool packagesShown = false;
    bool discountShown = false;  // shown and checked
    std::array<bool, kExtensionFieldCount> extensionShown{};

    bool mobileRequired = false;
    bool queryPasswordRequired = false;
    bool swipePasswordRequired = false;
    bool adviserRequired = false;
    bool fullNameRequired = false;
    bool identityRequired = false;
    std::array<bool, kExtensionFieldCount> extensionRequired{};
    // The captions of the extension fields as shown: the next "+"-separated caption of memberFieldLabels
    // for each shown field ("扩展字段N" when the captions run out), with "*" when required.
    std::array<std::string, kExtensionFieldCount> extensionLabels;
};

[[nodiscard]] RegistrationLayout registrationLayout(const Protocol::SessionInfo& session);

// The card feature mask of OPEN_CARD: 16 plus 1, 2, 4, 8, 32 for featureFlags 0x4, 0x8, 0x10, 0x40000,
// 0x100000 and 64 for modeFlags 0x80000.
[[nodiscard]] uint32_t cardFeatureMask(const Protocol::SessionInfo& session);
// The card kind sent: the one allowed kind (1 to 4) when exactly one is allowed, else the chosen radio's
// index + 1 (0 when none is chosen).
[[nodiscard]] uint8_t cardKindSent(const Protocol::SessionInfo& session, int chosenRadio);

// 18 characters, the first 17 digits, and the last the check character of the weighted sum ("x" counts
// as "X").
[[nodiscard]] bool isIdentityNumber(const std::string& text);
// What a valid identity number says of its holder.
struct IdentityDetails {
    int gender = 0;  // 0 女士 (even 17th digit), 1 男士 (odd)
    int year = 0, month = 0, day = 0;
};
[[nodiscard]] std::optional<IdentityDetails> identityDetails(const std::string& text);
// An "@" and, after it, a "." that neither follows the "@" directly nor is the last character.
[[nodiscard]] bool isEmailAddress(const std::string& text);

// The form as OK reads it from the three pages (texts trimmed).
struct RegistrationForm {
    // page 1
    std::string cardNumber;
    std::optional<std::string> cardName;  // nullopt: the card-name list is empty
    std::string mobile;
    std::string icSerial;
    std::string queryPassword;
    std::string swipePassword;
    int cardKindRadio = -1;
    uint32_t validFrom = 0, validTo = 0;  // year * 10000 + month * 100 + day
    std::string referrerPhone;
    int adviserCount = 0;
    std::optional<std::string> adviserKey;  // the selected adviser's key
    std::string packageKey;                 // the selected package's key; empty when none
    std::string discountText;
    std::array<std::string, kExtensionFieldCount> extensionFields;
    // page 2
    std::string fullName;
    std::string identityNumber;
    int gender = -1;  // 0 女士, 1 男士, -1 none
    uint32_t birthYear = 0, birthMonth = 0, birthDay = 0;
    std::string remarks;
    std::string photoName;
    // page 3
    std::string homePhone;
    std::string email;
    std::string qq;
    std::string province, city, county;  // empty while the prompt entry is chosen
    std::string addressDetail;
};

// The message of the first check of OK that fails, in the order of the checks; nullopt when the form may
// be sent. Lengths count GBK bytes.
[[nodiscard]] std::optional<std::string> registrationProblem(const RegistrationForm& form,
                                                             const Protocol::SessionInfo& session);

// The OPEN_CARD request of a checked form, sent by `operatorName`.
[[nodiscard]] Protocol::OpenCardRequest openCardRequest(const RegistrationForm& form,
                                                        const Protocol::SessionInfo& session,
                                                        const std::string& operatorName);

// "开卡成功!", "会员卡号已经存在!", "信息错误!", else "未知错误!".
[[nodiscard]] const char* openCardResultMessage(uint8_t result);

}  // namespace Member
