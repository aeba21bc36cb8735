// The launcher's application object: the start-up sequence that brings the program folder up to date from
// the update server and then hands over to the cashier library.
//
// The program folder is the current directory at start. update.xml there names server.xml on the update
// server; server.xml is fetched into the folder, checked against its signature when the installation pins
// keys (see ListSignature.h) and compared with update.xml. A refused list installs nothing: the launcher says
// so and starts the cashier as it is. When a file needs an update the update window is shown; its upgrade
// command downloads every marked file and records server.xml as update.xml (a file that failed keeps its
// installed version there), its cancel ends the launcher without starting the cashier. Every file is replaced
// only once it is complete (see SafeReplace.h). Everything runs on the calling thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/HttpDownload.h"
#include "launcher/UpdateList.h"

class QApplication;

namespace WexoWidgets {
class MessageBoxService;
}

namespace Launcher {

class CUpdateDlg;

inline constexpr char kNoProgramFolder[] = "获取程序当前路径失败!";
inline constexpr char kLocalListMissing[] = "本地文件丢失无法升级";
inline constexpr char kLocalListMalformed[] = "本地文件格式错误无法升级";
inline constexpr char kServerListFailed[] = "获取服务器server.xml失败";
inline constexpr char kCheckFailed[] = "检查更新失败";

inline constexpr char kUpdateStarted[] = "开始升级......";
inline constexpr char kConnecting[] = "正在连接服务器";

// The receive time-out of every download.
inline constexpr uint32_t kDownloadTimeoutMs = 300000;

class CUpdateApp {
public:
    // Starts the cashier from the program folder; returns the launcher's exit status.
    using HandOver = std::function<int(const std::string& programFolder)>;

    CUpdateApp(WexoWidgets::MessageBoxService& boxes, HandOver handOver);
    ~CUpdateApp();
    CUpdateApp(const CUpdateApp&) = delete;
    CUpdateApp& operator=(const CUpdateApp&) = delete;

    // The whole start-up sequence. Returns the exit status: 1 after a failure message, 0 when the user
    // cancelled the update, otherwise the hand-over's (also after a refused list).
    [[nodiscard]] int run();

    // Reads server.xml and update.xml of the program folder into the file list.
    [[nodiscard]] bool CheckUpdates();
    // Downloads `url` to `localName` in the program folder.
    [[nodiscard]] bool FetchServerList(const std::string& url, const std::string& localName);
    // With pinned keys: fetches server.xml.sig beside server.xml and checks the fetched list with it. False
    // when the list is refused; the refused list and its signature are then removed and the reason is
    // logged. Without pinned keys true, and the log says once that updates are not verified.
    [[nodiscard]] bool TrustServerList();
    // Downloads `url` to `destination` with progress shown in the update window; a non-empty `sha256`
    // must match the downloaded bytes.
    [[nodiscard]] bool DownloadFile(const std::string& url, const std::string& destination,
                                    const std::string& sha256 = {});
    // The update window's upgrade command: downloads every marked file in list order (a failure marks its
    // row and goes on with the next), copies server.xml over update.xml, completes and closes the window.
    void UpdateAll();

    [[nodiscard]] const UpdateList& fileList() const { return m_fileList; }
    [[nodiscard]] const std::string& programFolder() const { return m_programFolder; }
    [[nodiscard]] const std::string& serverBaseUrl() const { return m_serverBaseUrl; }
    [[nodiscard]] CUpdateDlg* updateWindow() const { return m_window; }

    // The status line and percentage the download progress shows, as the update window's refresh gets it.
    [[nodiscard]] static std::string ProgressText(const std::string& fileName, int percent);
    // received × 100 / total, 100 for an empty file.
    [[nodiscard]] static int ProgressPercent(uint64_t received, uint64_t total);

private:
    [[nodiscard]] int fail(const char* message);
    // Shows `message` in a message box with one OK button.
    void tell(const char* message);
    // Ends the launcher's windowing and hands over; the hand-over's exit status.
    [[nodiscard]] int startCashier();
    void ensureWindowing();
    // Runs the update window; true when it closed with a completed update.
    [[nodiscard]] bool runUpdateWindow();
    static int onDownloadProgress(const WexoCommon::DownloadProgress* progress);
    void showProgress(const WexoCommon::DownloadProgress& progress);

    WexoWidgets::MessageBoxService& m_boxes;
    HandOver m_handOver;
    std::unique_ptr<QApplication> m_ownApplication;  // only when the launcher had to start one
    UpdateList m_fileList;
    std::string m_programFolder;
    std::string m_serverBaseUrl;
    std::string m_downloadingName;  // the file name the progress shows
    CUpdateDlg* m_window = nullptr;
};

}  // namespace Launcher
