// The child side of the end-to-end tests: the test program plays the launcher (loads libvelmarindo.so by
// path, looks StartRun up, calls it) and, from a timer in the cashier's own event loops, a user who follows
// one scenario. What the user sees and does is written to standard output, one line at a time, for the
// parent test to read.
#pragma once

#include <string>

namespace CashierE2E {

// The argument that makes the test program run a scenario instead of the tests.
inline constexpr char kScenarioArgument[] = "--cashier-scenario=";

// Runs `scenario` with libvelmarindo.so of `programFolder` and the folder as the current directory. Ends
// the process: with 10 + StartRun's result when StartRun returns, with 2 when the scenario is unknown or
// the library cannot be used; the cashier may end it earlier itself.
[[noreturn]] void RunScenario(const std::string& scenario, const std::string& programFolder);

// Starts the scenario's user; runs when the cashier creates its QApplication.
void startUser();

}  // namespace CashierE2E
