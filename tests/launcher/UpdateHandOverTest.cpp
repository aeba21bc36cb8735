// The real `update` program started as a process in a temporary program folder, against the back office,
// with nothing to update: it fetches server.xml and hands over to a stand-in cashier library.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "launcher/CashierHandOver.h"
#include "tests/launcher/LauncherTestKit.h"

namespace {

using namespace LauncherTest;

constexpr char kNotVerified[] = "update: update.pub is not in the program folder: updates are not verified\n";

struct RunResult {
    int exitCode = -1;
    std::string output;
};

// The program folder is the current directory; `update` itself lies in a folder of its own, beside a decoy
// cashier library that must not be taken.
class UpdateHandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_site.server().running());
        fs::create_directories(m_bin);
        fs::copy_file(UPDATE_PATH, m_bin / "update");
        placeLibrary(FAKE_CASHIER_PATH, m_bin);
        m_serverList = ListXml("1", {}, m_site.serverListUrl());
        m_site.serve("server.xml", m_serverList);
        m_site.install("update.xml", m_serverList);
    }

    void placeLibrary(const char* source, const fs::path& folder) {
        fs::copy_file(source, folder / Launcher::kCashierLibraryName, fs::copy_options::overwrite_existing);
    }

    // Starts `update` in the program folder, with the decoy's folder on the library search path.
    RunResult runUpdate(const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> env{"FAKE_CASHIER_MARKER=" + m_marker.string(), "LD_LIBRARY_PATH=" + m_bin.string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        const fs::path output = m_site.root() / "output.txt";
        const int exitCode = WaitForExit(StartProgram(m_bin / "update", m_site.program(), env, output));
        return {exitCode, ReadFile(output)};
    }

    UpdateSite m_site;
    fs::path m_bin = m_site.root() / "bin";
    fs::path m_marker = m_site.root() / "marker.txt";
    std::string m_serverList;
};

TEST_F(UpdateHandOverTest, ChecksForUpdatesThenCallsStartRunOfTheLibraryInTheProgramFolderOnItsMainThread) {
    placeLibrary(FAKE_CASHIER_PATH, m_site.program());
    fs::remove(m_site.program() / "server.xml");
    const RunResult run = runUpdate();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Without a pinned key the launcher says once that it takes the list unchecked.
    EXPECT_EQ(run.output, kNotVerified);
    const std::string expected =
        "StartRun " + fs::canonical(m_site.program() / Launcher::kCashierLibraryName).string() + " main thread\n";
    EXPECT_EQ(ReadFile(m_marker), expected);
    EXPECT_EQ(m_site.installed("server.xml"), m_serverList);
}

TEST_F(UpdateHandOverTest, IgnoresTheResultOfStartRun) {
    placeLibrary(FAKE_CASHIER_PATH, m_site.program());
    for (const char* result : {"FAKE_CASHIER_RESULT=0", "FAKE_CASHIER_RESULT=1"}) {
        const RunResult run = runUpdate({result});
        EXPECT_EQ(run.exitCode, 0) << result << ": " << run.output;
    }
    const std::string marker = ReadFile(m_marker);
    EXPECT_EQ(std::count(marker.begin(), marker.end(), '\n'), 2) << marker;
}

TEST_F(UpdateHandOverTest, MissingLibraryOrEntryEndsWithoutACall) {
    struct Case {
        const char* name;
        const char* library;  // copied in as the cashier library; nullptr: none, "": a file that is no library
        std::string expectedMessage;
    };
    const std::string libraryPath = (m_site.program() / Launcher::kCashierLibraryName).string();
    const Case cases[] = {
        {"no library", nullptr, "update: cannot load the cashier library " + libraryPath + ": "},
        {"not a library", "", "update: cannot load the cashier library " + libraryPath + ": "},
        {"no entry", NO_ENTRY_LIBRARY_PATH,
         "update: the cashier library " + libraryPath + " has no entry point StartRun\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(libraryPath);
        if (c.library && *c.library) placeLibrary(c.library, m_site.program());
        if (c.library && !*c.library) std::ofstream(libraryPath) << "not an ELF file\n";
        const RunResult run = runUpdate();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output.rfind(kNotVerified + c.expectedMessage, 0), 0u) << run.output;
        EXPECT_FALSE(fs::exists(m_marker));
    }
}

TEST(CashierHandOver, BareLibraryNameIsRefusedRatherThanSearched) {
    const Launcher::HandOverOutcome outcome = Launcher::HandOverToCashier(Launcher::kCashierLibraryName);
    EXPECT_EQ(outcome.result, Launcher::HandOverResult::LibraryMissing);
    EXPECT_NE(outcome.message.find("not a path"), std::string::npos);
}

}  // namespace
