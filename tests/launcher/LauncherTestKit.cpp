/*
 * Builds update lists as text and reads their versions back, reads and writes whole files, and
 * starts launcher processes with their output captured. UpdateSite sets up a temporary program
 * folder and a served folder, with a back-office process serving the latter. That process is paced
 * and, with signing on, given a generated key whose public half goes into the program folder.
 * ManInTheMiddle serves whatever bytes the test last set, from its own thread, guarded by a mutex.
 * RunLauncher drives the launcher's start-up in this process from a 5 ms timer, making the
 * window's choice once it is shown.
 */
#include "tests/launcher/LauncherTestKit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>
#include <QProgressBar>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/WexoTree.h"
#include "launcher/CUpdateApp.h"
#include "launcher/CUpdateDlg.h"
#include "launcher/CashierHandOver.h"
#include "launcher/ListSignature.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/MessageBoxRecorder.h"

// gtest looks this overload up to print QString values in failure messages.
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace LauncherTest {

std::string Entry(const std::string& name, const std::string& version, const std::string& sha256) {
    // Without a digest the item has only the version. For example, Entry("data.bin", "1") gives
    // <item ver="1">data.bin</item>.
    const std::string digest = sha256.empty() ? std::string() : " sha256=\"" + sha256 + "\"";
    return "<item ver=\"" + version + "\"" + digest + ">" + name + "</item>";
}

std::string ListXml(const std::string& setVersion, std::initializer_list<std::string> entries,
                    const std::string& serverUrl) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<update>\n<ver value=\"" + setVersion + "\"/>\n<file>\n";
    for (const std::string& entry : entries) xml += entry + "\n";
    xml += "</file>\n";
    // The <server> element is written only when a URL is given.
    if (!serverUrl.empty()) xml += "<server value=\"" + serverUrl + "\"/>\n";
    return xml + "</update>\n";
}

// Lists read back like "2: libvelmarindo.so=2 data.bin=2". A missing version shows as "?", and a
// file that cannot be parsed gives "unreadable".
std::string ListedVersions(const fs::path& list) {
    WexoCommon::WexoTree tree;
    if (!tree.LoadFromFile(list.string())) return "unreadable";
    const WexoCommon::WexoTree* ver = tree.FindChild("ver");
    const WexoCommon::WexoTree* file = tree.FindChild("file");
    std::string text = ver && ver->FindAttr("value") ? *ver->FindAttr("value") + ":" : "?:";
    std::vector<const WexoCommon::WexoTree*> entries;
    if (file) file->GetChildren(entries);
    for (const WexoCommon::WexoTree* entry : entries)
        text += " " + entry->GetText() + "=" + (entry->FindAttr("ver") ? *entry->FindAttr("ver") : "?");
    return text;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    // A missing file gives an empty string, because nothing can be read from a stream that failed
    // to open.
    bytes << in.rdbuf();
    return bytes.str();
}

pid_t StartProgram(const fs::path& program, const fs::path& folder, const std::vector<std::string>& env,
                   const fs::path& output) {
    const pid_t pid = fork();
    // The parent returns the child's id at once; the child goes on below.
    if (pid != 0) return pid;
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Exit 126 means the output file or the folder failed, and 127 means execl failed, so
    // WaitForExit can tell these apart from the program's own status.
    if (out < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // putenv keeps the pointer, not a copy. The child's copy of `env` lives until execl replaces
    // the process.
    for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
}

int WaitForExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A process ended by a signal, such as a SIGKILL from a test, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

UpdateSite::UpdateSite(uint32_t bytesPerSecond, Signing signing) {
    static int counter = 0;
    // The process id together with a per-process counter keeps roots apart, both within one test
    // run and across test processes run in parallel.
    m_root = fs::temp_directory_path() / ("update-site-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    m_program = m_root / "program";
    m_served = m_root / "served";
    fs::create_directories(m_program);
    fs::create_directories(m_served);
    std::vector<std::string> arguments{"--updates", m_served.string()};
    if (bytesPerSecond != 0) arguments.insert(arguments.end(), {"--update-rate", std::to_string(bytesPerSecond)});
    if (signing == Signing::On) {
        const fs::path keys = m_root / "keys";
        const std::string makeKeys =
            std::string(VELMARINDO_SERVER_PATH) + " --make-update-key '" + keys.string() + "'";
        // EXPECT rather than ASSERT: a gtest fatal assertion cannot return from a constructor.
        EXPECT_EQ(std::system(makeKeys.c_str()), 0) << makeKeys;
        arguments.insert(arguments.end(), {"--update-key", (keys / "update.key").string()});
        // The public key is installed before the server starts, so a launcher started later finds
        // it pinned.
        install(Launcher::kPinnedKeysName, ReadFile(keys / "update.pub"));
    }
    m_server = std::make_unique<E2E::ServerProcess>(":memory:", arguments);
}

UpdateSite::~UpdateSite() {
    // The server is stopped before the folders it serves are removed.
    m_server.reset();
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(m_root, ignored);
}

std::string UpdateSite::serverListUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_server->httpPort()) + "/update/server.xml";
}

ManInTheMiddle::ManInTheMiddle() : m_server(std::make_unique<httplib::Server>()) {
    m_server->Get(R"(/update/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // matches[1] is the path after /update/, used as the file name.
        const auto file = m_files.find(request.matches[1]);
        if (file == m_files.end()) {
            response.status = 404;
            return;
        }
        response.set_content(file->second, "application/octet-stream");
    });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    // Binding before the thread starts makes m_port known at once. The loop below then waits until
    // the server accepts requests.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ManInTheMiddle::~ManInTheMiddle() {
    // stop() makes listen_after_bind return, so the join finishes.
    m_server->stop();
    m_thread.join();
}

void ManInTheMiddle::answer(const std::string& name, const std::string& bytes) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any earlier bytes. The lock is needed because the server thread reads the map.
    m_files[name] = bytes;
}

void ManInTheMiddle::forget(const std::string& name) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Afterwards requests for the name get 404.
    m_files.erase(name);
}

std::string ManInTheMiddle::serverListUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/update/server.xml";
}

std::vector<QStringList> RowsOf(const Launcher::CUpdateDlg& window) {
    std::vector<QStringList> rows;
    const WexoWidgets::CListCtrlCl& list = window.fileList();
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list.columnCount(); ++column) cells << list.itemText(row, column);
        rows.push_back(cells);
    }
    return rows;
}

LauncherRun RunLauncher(Choice choice, const std::function<void(Launcher::CUpdateDlg&)>& duringDownload,
                        const std::function<void(Launcher::CUpdateDlg&)>& onShown) {
    LauncherRun run;
    WexoWidgets::MessageBoxRecorder boxes;
    Launcher::CUpdateApp app(boxes, [&](const std::string& folder) {
        // The launcher must hand over from the program folder, which is the current directory.
        EXPECT_EQ(fs::path(folder), fs::current_path());
        ++run.handOvers;
        run.libraryHandedOver = ReadFile(fs::path(folder) / Launcher::kCashierLibraryName);
        return 0;
    });
    bool duringDone = false;
    QTimer watcher;
    watcher.setInterval(5);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        Launcher::CUpdateDlg* window = app.updateWindow();
        if (!window || !window->isVisible()) return;
        const int percent = window->progressBar().value();
        // Runs at most once, only after the window was first seen, and only while the bar shows a
        // download strictly between 0 and 100 percent.
        if (run.windowShown && duringDownload && !duringDone && window->progressBar().isVisible() && percent > 0 &&
            percent < 100) {
            duringDone = true;
            duringDownload(*window);
        }
        // Everything below runs once, on the first tick that finds the window visible.
        if (run.windowShown) return;
        run.windowShown = true;
        run.rowsShown = RowsOf(*window);
        if (onShown) onShown(*window);
        // Pressed from a timer of its own, so that this one goes on firing during the downloads.
        QTimer::singleShot(0, window, [&run, window, choice] {
            QPushButton& button = choice == Choice::Upgrade ? window->upgradeButton() : window->cancelButton();
            button.click();
            // click() runs its slot synchronously, so these rows reflect the choice before the
            // window closes.
            run.rowsAfter = RowsOf(*window);
        });
    });
    watcher.start();
    // The watcher was started first, so it ticks inside the launcher's own event loop.
    run.exitStatus = app.run();
    run.messages = boxes.texts();
    return run;
}

}  // namespace LauncherTest
