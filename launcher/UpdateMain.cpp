// The `update` program: brings the program folder (the current directory) up to date from the update server
// named in update.xml, then hands over to the cashier library in that folder.
#include <cstdio>

#include "common/Paths.h"
#include "launcher/CUpdateApp.h"
#include "launcher/CashierHandOver.h"
#include "widgets/QtMessageBoxService.h"

namespace {

int handOver(const std::string& programFolder) {
    const Launcher::HandOverOutcome outcome =
        Launcher::HandOverToCashier(WexoCommon::JoinPath(programFolder, Launcher::kCashierLibraryName));
    if (outcome.result == Launcher::HandOverResult::Ran) return 0;
    std::fprintf(stderr, "update: %s\n", outcome.message.c_str());
    return 1;
}

}  // namespace

int main() {
    WexoWidgets::QtMessageBoxService boxes;
    Launcher::CUpdateApp app(boxes, handOver);
    return app.run();
}
