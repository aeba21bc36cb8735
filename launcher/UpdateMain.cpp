// The `update` program: hands over to the cashier library that sits beside it in the program folder.
#include <cstdio>

#include "common/Paths.h"
#include "launcher/CashierHandOver.h"

int main() {
    std::optional<std::string> folder = WexoCommon::ExecutableDirectory();
    if (!folder) {
        std::fprintf(stderr, "update: cannot determine the program folder\n");
        return 1;
    }
    Launcher::HandOverOutcome outcome =
        Launcher::HandOverToCashier(WexoCommon::JoinPath(*folder, Launcher::kCashierLibraryName));
    if (outcome.result != Launcher::HandOverResult::Ran) {
        std::fprintf(stderr, "update: %s\n", outcome.message.c_str());
        return 1;
    }
    return 0;
}
