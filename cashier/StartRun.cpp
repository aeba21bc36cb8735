// The library's one export. The launcher loads libvelmarindo.so from the program folder, looks StartRun up
// by name and calls it on its window thread; it returns when the cashier's main window has closed.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "app/StartCashier.h"
#include "cashier/CashierWindows.h"

namespace {

// The folder this library was loaded from: the program folder, beside the launcher and its settings files.
std::string libraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr) return ".";
    std::filesystem::path path = std::filesystem::absolute(info.dli_fname);
    return path.parent_path().string();
}

}  // namespace

// Non-zero when a session ran to its end; zero when the user gave up at login or at the mode chooser.
extern "C" __attribute__((visibility("default"))) bool StartRun() {
    static Cashier::CashierWindows windows;
    return App::StartCashier(libraryFolder(), &windows);
}
