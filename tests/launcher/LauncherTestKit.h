// What the launcher tests share: a temporary program folder and a folder the back office serves under
// /update/ (with the list signed when asked), an HTTP server of the test's own that answers for the update
// server, update lists written as text and read back, file helpers, and the launcher's start-up sequence run
// in this process with the update window's choice made.
#pragma once

#include <sys/types.h>

#include <QStringList>

#include <filesystem>
#include <iosfwd>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/protocol/LiveBackOffice.h"

namespace httplib {
class Server;
}

// Readable failure messages for texts and rows.
void PrintTo(const QString& text, std::ostream* out);

namespace Launcher {
class CUpdateDlg;
}

namespace LauncherTest {

namespace fs = std::filesystem;

// <item ver="VERSION">NAME</item>, with sha256="..." when given.
[[nodiscard]] std::string Entry(const std::string& name, const std::string& version, const std::string& sha256 = {});
// An update list: <update> with <ver value="SET"/>, <file> holding the entries and, when given,
// <server value="URL"/>.
[[nodiscard]] std::string ListXml(const std::string& setVersion, std::initializer_list<std::string> entries,
                                  const std::string& serverUrl = {});

// What an update list says: "SET: name=ver name=ver ..." in listing order.
[[nodiscard]] std::string ListedVersions(const fs::path& list);

void WriteFile(const fs::path& path, const std::string& bytes);
[[nodiscard]] std::string ReadFile(const fs::path& path);  // empty when missing

// Starts `program` in `folder` with the extra environment assignments ("NAME=value"), its standard output
// and error going to `output`. Returns the process id.
[[nodiscard]] pid_t StartProgram(const fs::path& program, const fs::path& folder, const std::vector<std::string>& env,
                                 const fs::path& output);
// Waits for the process; its exit status, or -1 when it did not exit by itself.
[[nodiscard]] int WaitForExit(pid_t pid);

enum class Signing { Off, On };

// A program folder and a served folder under one temporary root, and the back office serving the latter
// (paced at `bytesPerSecond` when not 0). With signing on, the back office makes a key pair (its
// --make-update-key) and signs the served server.xml with it, and the program folder pins its public key.
// Everything is removed at the end.
class UpdateSite {
public:
    explicit UpdateSite(uint32_t bytesPerSecond = 0, Signing signing = Signing::Off);
    ~UpdateSite();
    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;

    [[nodiscard]] const fs::path& root() const { return m_root; }
    [[nodiscard]] const fs::path& program() const { return m_program; }
    [[nodiscard]] const fs::path& served() const { return m_served; }
    [[nodiscard]] E2E::ServerProcess& server() { return *m_server; }
    // The URL of the served server.xml.
    [[nodiscard]] std::string serverListUrl() const;

    void serve(const std::string& name, const std::string& bytes) { WriteFile(m_served / name, bytes); }
    void install(const std::string& name, const std::string& bytes) { WriteFile(m_program / name, bytes); }
    [[nodiscard]] std::string installed(const std::string& name) const { return ReadFile(m_program / name); }

private:
    fs::path m_root;
    fs::path m_program;
    fs::path m_served;
    std::unique_ptr<E2E::ServerProcess> m_server;
};

// Answers for the update server: GET /update/NAME is what the test last gave for NAME, anything else 404.
class ManInTheMiddle {
public:
    ManInTheMiddle();
    ~ManInTheMiddle();
    ManInTheMiddle(const ManInTheMiddle&) = delete;
    ManInTheMiddle& operator=(const ManInTheMiddle&) = delete;

    void answer(const std::string& name, const std::string& bytes);
    void forget(const std::string& name);
    [[nodiscard]] std::string serverListUrl() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::map<std::string, std::string> m_files;
};

enum class Choice { Upgrade, Cancel };

struct LauncherRun {
    int exitStatus = -1;
    bool windowShown = false;
    std::vector<QStringList> rowsShown;  // as the window opened
    std::vector<QStringList> rowsAfter;  // after the upgrade, before the window closed
    QStringList messages;
    int handOvers = 0;
    std::string libraryHandedOver;  // the program folder's libvelmarindo.so as the hand-over found it
};

[[nodiscard]] std::vector<QStringList> RowsOf(const Launcher::CUpdateDlg& window);

// Runs the whole start-up sequence in the current directory (the program folder) with message boxes recorded;
// when the window opens, its rows are kept and `choice` is made. `duringDownload` runs once while the progress
// bar shows a download between 1 and 99 percent; `onShown` runs once as the window opens, before the choice.
// Needs the widget application.
[[nodiscard]] LauncherRun RunLauncher(Choice choice,
                                      const std::function<void(Launcher::CUpdateDlg&)>& duringDownload = {},
                                      const std::function<void(Launcher::CUpdateDlg&)>& onShown = {});

}  // namespace LauncherTest
