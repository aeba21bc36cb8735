/*
 * Checks the single-instance lock across processes and inside one process, with a forked child
 * that takes the lock, reports over a pipe and is then killed to stand in for a crash. Further
 * cases cover spawned programs not keeping the lock, the file's mode, refused symbolic links, a
 * missing folder, and how the default lock path is picked from environment variables. Each test
 * gets a fresh folder named after the test process's id, which TearDown removes.
 */
#include "platform/SingleInstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// Declared by hand because POSIX does not declare environ in any header; posix_spawn uses it to
// pass on this process's environment.
extern char** environ;

namespace {

using Platform::SingleInstanceLock;
using Result = SingleInstanceLock::Result;

class SingleInstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id, so test processes running at the same time use
        // separate lock files.
        m_folder = std::filesystem::temp_directory_path() / ("instance-lock-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        m_path = (m_folder / "velmarindo.lock").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // A child process that takes the lock, reports the outcome through a pipe and then waits to be killed.
    pid_t startHolder(Result& outcome) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        pid_t pid = fork();
        // The child sends its Result as one byte and then sleeps in pause() forever, so it never
        // returns into the test framework and keeps holding the lock until it is killed.
        if (pid == 0) {
            close(fds[0]);
            SingleInstanceLock lock(m_path);
            char code = static_cast<char>(lock.acquire());
            if (write(fds[1], &code, 1) != 1) _exit(1);
            for (;;) pause();
        }
        close(fds[1]);
        char code = -1;
        if (read(fds[0], &code, 1) != 1) code = -1;
        close(fds[0]);
        outcome = static_cast<Result>(code);
        return pid;
    }

    static void killAndReap(pid_t pid) {
        // SIGKILL cannot be caught, so the lock's destructor never runs in the child, which is how
        // a crash is imitated. waitpid collects the child so that it is really gone before the
        // next acquire.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    std::filesystem::path m_folder;
    std::string m_path;
};

TEST_F(SingleInstanceLockTest, SecondProcessCannotTakeItAndDeadHoldersLockIsFreeAgain) {
    Result holderOutcome{};
    pid_t holder = startHolder(holderOutcome);
    ASSERT_GT(holder, 0);
    ASSERT_EQ(holderOutcome, Result::Acquired);

    SingleInstanceLock second(m_path);
    // The holder is another process, so this object must report HeldElsewhere and hold nothing.
    EXPECT_EQ(second.acquire(), Result::HeldElsewhere);
    EXPECT_FALSE(second.held());

    killAndReap(holder);  // a crash: no clean-up runs in the holder
    EXPECT_EQ(second.acquire(), Result::Acquired);
    EXPECT_TRUE(second.held());

    Result laterOutcome{};
    pid_t later = startHolder(laterOutcome);
    ASSERT_GT(later, 0);
    // The parent now holds the lock, so a fresh child must be refused.
    EXPECT_EQ(laterOutcome, Result::HeldElsewhere);
    killAndReap(later);
}

TEST_F(SingleInstanceLockTest, SecondLockInTheSameProcessFailsUntilTheFirstEnds) {
    std::optional<SingleInstanceLock> first(std::in_place, m_path);
    ASSERT_EQ(first->acquire(), Result::Acquired);
    EXPECT_EQ(first->acquire(), Result::Acquired);  // asking again keeps it

    SingleInstanceLock second(m_path);
    // A second object in the same process is refused too, so holding is tied to the object and not
    // to the process.
    EXPECT_EQ(second.acquire(), Result::HeldElsewhere);
    // Destroying the first object must release the lock for the second.
    first.reset();
    EXPECT_EQ(second.acquire(), Result::Acquired);
}

TEST_F(SingleInstanceLockTest, ProgramsStartedByTheHolderDoNotKeepTheLock) {
    std::optional<SingleInstanceLock> lock(std::in_place, m_path);
    ASSERT_EQ(lock->acquire(), Result::Acquired);
    pid_t child = -1;
    char sleepPath[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = {sleepPath, seconds, nullptr};
    // The sleeping child is still alive when the lock is dropped. The next acquire succeeds only
    // if the lock does not live on in the spawned program.
    ASSERT_EQ(posix_spawn(&child, sleepPath, nullptr, nullptr, argv, environ), 0);
    lock.reset();

    SingleInstanceLock next(m_path);
    EXPECT_EQ(next.acquire(), Result::Acquired);
    killAndReap(child);
}

TEST_F(SingleInstanceLockTest, CreatesAPrivateFileAndRefusesSymbolicLinks) {
    SingleInstanceLock lock(m_path);
    ASSERT_EQ(lock.acquire(), Result::Acquired);
    struct stat info {};
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    // Only the owner may read and write the lock file.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::filesystem::path target = m_folder / "target";
    std::filesystem::path link = m_folder / "link.lock";
    // The link points at a target that does not exist. The lock must fail with an error text and
    // must not create the target through the link.
    std::filesystem::create_symlink(target, link);
    SingleInstanceLock throughLink(link.string());
    EXPECT_EQ(throughLink.acquire(), Result::Error);
    EXPECT_FALSE(throughLink.errorText().empty());
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(SingleInstanceLockTest, LockFileInAMissingFolderIsAnError) {
    SingleInstanceLock lock((m_folder / "missing" / "velmarindo.lock").string());
    EXPECT_EQ(lock.acquire(), Result::Error);
    // The error text must name the path, here its missing folder.
    EXPECT_NE(lock.errorText().find("missing"), std::string::npos);
}

// Restores one environment variable when it goes out of scope.
class ScopedEnv {
public:
    // A null value unsets the variable, and the previous value, if any, is restored on
    // destruction. The name is kept as a pointer, so it must outlive the object; string literals
    // do.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(DefaultInstanceLockPath, ExplicitPathThenRuntimeFolderThenTmpPerUser) {
    struct Case {
        const char* explicitPath;
        const char* runtimeDir;
        std::string expected;
    };
    // An explicit path that is not empty wins, and an empty one counts as unset. Next comes the
    // runtime folder plus velmarindo.lock; with that folder unset or empty, the fallback is a
    // per-user file in /tmp keyed by the effective user id.
    const Case cases[] = {
        {"/srv/test/one.lock", "/run/user/1", "/srv/test/one.lock"},
        {"", "/run/user/1", "/run/user/1/velmarindo.lock"},
        {nullptr, "/run/user/1", "/run/user/1/velmarindo.lock"},
        {nullptr, "", "/tmp/velmarindo-" + std::to_string(geteuid()) + ".lock"},
        {nullptr, nullptr, "/tmp/velmarindo-" + std::to_string(geteuid()) + ".lock"},
    };
    for (const Case& c : cases) {
        ScopedEnv lockEnv("VELMARINDO_INSTANCE_LOCK", c.explicitPath);
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", c.runtimeDir);
        EXPECT_EQ(Platform::DefaultInstanceLockPath(), c.expected);
    }
}

}  // namespace
