// The demo merchant's fixed identity, documented in the README.
#pragma once

namespace Server::Demo {

inline constexpr const char* kMerchantCode = "M0001";
inline constexpr const char* kShopCode = "S01";
inline constexpr const char* kCashierName = "cashier";
inline constexpr const char* kCashierPassword = "123456";

}  // namespace Server::Demo
