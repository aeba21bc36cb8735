#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/CashierHandOver.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exitCode = -1;
    std::string errorOutput;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A temporary program folder holding a copy of `update`, and a separate working folder to start it from.
class UpdateHandOverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = fs::temp_directory_path() / ("launcher-" + std::to_string(getpid()));
        fs::create_directories(m_program);
        fs::create_directories(m_workdir);
        fs::copy_file(UPDATE_PATH, m_program / "update");
    }
    void TearDown() override { fs::remove_all(m_root); }

    void placeLibrary(const char* source, const fs::path& folder) {
        fs::copy_file(source, folder / Launcher::kCashierLibraryName, fs::copy_options::overwrite_existing);
    }

    // Starts `update` from the working folder with the given extra environment and waits for it.
    RunResult runUpdate(const std::vector<std::string>& extraEnv = {}) {
        fs::path errors = m_root / "stderr.txt";
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(m_workdir.c_str()) != 0) _exit(126);
            if (!freopen(errors.c_str(), "w", stderr)) _exit(126);
            setenv("FAKE_CASHIER_MARKER", m_marker.c_str(), 1);
            for (const std::string& assignment : extraEnv) putenv(const_cast<char*>(assignment.c_str()));
            std::string program = (m_program / "update").string();
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(errors)};
    }

    fs::path m_root = fs::temp_directory_path() / ("launcher-" + std::to_string(getpid()));
    fs::path m_program = m_root / "program";
    fs::path m_workdir = m_root / "work";
    fs::path m_marker = m_root / "marker.txt";
};

TEST_F(UpdateHandOverTest, CallsStartRunOfTheLibraryInTheProgramFolderOnItsMainThread) {
    placeLibrary(FAKE_CASHIER_PATH, m_program);
    // Decoys where a search would look: the working folder and the library search path.
    placeLibrary(FAKE_CASHIER_PATH, m_workdir);
    RunResult run = runUpdate({"LD_LIBRARY_PATH=" + m_workdir.string()});
    EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.errorOutput, "");
    std::string expected =
        "StartRun " + fs::canonical(m_program / Launcher::kCashierLibraryName).string() + " main thread\n";
    EXPECT_EQ(readFile(m_marker), expected);
}

TEST_F(UpdateHandOverTest, IgnoresTheResultOfStartRun) {
    placeLibrary(FAKE_CASHIER_PATH, m_program);
    for (const char* result : {"FAKE_CASHIER_RESULT=0", "FAKE_CASHIER_RESULT=1"}) {
        RunResult run = runUpdate({result});
        EXPECT_EQ(run.exitCode, 0) << result << ": " << run.errorOutput;
    }
    std::string marker = readFile(m_marker);
    EXPECT_EQ(std::count(marker.begin(), marker.end(), '\n'), 2) << marker;
}

TEST_F(UpdateHandOverTest, MissingLibraryOrEntryEndsWithAMessageAndNoCall) {
    struct Case {
        const char* name;
        const char*
            library;  // copied in as the cashier library; nullptr: none, "": a file that is no library
        std::string expectedMessage;
    };
    std::string libraryPath = (m_program / Launcher::kCashierLibraryName).string();
    const Case cases[] = {
        {"no library", nullptr, "update: cannot load the cashier library " + libraryPath + ": "},
        {"not a library", "", "update: cannot load the cashier library " + libraryPath + ": "},
        {"no entry", NO_ENTRY_LIBRARY_PATH,
         "update: the cashier library " + libraryPath + " has no entry point StartRun\n"},
    };
    // A library that does have StartRun sits in the working folder; it must not be taken instead.
    placeLibrary(FAKE_CASHIER_PATH, m_workdir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(libraryPath);
        if (c.library && *c.library) placeLibrary(c.library, m_program);
        if (c.library && !*c.library) std::ofstream(libraryPath) << "not an ELF file\n";
        RunResult run = runUpdate({"LD_LIBRARY_PATH=" + m_workdir.string()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errorOutput.rfind(c.expectedMessage, 0), 0u) << run.errorOutput;
        EXPECT_FALSE(fs::exists(m_marker));
    }
}

TEST(CashierHandOver, BareLibraryNameIsRefusedRatherThanSearched) {
    Launcher::HandOverOutcome outcome = Launcher::HandOverToCashier(Launcher::kCashierLibraryName);
    EXPECT_EQ(outcome.result, Launcher::HandOverResult::LibraryMissing);
    EXPECT_NE(outcome.message.find("not a path"), std::string::npos);
}

}  // namespace
