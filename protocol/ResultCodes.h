#pragma once

#include <cstdint>

namespace Protocol {

// Result codes every command shares. A command's own refusal codes live next to its records in
// protocol/messages/.
inline constexpr uint8_t kSuccessResult = 0;
// The back office could not read or write its storage; the cashier shows it as "未知错误!".
inline constexpr uint8_t kStorageFailureResult = 255;

}  // namespace Protocol
