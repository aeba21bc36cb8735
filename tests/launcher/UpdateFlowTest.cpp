// The launcher's start-up sequence in this process against the back office's HTTP side: the comparison of
// update.xml with the fetched server.xml, the update window's rows, upgrade and cancel, the failure
// messages, and the safe forms (refused names, SHA-256, replacement only when complete).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QMenu>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <optional>

#include "launcher/CUpdateApp.h"
#include "launcher/CUpdateDlg.h"
#include "launcher/SafeReplace.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "tests/launcher/LauncherTestKit.h"
#include "widgets/CListCtrlCl.h"
#include "widgets/MessageBoxRecorder.h"

namespace {

using namespace LauncherTest;
using Launcher::CUpdateApp;
using Launcher::CUpdateDlg;
using TestSupport::utf8;

// Saves the window's rendering under the folder fixed at build time by WEXO_SCREENSHOT_DIR,
// creating it first; a failed save fails the test without ending it.
void saveScreenshot(QWidget& window, const char* fileName) {
    const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    EXPECT_TRUE(window.grab().save(folder + "/" + fileName));
}

// Turns UTF-8 cell texts into a QStringList, so that expected rows compare directly with the rows
// a launcher run records.
QStringList row(std::initializer_list<const char*> cells) {
    QStringList texts;
    for (const char* cell : cells) texts << utf8(cell);
    return texts;
}

// The launcher runs inside this process, so each test gets a fresh UpdateSite and works with the
// current directory switched to the site's program folder, which is restored in TearDown.
class UpdateFlowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureWidgetApplication(); }

    // pacing() is called here rather than in the constructor, because a virtual call made during
    // construction would not reach the override in PacedUpdateFlowTest.
    void SetUp() override {
        m_site = std::make_unique<UpdateSite>(pacing());
        ASSERT_TRUE(m_site->server().running());
        m_previousFolder = fs::current_path();
        fs::current_path(m_site->program());
    }
    void TearDown() override {
        fs::current_path(m_previousFolder);
        m_site.reset();
    }
    // Zero leaves the server unpaced; a subclass returns a rate in bytes per second.
    virtual uint32_t pacing() const { return 0; }

    UpdateSite& site() { return *m_site; }

    // The list with <server> naming the served server.xml, as update.xml needs it (and server.xml carries
    // it, since it becomes update.xml).
    std::string withServerUrl(std::string list) const {
        // The element goes in just before the last "</update>", found with rfind:
        // "<update>…</update>" becomes "<update>…<server value=\"URL\"/>\n</update>".
        list.insert(list.rfind("</update>"), "<server value=\"" + m_site->serverListUrl() + "\"/>\n");
        return list;
    }
    // Only the program folder is emptied between cases; served files stay, so a case that needs a
    // file absent on the server must remove it itself.
    void clearProgramFolder() {
        for (const auto& entry : fs::directory_iterator(site().program())) fs::remove_all(entry.path());
    }

private:
    std::unique_ptr<UpdateSite> m_site;
    fs::path m_previousFolder;
};

// The comparison of update.xml with server.xml, run against the back office: which rows the window shows,
// and what the upgrade or the cancel leaves behind.
TEST_F(UpdateFlowTest, ComparesTheListsAndUpdatesTheMarkedFiles) {
    // Rows have five cells: name, server version, local version, file state and upgrade state. A
    // version is shown as the set version, a dot and the item version, so set 2 with item 1 gives
    // "2.1", and a file missing from update.xml shows "--" for its item.
    struct Case {
        const char* name;
        std::string serverList;  // without <server>
        std::string localList;   // <server> is added
        std::vector<std::pair<std::string, std::string>> installed;
        Choice choice;
        bool windowShown;
        std::vector<QStringList> rowsShown;
        std::vector<QStringList> rowsAfter;
        int handOvers;
        std::vector<std::pair<std::string, std::string>> filesAfter;
        bool localListBecomesServerList;
    };
    const std::vector<std::pair<std::string, std::string>> oldFiles{{"a.so", "old a"}, {"b.dat", "old b"}};
    // A row is marked "待升级" when its file is missing, when the set versions differ, or when the
    // item versions differ as strings. In the third case, set 3 against set 2 marks both files
    // although each item stays at 1, and "1.10" against "1.9" is marked while "1.0" against "1.0"
    // is not.
    const std::vector<Case> cases = {
        {"identical versions start the cashier without a window",
         ListXml("2", {Entry("a.so", "1"), Entry("b.dat", "1")}), ListXml("2", {Entry("a.so", "1"), Entry("b.dat", "1")}),
         oldFiles, Choice::Upgrade, false, {}, {}, 1, oldFiles, false},
        {"a missing file is marked",
         ListXml("2", {Entry("a.so", "1"), Entry("b.dat", "1")}), ListXml("2", {Entry("a.so", "1"), Entry("b.dat", "1")}),
         {{"a.so", "old a"}}, Choice::Upgrade, true,
         {row({"a.so", "2.1", "2.1", "正常", "已最新"}), row({"b.dat", "2.1", "2.1", "丢失", "待升级"})},
         {row({"a.so", "2.1", "2.1", "正常", "已最新"}), row({"b.dat", "2.1", "2.1", "正常", "最新"})},
         1, {{"a.so", "old a"}, {"b.dat", "new b"}}, true},
        {"a set version change marks every file",
         ListXml("3", {Entry("a.so", "1"), Entry("b.dat", "1")}), ListXml("2", {Entry("a.so", "1"), Entry("b.dat", "1")}),
         oldFiles, Choice::Upgrade, true,
         {row({"a.so", "3.1", "2.1", "正常", "待升级"}), row({"b.dat", "3.1", "2.1", "正常", "待升级"})},
         {row({"a.so", "3.1", "2.1", "正常", "最新"}), row({"b.dat", "3.1", "2.1", "正常", "最新"})},
         1, {{"a.so", "new a"}, {"b.dat", "new b"}}, true},
        {"a file update.xml does not list has the local version --",
         ListXml("2", {Entry("a.so", "1"), Entry("b.dat", "1")}), ListXml("2", {Entry("a.so", "1")}),
         oldFiles, Choice::Upgrade, true,
         {row({"a.so", "2.1", "2.1", "正常", "已最新"}), row({"b.dat", "2.1", "2.--", "正常", "待升级"})},
         {row({"a.so", "2.1", "2.1", "正常", "已最新"}), row({"b.dat", "2.1", "2.--", "正常", "最新"})},
         1, {{"a.so", "old a"}, {"b.dat", "new b"}}, true},
        {"1.10 differs from 1.9; equal strings do not",
         ListXml("2", {Entry("a.so", "1.10"), Entry("b.dat", "1.0")}), ListXml("2", {Entry("a.so", "1.9"), Entry("b.dat", "1.0")}),
         oldFiles, Choice::Upgrade, true,
         {row({"a.so", "2.1.10", "2.1.9", "正常", "待升级"}), row({"b.dat", "2.1.0", "2.1.0", "正常", "已最新"})},
         {row({"a.so", "2.1.10", "2.1.9", "正常", "最新"}), row({"b.dat", "2.1.0", "2.1.0", "正常", "已最新"})},
         1, {{"a.so", "new a"}, {"b.dat", "old b"}}, true},
        {"cancel ends without the cashier and changes nothing",
         ListXml("3", {Entry("a.so", "1"), Entry("b.dat", "1")}), ListXml("2", {Entry("a.so", "1"), Entry("b.dat", "1")}),
         oldFiles, Choice::Cancel, true,
         {row({"a.so", "3.1", "2.1", "正常", "待升级"}), row({"b.dat", "3.1", "2.1", "正常", "待升级"})},
         {row({"a.so", "3.1", "2.1", "正常", "待升级"}), row({"b.dat", "3.1", "2.1", "正常", "待升级"})},
         0, oldFiles, false},
    };
    // Every case starts from an empty program folder and serves the same new contents for a.so and
    // b.dat, so only the lists, the installed files and the choice vary.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearProgramFolder();
        const std::string serverList = withServerUrl(c.serverList);
        const std::string local = withServerUrl(c.localList);
        site().serve("server.xml", serverList);
        site().serve("a.so", "new a");
        site().serve("b.dat", "new b");
        site().install("update.xml", local);
        for (const auto& [name, bytes] : c.installed) site().install(name, bytes);

        // Every case expects no message and exit status 0, cancel included.
        const LauncherRun run = RunLauncher(c.choice);
        EXPECT_EQ(run.messages, QStringList());
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.windowShown, c.windowShown);
        EXPECT_EQ(run.rowsShown, c.rowsShown);
        EXPECT_EQ(run.rowsAfter, c.rowsAfter);
        EXPECT_EQ(run.handOvers, c.handOvers);
        for (const auto& [name, bytes] : c.filesAfter) EXPECT_EQ(site().installed(name), bytes) << name;
        // The fetched server.xml stays in the program folder even when no window is shown;
        // update.xml becomes a copy of it only in the cases that ran an upgrade.
        EXPECT_EQ(site().installed("server.xml"), serverList);
        EXPECT_EQ(site().installed("update.xml"), c.localListBecomesServerList ? serverList : local);
    }
}

// A file that was not installed keeps its installed version in update.xml, so the next start offers it
// again; once it is in, update.xml is the server's list.
TEST_F(UpdateFlowTest, AFileThatFailedIsOfferedAgainAtTheNextStart) {
    // rowsNextStart is what a second start offers, which shows what update.xml recorded after the
    // partly failed upgrade.
    struct Case {
        const char* name;
        std::string serverList;  // without <server>; b.dat is served as "new b"
        std::string localList;
        std::vector<QStringList> rowsAfter;
        std::string versionsAfter;  // of update.xml
        std::vector<QStringList> rowsNextStart;
    };
    // A well-formed 64-character digest that is not the served file's, as the failed row for b.dat
    // shows.
    const std::string wrongDigest(64, 'a');
    // After the upgrade, update.xml keeps the server's set version and the new versions of
    // installed files, but the old version of a failed one: the first case yields "3: a.so=2
    // gone.dat=1". In the third case only the set version differed, so update.xml keeps set 3, and
    // both rows are marked again at the next start.
    const std::vector<Case> cases = {
        {"not on the server", ListXml("3", {Entry("a.so", "2"), Entry("gone.dat", "2")}),
         ListXml("3", {Entry("a.so", "1"), Entry("gone.dat", "1")}),
         {row({"a.so", "3.2", "3.1", "正常", "最新"}), row({"gone.dat", "3.2", "3.1", "正常", "失败"})},
         "3: a.so=2 gone.dat=1",
         {row({"a.so", "3.2", "3.2", "正常", "已最新"}), row({"gone.dat", "3.2", "3.1", "正常", "待升级"})}},
        {"another digest, a file update.xml did not list",
         ListXml("3", {Entry("a.so", "2"), Entry("b.dat", "2", wrongDigest)}), ListXml("3", {Entry("a.so", "1")}),
         {row({"a.so", "3.2", "3.1", "正常", "最新"}), row({"b.dat", "3.2", "3.--", "丢失", "失败"})},
         "3: a.so=2",
         {row({"a.so", "3.2", "3.2", "正常", "已最新"}), row({"b.dat", "3.2", "3.--", "丢失", "待升级"})}},
        {"marked by the set version alone",
         ListXml("4", {Entry("a.so", "1"), Entry("gone.dat", "1")}), ListXml("3", {Entry("a.so", "1"), Entry("gone.dat", "1")}),
         {row({"a.so", "4.1", "3.1", "正常", "最新"}), row({"gone.dat", "4.1", "3.1", "正常", "失败"})},
         "3: a.so=1 gone.dat=1",
         {row({"a.so", "4.1", "3.1", "正常", "待升级"}), row({"gone.dat", "4.1", "3.1", "正常", "待升级"})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearProgramFolder();
        // Served files persist across cases, and gone.dat is served again further down, so it is
        // removed here to make its download fail.
        fs::remove(site().served() / "gone.dat");
        const std::string serverList = withServerUrl(c.serverList);
        site().serve("server.xml", serverList);
        site().serve("a.so", "new a");
        site().serve("b.dat", "new b");
        site().install("update.xml", withServerUrl(c.localList));
        site().install("a.so", "old a");
        site().install("gone.dat", "old gone");
        LauncherRun run = RunLauncher(Choice::Upgrade);
        EXPECT_EQ(run.rowsAfter, c.rowsAfter);
        EXPECT_EQ(run.handOvers, 1);
        EXPECT_EQ(site().installed("a.so"), "new a");
        EXPECT_EQ(site().installed("gone.dat"), "old gone");
        // ListedVersions gives the set version, a colon, then each name=version in order.
        EXPECT_EQ(ListedVersions(site().program() / "update.xml"), c.versionsAfter);

        // Cancel at the second start only reveals the offered rows; the cashier is not handed
        // over.
        run = RunLauncher(Choice::Cancel);
        EXPECT_EQ(run.rowsShown, c.rowsNextStart);
        EXPECT_EQ(run.handOvers, 0);

        // Once the server has it right, the next upgrade brings the file in and update.xml is server.xml.
        site().serve("gone.dat", "new gone");
        // The digest attribute is cut from ` sha256="` through its closing quote; the search for
        // that quote starts 9 characters on, which is the length of ` sha256="`, so it lands on
        // the quote that ends the value.
        std::string rightList = c.serverList;
        if (const size_t digest = rightList.find(" sha256="); digest != std::string::npos)
            rightList.erase(digest, rightList.find('"', digest + 9) + 1 - digest);
        site().serve("server.xml", withServerUrl(rightList));
        // With every listed file now available, the upgrade installs them all and update.xml
        // becomes server.xml; the cancel run after it then finds nothing to offer, so no window
        // opens and the cashier is handed over.
        run = RunLauncher(Choice::Upgrade);
        EXPECT_TRUE(run.windowShown);
        EXPECT_EQ(site().installed("update.xml"), site().installed("server.xml"));
        run = RunLauncher(Choice::Cancel);
        EXPECT_FALSE(run.windowShown);
        EXPECT_EQ(run.handOvers, 1);
    }
}

// 101 files put one row beyond the first hundred, where the tinting of rows stops.
TEST_F(UpdateFlowTest, TheWindowAsItOpensWithMoreThanAHundredFiles) {
    std::string entries;
    // The names run from file1000.dat to file1100.dat, each at item version 1.
    for (int i = 0; i < 101; ++i) entries += Entry("file" + std::to_string(1000 + i) + ".dat", "1") + "\n";
    site().serve("server.xml", withServerUrl(ListXml("2", {entries})));
    // The local list is at set 1 and has no entries, so every row is marked missing; the last one
    // reads "1.--" locally against "2.1".
    site().install("update.xml", withServerUrl(ListXml("1", {})));
    QString aboutCaption;
    // The third argument runs with the window as it opens, before the Cancel choice is made.
    const LauncherRun run = RunLauncher(Choice::Cancel, {}, [&](CUpdateDlg& window) {
        EXPECT_EQ(window.windowTitle(), "update");
        EXPECT_EQ(window.statusLine().text(), utf8("当前不是最新版本。"));
        EXPECT_FALSE(window.progressBar().isVisible());
        const WexoWidgets::CListCtrlCl& list = window.fileList();
        QStringList titles;
        for (int column = 0; column < list.columnCount(); ++column)
            titles << list.horizontalHeaderItem(column)->text();
        EXPECT_EQ(titles, row({"文件名称", "最新版本号", "本地版本号", "状态", "是否升级"}));
        // Widths are truncated fractions of the content width: at 800 pixels, column 0 gets 240
        // and column 4 gets 120.
        const int width = list.contentsRect().width();
        EXPECT_EQ(list.columnWidth(0), static_cast<int>(0.3 * width));
        EXPECT_EQ(list.columnWidth(4), static_cast<int>(0.15 * width));
        // Rows 0 to 99 are tinted alternately; the rows after them keep the list's own background.
        EXPECT_EQ(list.cellRules().cellBackground(98, 4), qRgb(255, 237, 139));
        EXPECT_EQ(list.cellRules().cellBackground(99, 4), qRgb(240, 255, 240));
        EXPECT_EQ(list.cellRules().cellBackground(100, 0), std::nullopt);
        saveScreenshot(window, "update-window.png");
        // The about box, from the window's context menu.
        const QList<QAction*> actions = window.contextMenu().actions();
        ASSERT_FALSE(actions.isEmpty());
        EXPECT_EQ(actions.last()->text(), utf8("关于 Velmarindo(&A)..."));
        // The about box is modal, so trigger() blocks in its own event loop; this zero-delay timer
        // fires inside that loop, records the caption and closes the box, so that trigger()
        // returns.
        QTimer::singleShot(0, [&] {
            if (QWidget* about = QApplication::activeModalWidget()) {
                aboutCaption = about->windowTitle();
                about->close();
            }
        });
        actions.last()->trigger();
    });
    ASSERT_EQ(run.rowsShown.size(), 101u);
    EXPECT_EQ(run.rowsShown[100], row({"file1100.dat", "2.1", "1.--", "丢失", "待升级"}));
    EXPECT_EQ(aboutCaption, utf8("关于Velmarindo"));
    EXPECT_EQ(run.handOvers, 0);
}

// Each failure exits with status 1, shows no window, does not hand over the cashier and leaves the
// installed files untouched.
TEST_F(UpdateFlowTest, EachStartUpFailureShowsItsMessageAndEnds) {
    struct Case {
        const char* name;
        std::optional<std::string> localList;   // nullopt: no update.xml
        std::optional<std::string> servedList;  // nullopt: not served
        const char* message;
    };
    const std::string good = withServerUrl(ListXml("1", {Entry("a.so", "1")}));
    const std::vector<Case> cases = {
        {"no update.xml", std::nullopt, good, "本地文件丢失无法升级"},
        {"update.xml is not XML", "<update><ver value=\"1\"/>", good, "本地文件丢失无法升级"},
        {"update.xml without <server>", ListXml("1", {Entry("a.so", "1")}), good, "本地文件格式错误无法升级"},
        {"<server> without a value", "<update><ver value=\"1\"/><file/><server/></update>", good,
         "本地文件格式错误无法升级"},
        {"<server> with a blank value", "<update><ver value=\"1\"/><file/><server value=\" \t\"/></update>", good,
         "本地文件格式错误无法升级"},
        {"server.xml not on the server", good, std::nullopt, "获取服务器server.xml失败"},
        {"server.xml without <ver>", good, "<update><file><item ver=\"1\">a.so</item></file></update>",
         "检查更新失败"},
        {"server.xml without <file>", good, "<update><ver value=\"1\"/></update>", "检查更新失败"},
        {"a server entry without ver", good, withServerUrl(ListXml("1", {Entry("a.so", "1"), "<item>b.so</item>"})),
         "检查更新失败"},
        {"a local entry without ver", withServerUrl(ListXml("1", {"<item>a.so</item>"})), good, "检查更新失败"},
        {"update.xml without <file>", withServerUrl("<update><ver value=\"1\"/></update>"), good, "检查更新失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearProgramFolder();
        // The served server.xml is removed first, since an earlier case served it and the case
        // that expects it missing serves nothing.
        fs::remove(site().served() / "server.xml");
        if (c.servedList) site().serve("server.xml", *c.servedList);
        if (c.localList) site().install("update.xml", *c.localList);
        site().install("a.so", "old a");
        const LauncherRun run = RunLauncher(Choice::Upgrade);
        EXPECT_EQ(run.messages, QStringList{utf8(c.message)});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_FALSE(run.windowShown);
        EXPECT_EQ(run.handOvers, 0);
        EXPECT_EQ(site().installed("a.so"), "old a");
        // A failing start must leave update.xml byte for byte as it was installed.
        if (c.localList) {
            EXPECT_EQ(site().installed("update.xml"), *c.localList);
        }
    }
}

TEST_F(UpdateFlowTest, NamesThatWouldLeaveTheProgramFolderAreRefused) {
    const std::string outside = "evil-" + std::to_string(getpid()) + ".so";
    // An absolute path into the site root, which lies outside the program folder.
    const fs::path absolute = site().root() / outside;
    site().serve("sub/good.dat", "good");
    site().serve(outside, "evil");
    // Only "sub/good.dat" is an acceptable name; the other four leave the program folder by ".."
    // or by an absolute path, or use a backslash.
    site().serve("server.xml",
                 withServerUrl(ListXml("1", {Entry("../../" + outside, "1"), Entry("../" + outside, "1"),
                                             Entry(absolute.string(), "1"), Entry("sub\\" + outside, "1"),
                                             Entry("sub/good.dat", "1")})));
    site().install("update.xml", withServerUrl(ListXml("1", {})));
    const LauncherRun run = RunLauncher(Choice::Upgrade);
    ASSERT_TRUE(run.windowShown);
    ASSERT_EQ(run.rowsAfter.size(), 5u);
    // Refused names still get rows: they show as missing before the upgrade and as failed after
    // it.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(run.rowsShown[i].at(3), utf8("丢失")) << i;
        EXPECT_EQ(run.rowsAfter[i].at(4), utf8("失败")) << i;
    }
    EXPECT_EQ(run.rowsAfter[4].at(4), utf8("最新"));
    EXPECT_EQ(site().installed("sub/good.dat"), "good");
    // Refused entries do not stop the cashier from being handed over.
    EXPECT_EQ(run.handOvers, 1);
    // Nothing was written anywhere but the program folder.
    for (const fs::path& folder : {site().program().parent_path(), site().program().parent_path().parent_path()}) {
        EXPECT_FALSE(fs::exists(folder / outside)) << folder;
        EXPECT_FALSE(fs::exists(folder / ("." + outside + ".download"))) << folder;
    }
    EXPECT_FALSE(fs::exists(absolute));
    // A recursive listing shows that only the two lists and the sub folder holding good.dat were
    // written.
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(site().program()))
        written.push_back(fs::relative(entry.path(), site().program()).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"server.xml", "sub", "sub/good.dat", "update.xml"}));
}

TEST_F(UpdateFlowTest, AFileMustMatchItsSha256BeforeItReplacesTheInstalledOne) {
    site().serve("lib.so", "new library");
    const std::string newDigest = Launcher::FileSha256((site().served() / "lib.so").string());
    ASSERT_EQ(newDigest.size(), 64u);
    std::string upperDigest = newDigest;
    // The upper-case form of the right digest is still accepted, so digests are compared without
    // regard to case.
    std::transform(upperDigest.begin(), upperDigest.end(), upperDigest.begin(), ::toupper);
    struct Case {
        const char* name;
        std::string sha256;
        const char* result;
        std::string installedAfter;
    };
    // A wrong digest and a value that is not hexadecimal both fail and keep the old library.
    const Case cases[] = {
        {"another file's digest", std::string(64, 'a'), "失败", "old library"},
        {"not a digest", "not-hexadecimal", "失败", "old library"},
        {"the digest in capitals", upperDigest, "最新", "new library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearProgramFolder();
        site().serve("server.xml", withServerUrl(ListXml("2", {Entry("lib.so", "2", c.sha256)})));
        site().install("update.xml", withServerUrl(ListXml("1", {Entry("lib.so", "1")})));
        site().install("lib.so", "old library");
        // The installed file is given owner-only read, write and execute, so the check below can
        // tell whether a replacement carries them over.
        fs::permissions(site().program() / "lib.so", fs::perms::owner_read | fs::perms::owner_write |
                                                         fs::perms::owner_exec);
        const LauncherRun run = RunLauncher(Choice::Upgrade);
        ASSERT_TRUE(run.windowShown);
        EXPECT_EQ(run.rowsAfter.at(0).at(4), utf8(c.result));
        EXPECT_EQ(site().installed("lib.so"), c.installedAfter);
        // The replaced file keeps the installed one's permissions; no temporary file stays behind.
        EXPECT_EQ(fs::status(site().program() / "lib.so").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::owner_exec);
        EXPECT_FALSE(fs::exists(site().program() / ".lib.so.download"));
    }
}

// The back office sends update files at 100 kB a second, so a download of 150 kB can be watched.
class PacedUpdateFlowTest : public UpdateFlowTest {
protected:
    // 100000 bytes a second, so the 150000-byte file below takes about a second and a half to
    // arrive.
    uint32_t pacing() const override { return 100000; }

    // Both files are marked through their item versions, 1 locally against 2 on the server;
    // big.dat is the first row and is large enough to be caught mid-download.
    void setUpTwoFiles() {
        site().serve("big.dat", std::string(150000, 'n'));
        site().serve("small.dat", "new small");
        site().serve("server.xml", withServerUrl(ListXml("2", {Entry("big.dat", "2"), Entry("small.dat", "2")})));
        site().install("update.xml", withServerUrl(ListXml("1", {Entry("big.dat", "1"), Entry("small.dat", "1")})));
        site().install("big.dat", "old big");
        site().install("small.dat", "old small");
    }
};

TEST_F(PacedUpdateFlowTest, TheWindowShowsTheProgressOfTheDownload) {
    setUpTwoFiles();
    QString statusDuring;
    int percentDuring = -1;
    // The second argument is called while a download is in progress, so the status line and the
    // bar are sampled part-way.
    const LauncherRun run = RunLauncher(Choice::Upgrade, [&](CUpdateDlg& window) {
        statusDuring = window.statusLine().text();
        percentDuring = window.progressBar().value();
        saveScreenshot(window, "update-window-downloading.png");
    });
    // The status text joins the file name and the percentage without a space, in the form
    // ProgressText builds.
    EXPECT_EQ(statusDuring, utf8("下载文件：big.dat下载进度：") + QString::number(percentDuring) + "%");
    EXPECT_GT(percentDuring, 0);
    EXPECT_EQ(run.rowsAfter.at(0).at(4), utf8("最新"));
    EXPECT_TRUE(site().installed("big.dat") == std::string(150000, 'n'));
    EXPECT_EQ(run.handOvers, 1);
}

TEST_F(PacedUpdateFlowTest, TheBackOfficeDyingDuringADownloadLeavesTheInstalledFiles) {
    setUpTwoFiles();
    // Killing the server during big.dat's download fails it, and small.dat then fails too, because
    // it comes from the same server.
    const LauncherRun run = RunLauncher(Choice::Upgrade, [&](CUpdateDlg&) { site().server().kill(); });
    ASSERT_TRUE(run.windowShown);
    EXPECT_EQ(run.rowsAfter.at(0), row({"big.dat", "2.2", "1.1", "正常", "失败"}));
    EXPECT_EQ(run.rowsAfter.at(1), row({"small.dat", "2.2", "1.1", "正常", "失败"}));
    EXPECT_TRUE(site().installed("big.dat") == "old big");
    EXPECT_EQ(site().installed("small.dat"), "old small");
    EXPECT_FALSE(fs::exists(site().program() / ".big.dat.download"));
    // The cashier is still started, and update.xml still offers both files.
    EXPECT_EQ(run.handOvers, 1);
    // With both files failed, update.xml is left at set 1, so the next start offers both again.
    EXPECT_EQ(ListedVersions(site().program() / "update.xml"), "1: big.dat=1 small.dat=1");
}

TEST(UpdateProgress, PercentAndStatusText) {
    EXPECT_EQ(CUpdateApp::ProgressPercent(0, 200), 0);
    // The percentage is truncated, so 199 of 200 bytes gives 99 rather than 100.
    EXPECT_EQ(CUpdateApp::ProgressPercent(199, 200), 99);
    // A total of zero counts as complete instead of dividing by zero.
    EXPECT_EQ(CUpdateApp::ProgressPercent(0, 0), 100);
    // Files above 42 MB: received × 100 does not fit 32 bits.
    EXPECT_EQ(CUpdateApp::ProgressPercent(3'000'000'000u, 4'000'000'000u), 75);
    EXPECT_EQ(CUpdateApp::ProgressText("libvelmarindo.so", 42), "下载文件：libvelmarindo.so下载进度：42%");
}

}  // namespace
