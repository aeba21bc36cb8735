// The cashier's run as the library's entry point performs it.
#pragma once

#include <string>

namespace App {

class WindowSuite;

// Makes sure a QApplication exists (installing the font aliases first when it creates one), creates the
// one application object on the first call, takes the single-instance lock and runs login, mode chooser
// and main window. `connectionFolder` holds the isp.xml and user.ini the connection reads; `windows` may be
// null. Returns what CVelmarindoApp::run() returns.
[[nodiscard]] bool StartCashier(const std::string& connectionFolder, WindowSuite* windows);

}  // namespace App
