#include "launcher/CashierHandOver.h"

#include <dlfcn.h>

namespace Launcher {

HandOverOutcome HandOverToCashier(const std::string& libraryPath) {
    // A path without a slash would make dlopen search; the cashier is only ever taken from where it was
    // asked.
    if (libraryPath.find('/') == std::string::npos)
        return {HandOverResult::LibraryMissing, "the cashier library path is not a path: " + libraryPath};
    void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        return {HandOverResult::LibraryMissing,
                "cannot load the cashier library " + libraryPath + ": " + (why ? why : "unknown error")};
    }
    dlerror();
    void* symbol = dlsym(library, kCashierEntryName);
    if (!symbol)
        return {HandOverResult::EntryMissing,
                "the cashier library " + libraryPath + " has no entry point " + kCashierEntryName};
    auto startRun = reinterpret_cast<StartRunFunction>(symbol);
    static_cast<void>(startRun());
    return {HandOverResult::Ran, {}};
}

}  // namespace Launcher
