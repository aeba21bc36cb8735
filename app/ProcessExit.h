// Ending the whole process at once, as the cashier does when the user declines to reconnect or the login
// address is not allowed: no window is closed and no destructor runs; buffered output is written first.
#pragma once

namespace App {

[[noreturn]] void EndProcessNow(int exitCode);

}  // namespace App
