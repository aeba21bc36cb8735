// A launcher killed at random points of an update never leaves a broken installation: each file is the old or
// the new version, the cashier library loads, and a later start completes the update. The installation pins
// the back office's key, so every start also fetches and checks the list's signature.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <random>
#include <thread>

#include "launcher/SafeReplace.h"
#include "tests/launcher/LauncherTestKit.h"

namespace {

using namespace LauncherTest;
using namespace std::chrono_literals;

constexpr int kKills = 100;

bool loads(const fs::path& library) {
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

std::string randomBytes(size_t size, std::mt19937& random) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

TEST(KilledUpdate, TheInstalledFilesAreAlwaysTheOldOrTheNewVersionAndTheLibraryLoads) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    // 400 kB a second: the update of 140 kB takes about a third of a second.
    UpdateSite site(400000, Signing::On);
    ASSERT_TRUE(fs::exists(site.program() / "update.pub"));
    ASSERT_TRUE(site.server().running());
    const fs::path output = site.root() / "launcher-output.txt";
    const std::string oldLibrary = ReadFile(NO_ENTRY_LIBRARY_PATH);
    const std::string newLibrary = ReadFile(FAKE_CASHIER_PATH);
    const std::string oldData = randomBytes(30000, random);
    const std::string newData = randomBytes(120000, random);
    ASSERT_NE(oldLibrary, newLibrary);
    site.serve("libvelmarindo.so", newLibrary);
    site.serve("data.bin", newData);
    const std::string serverList = ListXml(
        "2",
        {Entry("libvelmarindo.so", "2", Launcher::FileSha256((site.served() / "libvelmarindo.so").string())),
         Entry("data.bin", "2", Launcher::FileSha256((site.served() / "data.bin").string()))},
        site.serverListUrl());
    const std::string oldList = ListXml("1", {Entry("libvelmarindo.so", "1"), Entry("data.bin", "1")}, site.serverListUrl());
    site.serve("server.xml", serverList);

    const fs::path library = site.program() / "libvelmarindo.so";
    const std::vector<fs::path> temporaries = {site.program() / ".libvelmarindo.so.download",
                                               site.program() / ".data.bin.download",
                                               site.program() / ".server.xml.download",
                                               site.program() / ".server.xml.sig.download",
                                               site.program() / ".update.xml.download"};
    const auto installOldVersion = [&] {
        site.install("libvelmarindo.so", oldLibrary);
        site.install("data.bin", oldData);
        site.install("update.xml", oldList);
    };
    const auto start = [&] { return StartProgram(AUTO_UPGRADE_LAUNCHER_PATH, site.program(), {}, output); };
    const auto expectNewVersion = [&] {
        EXPECT_EQ(site.installed("libvelmarindo.so"), newLibrary);
        EXPECT_EQ(site.installed("data.bin"), newData);
        EXPECT_EQ(site.installed("update.xml"), serverList);
        for (const fs::path& temporary : temporaries) EXPECT_FALSE(fs::exists(temporary)) << temporary;
    };

    // One whole update: how long it takes on this machine sets the range of the kill points.
    installOldVersion();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(WaitForExit(start()), 0) << ReadFile(output);
    const auto wholeRun = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_NE(ReadFile(output).find("handed over\n"), std::string::npos) << ReadFile(output);
    EXPECT_EQ(ReadFile(output).find("refused"), std::string::npos) << ReadFile(output);
    expectNewVersion();

    std::uniform_int_distribution<long long> killPoint(0, wholeRun.count());
    int interruptedDownloads = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        installOldVersion();
        const pid_t launcher = start();
        std::this_thread::sleep_for(std::chrono::microseconds(killPoint(random)));
        ::kill(launcher, SIGKILL);
        (void)WaitForExit(launcher);

        const std::string installedLibrary = site.installed("libvelmarindo.so");
        EXPECT_TRUE(installedLibrary == oldLibrary || installedLibrary == newLibrary);
        const std::string installedData = site.installed("data.bin");
        EXPECT_TRUE(installedData == oldData || installedData == newData);
        const std::string installedList = site.installed("update.xml");
        EXPECT_TRUE(installedList == oldList || installedList == serverList);
        EXPECT_EQ(site.installed("server.xml"), serverList);
        EXPECT_TRUE(loads(library)) << dlerror();
        if (::testing::Test::HasFailure()) return;

        bool interrupted = false;
        for (const fs::path& temporary : temporaries) interrupted = fs::exists(temporary) || interrupted;
        interruptedDownloads += interrupted ? 1 : 0;
        // The last one's leftovers stay for the start below.
        if (kill + 1 < kKills)
            for (const fs::path& temporary : temporaries) fs::remove(temporary);
    }
    // Most kill points fall inside a download; otherwise this test would not test what it says.
    EXPECT_GE(interruptedDownloads, kKills / 4);

    // A start after the last kill completes the update over whatever that kill left.
    installOldVersion();
    ASSERT_EQ(WaitForExit(start()), 0) << ReadFile(output);
    expectNewVersion();
    EXPECT_TRUE(loads(library)) << dlerror();
}

}  // namespace
