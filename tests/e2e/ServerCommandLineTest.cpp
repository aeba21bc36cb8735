// The back office's command line: help, bad arguments, unusable ports and databases, the request log.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "testkit/protocol/LiveBackOffice.h"
#include "tests/e2e/CashierRequests.h"
#include "tests/e2e/RawClient.h"

using namespace E2E;
using namespace std::chrono_literals;

namespace {

// The user and group id that runServer switches the child to when it runs unprivileged as root.
constexpr uid_t kNobody = 65534;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads until end of file, which arrives only once every copy of the pipe's write end is closed.
std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Runs the server with `args`; when `stopAfter` is given, sends SIGTERM after that long. `unprivileged`:
// as the user nobody when the test runs as root (to whom no file is read-only).
Outcome runServer(std::vector<std::string> args, std::optional<std::chrono::milliseconds> stopAfter = {},
                  bool unprivileged = false) {
    int out[2], err[2];
    // If a pipe cannot be made, the returned Outcome keeps an exit code of -1.
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    args.insert(args.begin(), VELMARINDO_SERVER_PATH);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // The child closes its copies of the pipe ends, so that only the server process holds the
        // write ends.
        close(out[0]), close(err[0]), close(out[1]), close(err[1]);
        // The groups and the gid are dropped before the uid, because once root is given up, setgid
        // would fail. Exit code 126 tells this failure apart from the exec failure (127).
        if (unprivileged && getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(126);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Unless the parent closes its write ends, readAll would never see end of file.
    close(out[1]);
    close(err[1]);
    std::thread stopper;
    // readAll blocks until the child exits, so the timed SIGTERM has to come from another thread.
    if (stopAfter) stopper = std::thread([pid, stopAfter] {
        std::this_thread::sleep_for(*stopAfter);
        kill(pid, SIGTERM);
    });
    Outcome outcome;
    outcome.out = readAll(out[0]);
    outcome.err = readAll(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (stopper.joinable()) stopper.join();
    close(out[0]);
    close(err[0]);
    // A child that dies by a signal gives -1. The cases that expect 0 therefore need the server to
    // exit normally on SIGTERM.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace

TEST(ServerCommandLine, HelpAndBadArguments) {
    Outcome help = runServer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: velmarindo-server"), std::string::npos);
    for (const char* option : {"--create ", "--resume-minutes N ", "--lockout-tries N ", "--lockout-minutes N "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.out.find("--resume-hours"), std::string::npos);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--port", "abc"}, "expected a number"}, {{"--port", "70000"}, "expected a number"},
        {{"--bogus"}, "unknown option"},          {{"--seed", "everything"}, "only \"demo\""},
        {{"--db"}, "missing value"},              {{"--upload-path", "upload"}, "must start with /"},
        {{"--resume-minutes", "-1"}, "expected a number"}, {{"--resume-hours", "12"}, "unknown option"},
        {{"--lockout-tries", "x"}, "expected a number"},    {{"--lockout-minutes", "0"}, "expected a number"},
    };
    for (const Case& c : cases) {
        Outcome bad = runServer(c.args);
        // Every bad argument is expected to end the server with exit code 2. Out-of-range values
        // such as port 70000 get the same message as text that is not a number.
        EXPECT_EQ(bad.exitCode, 2) << c.args[0];
        EXPECT_NE(bad.err.find(c.message), std::string::npos) << bad.err;
    }
}

TEST(ServerCommandLine, UnusablePortOrDatabaseIsAClearError) {
    ServerProcess first(":memory:");
    ASSERT_TRUE(first.running());
    // The second server asks for the port that the first one holds. Its HTTP port is 0, so only
    // the protocol port can clash.
    Outcome busy = runServer({"--db", ":memory:", "--port", std::to_string(first.port()), "--http-port", "0"});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.err.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())), std::string::npos)
        << busy.err;
    Outcome noDb = runServer({"--db", "/nonexistent-folder/x.db", "--port", "0", "--http-port", "0"});
    EXPECT_EQ(noDb.exitCode, 1);
    EXPECT_NE(noDb.err.find("cannot use the database /nonexistent-folder/x.db"), std::string::npos) << noDb.err;
}

TEST(ServerCommandLine, ADatabaseThatCannotBeWrittenOrIsMissingEndsTheStartWithAClearMessage) {
    TestFolder folder("server-db-start");
    const std::filesystem::path database = folder.path() / "back-office.db";
    { ServerProcess seed(database.string()); }  // the demo data, the file closed cleanly
    ASSERT_TRUE(std::filesystem::exists(database));
    const std::string missing = (folder.path() / "new.db").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        mode_t fileMode;
        mode_t folderMode;
        int exitCode;
        std::string message;
    } cases[] = {
        {"a read-only file", {"--db", database.string()}, 0444, 0777, 1,
         "cannot use the database " + database.string() + ": the file is read-only"},
        {"a read-only folder", {"--db", database.string()}, 0666, 0555, 1,
         "cannot use the database " + database.string() + ": its folder " + folder.path().string() +
             " cannot be written"},
        {"a missing file", {"--db", missing}, 0666, 0777, 1,
         "the database " + missing + " does not exist; start with --create"},
        {"a missing file with --create", {"--db", missing, "--create"}, 0666, 0777, 0, "listening protocol="},
        {"a writable file", {"--db", database.string()}, 0666, 0777, 0, "listening protocol="},
    };
    for (const Case& c : cases) {
        std::filesystem::permissions(database, static_cast<std::filesystem::perms>(c.fileMode));
        // The modes are set again for every case, so no case depends on the ones before it.
        std::filesystem::permissions(folder.path(), static_cast<std::filesystem::perms>(c.folderMode));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--port", "0", "--http-port", "0", "--quiet"});
        // The server runs as nobody because permissions do not stop root. The cases where it
        // starts are ended after 1.5 seconds.
        Outcome outcome = runServer(args, 1500ms, true);
        // The folder is made writable again, so the next case can set its modes and the folder can
        // be removed afterwards.
        std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_all);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.what << ": " << outcome.err;
        // Both streams are searched, because a successful start prints "listening protocol=" on
        // standard output while errors go to standard error.
        EXPECT_NE((outcome.err + outcome.out).find(c.message), std::string::npos) << c.what << ": " << outcome.err;
    }
    // new.db was made by the case with --create, which does not seed the demo data, so it has no
    // merchants.
    EXPECT_EQ(QueryInt(missing, "SELECT COUNT(*) FROM merchants"), 0) << "--create makes an empty database";
}

TEST(ServerCommandLine, LogsOneLinePerRequest) {
    // A logging server with its log and its port line in files; two logins through the cashier's connection.
    std::string base = (std::filesystem::temp_directory_path() / ("server-log-" + std::to_string(getpid()))).string();
    std::string logPath = base + ".err", portPath = base + ".out";
    pid_t pid = fork();
    if (pid == 0) {
        // The request log goes to standard error and the listening line goes to standard output,
        // each into its own file.
        dup2(open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        dup2(open(portPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        execl(VELMARINDO_SERVER_PATH, VELMARINDO_SERVER_PATH, "--db", ":memory:", "--seed", "demo", "--port", "0",
              "--http-port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    unsigned port = 0, http = 0;
    // The port file is polled up to 100 times at 20 ms, about two seconds in all. A partial read
    // resets port to 0 and tries again.
    for (int i = 0; i < 100 && port == 0; ++i) {
        std::this_thread::sleep_for(20ms);
        if (FILE* file = std::fopen(portPath.c_str(), "r")) {
            if (std::fscanf(file, "listening protocol=%u http=%u", &port, &http) != 2) port = 0;
            std::fclose(file);
        }
    }
    ASSERT_NE(port, 0u);
    {
        Protocol::SessionInfo session;
        {
            LiveClient client(static_cast<uint16_t>(port));
            ASSERT_TRUE(client.connect());
            // Result 2 is the wrong password, and the right login then follows on the same
            // connection.
            EXPECT_EQ(client.login("cashier", "wrong"), 2);
            EXPECT_EQ(client.login(), 0);
            // The session is copied before the client closes its connection.
            session = client.session();
        }
        // The connection is lost; a new one goes on with its login.
        RawClient again(static_cast<uint16_t>(port));
        // The new connection does not log in. It sends the old session in its header, which the
        // server is expected to resume.
        ASSERT_TRUE(again.send(RequestPacket<Protocol::Command::GetPointsRules>(session, {"*", "M0001", "S01"})));
        EXPECT_TRUE(again.readPacket(10s));
    }
    kill(pid, SIGTERM);
    // Waiting for the server to exit lets it finish writing the log before the file is read.
    waitpid(pid, nullptr, 0);
    FILE* file = std::fopen(logPath.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string log = readAll(fileno(file));
    std::fclose(file);
    std::remove(logPath.c_str());
    std::remove(portPath.c_str());
    EXPECT_NE(log.find("command=LOGIN selector=0 result=2 time="), std::string::npos) << log;
    EXPECT_NE(log.find("command=LOGIN selector=0 result=0 time="), std::string::npos) << log;
    const size_t resumed = log.find(" resumed the session of cashier (M0001/S01) for 127.0.0.1, ");
    ASSERT_NE(resumed, std::string::npos) << log;
    // The search for a second " resumed " starts just after the first match, so a second resume
    // line would be found.
    EXPECT_EQ(log.find(" resumed ", resumed + 1), std::string::npos) << "one line per resumed session";
    // The search starts at the resume line, so this request is the one sent on the resumed
    // connection.
    EXPECT_NE(log.find("command=GET_POINTS_RULES selector=0 result=-1", resumed), std::string::npos) << log;
}
