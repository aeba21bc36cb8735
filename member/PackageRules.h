// The rules of packages: the old-package text, the member's item list, the
// ORDER_PACKAGE and PACKAGE_ITEM_CONSUME requests and the messages of their results. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/messages/MemberPrepaidMessages.h"
#include "protocol/messages/SessionMessages.h"

namespace Member {

inline constexpr int kMaxPackageOffers = 200;
inline constexpr int kMaxPackageItems = 100;
inline constexpr char kNoOldPackage[] = "没有预定套餐";

// The old-package text: each package name once (names compared whole), in reply order, as "(%d) %s"
// numbered from 1, joined by "\r\n"; "没有预定套餐" when there is none.
[[nodiscard]] std::string oldPackageText(const std::vector<Protocol::PackageItem>& items);

// The list row of an item: number, package, item, remaining "%0.1f", "有效"/"无效", end date.
[[nodiscard]] std::vector<std::string> packageItemRow(int number, const Protocol::PackageItem& item);

// The old-package choice: 0 delete, 1 keep, -1 none.
struct PackageOrderInputs {
    uint8_t consumeKind = 0;
    std::string memberId;
    std::string packageKey;
    int oldPackageMode = -1;
    double payAmount = 0;  // yuan; sent × 100
    std::string password;  // as typed; only its digest goes out
    std::string operatorName;
};
[[nodiscard]] Protocol::OrderPackageRequest buildOrderPackageRequest(const Protocol::SessionInfo& session,
                                                                     const PackageOrderInputs& inputs);
[[nodiscard]] const char* orderPackageResultMessage(uint8_t result);

// The quantity goes out as typed (1.5 is 1.5).
[[nodiscard]] Protocol::PackageItemConsumeRequest buildPackageItemConsumeRequest(
    const Protocol::SessionInfo& session, const std::string& memberId, const std::string& itemKey,
    float quantity, const std::string& password, const std::string& operatorName);
[[nodiscard]] const char* packageConsumeResultMessage(uint8_t result);

}  // namespace Member
