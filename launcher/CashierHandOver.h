// Hand-over from the launcher to the cashier library: load it from an explicit path, call its entry point.
#pragma once

#include <string>

namespace Launcher {

inline constexpr char kCashierLibraryName[] = "libvelmarindo.so";
inline constexpr char kCashierEntryName[] = "StartRun";

// The cashier's entry: extern "C", no arguments, one-byte boolean result.
using StartRunFunction = bool (*)();

enum class HandOverResult {
    Ran,             // StartRun was called and has returned
    LibraryMissing,  // the library could not be loaded (absent, unreadable, unresolved symbols)
    EntryMissing,    // the library has no StartRun
};

struct HandOverOutcome {
    HandOverResult result = HandOverResult::LibraryMissing;
    std::string message;  // empty when Ran; otherwise says what is missing and where
};

// Loads `libraryPath` exactly (never through the library search path), looks up StartRun and calls it on the
// calling thread; StartRun's own result is ignored. The library is never unloaded: it lives until the process
// ends, also when the entry is missing.
[[nodiscard]] HandOverOutcome HandOverToCashier(const std::string& libraryPath);

}  // namespace Launcher
