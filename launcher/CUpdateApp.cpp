/*
 * Runs the launcher's start-up in order: find the program folder, read the local list for the
 * server URL, fetch the server list, check its signature, compare the lists, then show the update
 * window or hand over at once. A failure ends in a message box and exit status 1. A refused list
 * skips updating but still hands over. While the update window runs, DownloadFile routes each
 * download's progress through a static callback back to this object, which writes it into the
 * window that m_window points to. A QApplication is created only when none exists, and it is
 * destroyed before the hand-over.
 */
#include "launcher/CUpdateApp.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/Paths.h"
#include "launcher/CUpdateDlg.h"
#include "launcher/ListSignature.h"
#include "launcher/SafeReplace.h"
#include "widgets/FontAliases.h"
#include "widgets/MessageBoxService.h"

namespace Launcher {

namespace {

// A server URL ends in "/server.xml"; the files lie beside it.
constexpr size_t kServerListSuffixLength = 11;

void logLine(const std::string& line) {
    std::fprintf(stderr, "update: %s\n", line.c_str());
}

}  // namespace

CUpdateApp::CUpdateApp(WexoWidgets::MessageBoxService& boxes, HandOver handOver)
    : m_boxes(boxes), m_handOver(std::move(handOver)) {}

CUpdateApp::~CUpdateApp() = default;

int CUpdateApp::run() {
    const std::optional<std::string> folder = WexoCommon::CurrentDirectory();
    if (!folder) return fail(kNoProgramFolder);
    m_programFolder = *folder;

    const ServerUrlLookup server = ReadServerUrl(m_programFolder);
    if (!server.readable) return fail(kLocalListMissing);
    if (!server.url) return fail(kLocalListMalformed);
    const std::string& url = *server.url;
    // Cuts the 11 characters of "/server.xml" to get the folder the files lie in, so
    // "a/b/server.xml" gives "a/b". A URL of 11 characters or fewer gives an empty base.
    m_serverBaseUrl = url.substr(0, url.size() > kServerListSuffixLength ? url.size() - kServerListSuffixLength : 0);

    if (!FetchServerList(url, kServerListName)) return fail(kServerListFailed);
    // A refused list is reported but is not fatal: the cashier starts with the files as they are.
    if (!TrustServerList()) {
        tell(kListRefused);
        return startCashier();
    }
    if (!CheckUpdates()) return fail(kCheckFailed);
    // A window closed without a completed update ends the launcher with 0 and no hand-over.
    if (m_fileList.anyNeedsUpdate() && !runUpdateWindow()) return 0;
    return startCashier();
}

bool CUpdateApp::TrustServerList() {
    if (!HasPinnedKeys(m_programFolder)) {
        logLine(std::string(kPinnedKeysName) + " is not in the program folder: updates are not verified");
        return true;
    }
    const std::string list = WexoCommon::JoinPath(m_programFolder, kServerListName);
    const std::string signature = WexoCommon::JoinPath(m_programFolder, kListSignatureName);
    std::error_code ignored;
    // A signature left from an earlier start must not stand in for one the server did not send.
    std::filesystem::remove(signature, ignored);
    (void)FetchServerList(m_serverBaseUrl + "/" + kListSignatureName, kListSignatureName);
    // The fetch's result is ignored, so a missing signature is left for CheckListSignature to
    // judge. Only a Refused verdict rejects the list.
    const ListVerdict verdict = CheckListSignature(m_programFolder);
    if (verdict.trust != ListTrust::Refused) return true;
    logLine(std::string(kServerListName) + " refused, nothing is installed: " + verdict.reason);
    std::filesystem::remove(list, ignored);
    std::filesystem::remove(signature, ignored);
    return false;
}

bool CUpdateApp::CheckUpdates() {
    // On failure m_fileList keeps its previous contents.
    std::optional<UpdateList> list = Launcher::CheckUpdates(m_programFolder);
    if (!list) return false;
    m_fileList = std::move(*list);
    return true;
}

bool CUpdateApp::FetchServerList(const std::string& url, const std::string& localName) {
    ReplacingDownload download;
    download.url = url;
    download.destination = WexoCommon::JoinPath(m_programFolder, localName);
    download.timeoutMs = kDownloadTimeoutMs;
    return DownloadReplacing(download);
}

bool CUpdateApp::DownloadFile(const std::string& url, const std::string& destination, const std::string& sha256) {
    // Kept for the progress text; the progress callback gets this object back through userData.
    m_downloadingName = std::filesystem::path(destination).filename().string();
    ReplacingDownload download;
    download.url = url;
    download.destination = destination;
    download.sha256 = sha256;
    download.timeoutMs = kDownloadTimeoutMs;
    download.progress = &CUpdateApp::onDownloadProgress;
    download.userData = this;
    return DownloadReplacing(download);
}

void CUpdateApp::UpdateAll() {
    if (m_window) m_window->setStatusText(QString::fromUtf8(kUpdateStarted));
    for (size_t row = 0; row < m_fileList.entries.size(); ++row) {
        UpdateEntry& entry = m_fileList.entries[row];
        if (!entry.needsUpdate) continue;
        // An entry failing IsSafeFileName counts as failed without any download, because && stops
        // before DownloadFile.
        const bool updated =
            IsSafeFileName(entry.name) &&
            DownloadFile(m_serverBaseUrl + "/" + entry.name, WexoCommon::JoinPath(m_programFolder, entry.name),
                         entry.sha256);
        if (updated) {
            entry.needsUpdate = false;
            entry.present = true;
        }
        // The row is reported either way, so the window marks failed files too.
        if (m_window) m_window->showFileResult(static_cast<int>(row), updated);
    }
    // The fetched list becomes the installed one; a file that failed keeps its installed version there.
    (void)RecordInstalledList(m_programFolder, m_fileList);
    if (m_window) m_window->finishUpdate();
}

std::string CUpdateApp::ProgressText(const std::string& fileName, int percent) {
    return "下载文件：" + fileName + "下载进度：" + std::to_string(percent) + "%";
}

int CUpdateApp::ProgressPercent(uint64_t received, uint64_t total) {
    // Receiving 512 of 2048 bytes gives 25; a zero total gives 100 instead of dividing by zero.
    return total == 0 ? 100 : static_cast<int>(received * 100 / total);
}

int CUpdateApp::fail(const char* message) {
    tell(message);
    return 1;
}

void CUpdateApp::tell(const char* message) {
    // The message box needs an application object, which may not exist yet at this point in run.
    ensureWindowing();
    m_boxes.information(nullptr, QString::fromUtf8(message));
}

int CUpdateApp::startCashier() {
    // The launcher's windows are gone; the cashier starts a windowing of its own.
    m_ownApplication.reset();
    return m_handOver(m_programFolder);
}

void CUpdateApp::ensureWindowing() {
    // Reuses an application that already exists, leaving m_ownApplication null.
    if (QCoreApplication::instance()) return;
    (void)WexoWidgets::installFontAliases();
    // These are static because QApplication keeps references to argc and argv for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "update";
    static char* argv[] = {name, nullptr};
    m_ownApplication = std::make_unique<QApplication>(argc, argv);
}

bool CUpdateApp::runUpdateWindow() {
    ensureWindowing();
    CUpdateDlg window(*this);
    // The pointer refers to a stack object and is cleared after exec, so progress arriving outside
    // the window's run finds null and does nothing.
    m_window = &window;
    window.exec();
    m_window = nullptr;
    return window.completed();
}

int CUpdateApp::onDownloadProgress(const WexoCommon::DownloadProgress* progress) {
    // userData was set to the downloading CUpdateApp in DownloadFile.
    static_cast<CUpdateApp*>(progress->userData)->showProgress(*progress);
    return 1;
}

// The window shows the new status and percentage now: the download blocks this thread, so the refresh it
// posts is handled here, leaving clicks and keys for later.
void CUpdateApp::showProgress(const WexoCommon::DownloadProgress& progress) {
    if (!m_window) return;
    // While connecting only the status text changes; the percentage keeps its last value.
    if (progress.phase == WexoCommon::kDownloadPhaseConnect) {
        m_window->setPendingStatus(QString::fromUtf8(kConnecting));
    } else {
        const int percent = ProgressPercent(progress.received, progress.totalLength);
        m_window->setPendingStatus(QString::fromStdString(ProgressText(m_downloadingName, percent)));
        m_window->setPendingProgress(percent);
    }
    m_window->postRefresh();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace Launcher
