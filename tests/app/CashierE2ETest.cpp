// libvelmarindo.so as the launcher runs it, against the reference back office over TCP: each scenario runs
// in a child process (the test program playing launcher and user, see CashierScenario.h), whose output
// lines and exit code the tests check. The paths that end the process are checked by its exit code.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/SingleInstanceLock.h"
#include "testkit/protocol/BackOfficeData.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "tests/app/CashierScenario.h"

// The parent's environment, copied into the child's apart from the variables the run sets itself.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One run of a scenario in a child process, its output collected as it comes.
class ScenarioRun {
public:
    // The child's stdout and stderr both go into one pipe, whose read end the parent keeps. The
    // child gets the offscreen platform, plus a lock file and trace file inside the folder. Any
    // inherited platform variable, or variable with the run's own prefix, is dropped so the
    // parent's settings cannot override these.
    ScenarioRun(const std::string& scenario, const fs::path& folder) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen",
                                     "VELMARINDO_INSTANCE_LOCK=" + (folder / "instance.lock").string(),
                                     "VELMARINDO_TRACE_FILE=" + (folder / "trace.txt").string()};
        for (char** variable = environ; *variable; ++variable) {
            const std::string text = *variable;
            if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("VELMARINDO_", 0) != 0)
                env.push_back(text);
        }
        // The child is this same test program, started with the scenario argument and the folder;
        // main recognizes that pair.
        std::vector<std::string> args{selfPath(), CashierE2E::kScenarioArgument + scenario, folder.string()};
        std::vector<char*> argv, envp;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // On a spawn failure m_pid is -1, so the destructor and crash() skip the kill.
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end so that reads reach end of file once the child side has
        // closed its copies.
        close(out[1]);
        m_output = out[0];
    }
    // The child is killed and reaped whatever happened, so a test that fails early leaves no
    // process behind.
    ~ScenarioRun() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_output >= 0) close(m_output);
    }

    // Waits for an output line containing `text`.
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Searches all the output gathered so far, so a line read during an earlier wait still
        // counts.
        while (m_text.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(deadline)) return false;
        }
        return true;
    }
    // Waits for the child to end; its exit code, or nullopt when it did not end normally in time.
    std::optional<int> exitCode(std::chrono::milliseconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // Drains the output first, until end of file or the deadline, so output() holds everything
        // the child wrote before it is reaped.
        while (readSome(deadline)) {
        }
        int status = 0;
        // Polled with WNOHANG every 10 ms against the same deadline; a child ended by a signal
        // gives nullopt instead of a code.
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
        // Already reaped, so the destructor must not kill or wait on it again.
        m_pid = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }
    const std::string& output() const { return m_text; }
    // SIGKILL: what a crash or a pulled plug leaves behind.
    void crash() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    static std::string selfPath() { return fs::read_symlink("/proc/self/exe").string(); }
    // Reads what is there; false at the end of the output or the deadline.
    bool readSome(std::chrono::steady_clock::time_point deadline) {
        while (std::chrono::steady_clock::now() < deadline) {
            fd_set set;
            FD_ZERO(&set);
            FD_SET(m_output, &set);
            timeval wait{0, 50000};
            // select waits at most 50 ms at a time so the deadline is checked often. A ready
            // descriptor is read once, up to 4096 bytes, and a read of 0 means every writer has
            // closed.
            if (select(m_output + 1, &set, nullptr, nullptr, &wait) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(m_output, buffer, sizeof buffer);
            if (n <= 0) return false;
            m_text.append(buffer, static_cast<size_t>(n));
            return true;
        }
        return false;
    }

    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_text;
};

// Each test gets a program folder for each server it starts; these, and any data folders the test
// adds, are removed in TearDown.
class CashierE2ETest : public ::testing::Test {
protected:
    // A program folder for a server on `port`: isp.xml and the library under test.
    fs::path programFolder(uint16_t port) {
        // Recorded first so TearDown removes the folder even when the test fails; the library is
        // linked in, not copied.
        fs::path folder = E2E::MakeProgramFolder(port);
        fs::create_symlink(VELMARINDO_LIBRARY_PATH, folder / "libvelmarindo.so");
        m_folders.push_back(folder);
        return folder;
    }
    void TearDown() override {
        std::error_code ignored;
        for (const fs::path& folder : m_folders) fs::remove_all(folder, ignored);
    }
    // A shared sink for the error codes of directory scans that may run before the journal folder
    // exists; on an error the loop just sees no entries.
    static std::error_code& ignoredError() {
        static std::error_code error;
        return error;
    }
    static std::string fileText(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<fs::path> m_folders;
};

TEST_F(CashierE2ETest, TheLibraryExportsStartRunAlone) {
    // nm lists the library's defined dynamic symbols as address, type and name. The test wants
    // exactly one: StartRun, of type T.
    FILE* pipe = popen(("nm -D --defined-only '" + std::string(VELMARINDO_LIBRARY_PATH) + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) exported.push_back(kind + " " + name);
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(exported, std::vector<std::string>{"T StartRun"});
}

TEST_F(CashierE2ETest, LogInChooseTheConsoleAndExit) {
    // ':memory:' gives each run a fresh database with the demo data.
    E2E::ServerProcess server(":memory:");
    const fs::path folder = programFolder(server.port());
    ScenarioRun run("console", folder);
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    const std::string& out = run.output();
    EXPECT_NE(out.find("shown chooser, enabled 1232 1233 1234 1235"), std::string::npos) << out;
    EXPECT_NE(out.find("shown console, right 0, top 100, frameless 1, top-most 1, tool 1"), std::string::npos)
        << out;
    // The demo cashier has every right.
    EXPECT_NE(out.find("console menu 会员开卡,会员消费,积分兑换,会员充值,赠送积分,签入签退,预定套餐,套餐消费,"
                       "购买次数,次卡消费,课程消费,重打小票,后台管理,系统设置,退出系统"),
              std::string::npos)
        << out;
    // No line starting with "box " means no message box came up anywhere in the run.
    EXPECT_EQ(out.find("box "), std::string::npos) << out;
    // The start-up trace names each main dialog once, in order.
    const std::string trace = fileText(folder / "trace.txt");
    // Positions in the trace file order the three windows; a missing login or chooser gives npos,
    // which fails one of the comparisons below.
    const size_t login = trace.find("window-shown login "), chooser = trace.find("window-shown chooser "),
                 console = trace.find("window-shown console ");
    ASSERT_NE(console, std::string::npos) << trace;
    EXPECT_LT(login, chooser);
    EXPECT_LT(chooser, console);
}

TEST_F(CashierE2ETest, GivingUpAtLoginOrAtTheChooserReturnsFalse) {
    E2E::ServerProcess server(":memory:");
    const fs::path folder = programFolder(server.port());
    {
        // The first run ends with its block, so it is reaped before the second scenario starts on
        // the same folder and lock file.
        ScenarioRun run("refused-then-cancel", folder);
        EXPECT_EQ(run.exitCode(), 10) << run.output();
        EXPECT_NE(run.output().find("box 密码不正确!"), std::string::npos) << run.output();
        EXPECT_EQ(run.output().find("shown chooser"), std::string::npos) << run.output();
    }
    ScenarioRun run("chooser-closed", folder);
    EXPECT_EQ(run.exitCode(), 10) << run.output();
}

TEST_F(CashierE2ETest, TheConsoleOpensMemberConsumption) {
    E2E::ServerProcess server(":memory:");
    ScenarioRun run("member-consume", programFolder(server.port()));
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    EXPECT_NE(run.output().find("shown CMemCsumDlg: 支付结算"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("box "), std::string::npos) << run.output();
}

TEST_F(CashierE2ETest, TheConsoleOpensRechargePointsAndCheckIn) {
    E2E::ServerProcess server(":memory:");
    ScenarioRun run("account-and-visit-dialogs", programFolder(server.port()));
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    for (const char* shown : {"shown CMemScoreDlg: 积分兑换", "shown CInMoneyDlg: 会员充值",
                              "shown CAddScoreDlg: 赠送积分", "shown CSignIn: 签入签退"})
        EXPECT_NE(run.output().find(shown), std::string::npos) << shown << "\n" << run.output();
    EXPECT_EQ(run.output().find("box "), std::string::npos) << run.output();
}

TEST_F(CashierE2ETest, TheConsoleOpensPackagesPunchCardsAndCourses) {
    E2E::ServerProcess server(":memory:");
    ScenarioRun run("prepaid-dialogs", programFolder(server.port()));
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    // Each expected shown line names the dialog class and its title; a missing one is reported
    // together with the whole output.
    for (const char* shown : {"shown CPackageOrderDlg: 预定套餐", "shown CPackageCsumDlg: 套餐消费",
                              "shown CTimesBuyDlg: 购买次数", "shown CCourCsumDlg: 对话",
                              "shown CTimesCsumDlg: 次卡消费"})
        EXPECT_NE(run.output().find(shown), std::string::npos) << shown << "\n" << run.output();
    EXPECT_EQ(run.output().find("box "), std::string::npos) << run.output();
}

TEST_F(CashierE2ETest, TheConsoleOpensRegistrationWhoseListsComeWithoutComplaint) {
    E2E::ServerProcess server(":memory:");
    ScenarioRun run("open-card", programFolder(server.port()));
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    EXPECT_NE(run.output().find("shown CAddMemDlg: 会员开卡"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("box "), std::string::npos) << run.output();
}

TEST_F(CashierE2ETest, TheSupermarketModeSellsFromTheSalesWindow) {
    E2E::ServerProcess server(":memory:");
    ScenarioRun run("supermarket", programFolder(server.port()));
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    const std::string& out = run.output();
    const size_t line = out.find("sale line "), shown = out.find("shown CVelmarindoDlg: Velmarindo收银客户端"),
                 exit = out.find("question 您确定要退出吗？ | 确定要退出");
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_LT(line, shown) << out;
    EXPECT_LT(shown, exit) << out;
}

TEST_F(CashierE2ETest, TheInventoryTouchModeSellsByTouch) {
    E2E::ServerProcess server(":memory:");
    ScenarioRun run("inventory-touch", programFolder(server.port()));
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    const std::string& out = run.output();
    const size_t line = out.find("touch line "), shown = out.find("shown CStorageTouchDlg: Velmarindo收银客户端"),
                 exit = out.find("question 您确定要退出吗？ | 确定要退出");
    ASSERT_NE(line, std::string::npos) << out;
    // The touch line carries a quantity of 1.0, searched from the line's start.
    EXPECT_NE(out.find(" 1.0\n", line), std::string::npos) << out;
    EXPECT_LT(line, shown) << out;
    EXPECT_LT(shown, exit) << out;
}

TEST_F(CashierE2ETest, TheServiceTouchModeSellsFromTheServiceCounter) {
    E2E::ServerProcess server(":memory:");
    ScenarioRun run("service-touch", programFolder(server.port()));
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    const std::string& out = run.output();
    const size_t line = out.find("touch line "), shown = out.find("shown CServiceTouchDlg: Velmarindo收银客户端"),
                 exit = out.find("question 您确定要退出吗？ | 确定要退出");
    ASSERT_NE(line, std::string::npos) << out;
    EXPECT_NE(out.find(" 1.0\n", line), std::string::npos) << out;
    EXPECT_LT(line, shown) << out;
    EXPECT_LT(shown, exit) << out;
}

TEST_F(CashierE2ETest, ReconnectingAfterTheServerIsBack) {
    auto server = std::make_unique<E2E::ServerProcess>(":memory:");
    const uint16_t port = server->port();
    const fs::path folder = programFolder(port);
    ScenarioRun run("reconnect", folder);
    ASSERT_TRUE(run.waitForLine("shown console")) << run.output();
    // Killing the server mid-session is what brings up the reconnect question.
    server->kill();
    // The first OK finds no server: the failure, then the question again.
    ASSERT_TRUE(run.waitForLine("box 连接网络失败!")) << run.output();
    server = std::make_unique<E2E::ServerProcess>(":memory:",
                                                  std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(server->running());
    // Written only once the new server is running on the old port.
    std::ofstream(folder / "server-back") << "1";
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    const std::string question =
        "question 网络与已服务器断开，确定重新连接网络，取消关闭系统？ | 确定要重新连接网络";
    const std::string& out = run.output();
    // The question, then the failure after it, then the question again after the failure: each
    // search starts at the previous find, so the order is checked.
    const size_t first = out.find(question);
    ASSERT_NE(first, std::string::npos) << out;
    const size_t failure = out.find("box 连接网络失败!", first);
    ASSERT_NE(failure, std::string::npos) << out;
    EXPECT_NE(out.find(question, failure), std::string::npos) << out;
    EXPECT_NE(out.find("quiet for 1000 ms"), std::string::npos) << out;
}

TEST_F(CashierE2ETest, ABookingLeftUnresolvedByAKilledCashierIsListedWhenEitherFrontDeskWindowStarts) {
    E2E::ServerProcess server(":memory:");
    const fs::path folder = programFolder(server.port());
    // The goods will not go out before the cashier is killed.
    ASSERT_TRUE(server.injectFault("STOCK_OUT", "delay=60000"));
    std::string serial;
    {
        ScenarioRun run("killed-in-checkout", folder);
        ASSERT_TRUE(run.waitForLine("checkout sent")) << run.output();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // Polls every 50 ms for up to 30 s through each journal day file, looking for a booked
        // entry and the serial that follows it. The journal may not exist yet, hence the ignored
        // error.
        while (serial.empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(50ms);
            for (const auto& day : fs::directory_iterator(folder / "journal", ignoredError())) {
                const std::string text = fileText(day.path());
                const size_t booked = text.find("\"result\":\"booked\"");
                const size_t at = booked == std::string::npos ? booked : text.find("\"serial\":\"", booked);
                // 10 is the length of "serial":" so the substring runs from the value's first
                // character to the next quote; e.g. "serial":"A7" gives A7.
                if (at != std::string::npos) serial = text.substr(at + 10, text.find('"', at + 10) - at - 10);
            }
        }
        ASSERT_FALSE(serial.empty()) << run.output();
        // SIGKILL gives the program no chance to finish or close the booking.
        run.crash();
    }
    {
        // The inventory touch cashier lists it too; not handed over yet, so it is listed again.
        ScenarioRun touch("unresolved-at-touch-start", folder);
        EXPECT_EQ(touch.exitCode(), 11) << touch.output();
        EXPECT_NE(touch.output().find("question 以下交易已经发出但没有完成"), std::string::npos) << touch.output();
        EXPECT_NE(touch.output().find("流水号 " + serial), std::string::npos) << touch.output();
    }
    // The same folder, and so the same journal, is used by all three runs.
    ScenarioRun run("unresolved-at-start", folder);
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    EXPECT_NE(run.output().find("question 以下交易已经发出但没有完成"), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("流水号 " + serial), std::string::npos) << run.output();
    EXPECT_NE(run.output().find("会员 散客  金额 ￥"), std::string::npos) << run.output();
    // Handed over: the journal says so, and the next start lists nothing.
    std::string journal;
    for (const auto& day : fs::directory_iterator(folder / "journal")) journal += fileText(day.path());
    EXPECT_NE(journal.find("\"result\":\"handed-over\""), std::string::npos) << journal;
}

TEST_F(CashierE2ETest, TheMembershipConsoleListsTheBookingsLeftUnresolvedAtItsStart) {
    E2E::ServerProcess server(":memory:");
    const fs::path folder = programFolder(server.port());
    fs::create_directories(folder / "journal");
    // A journal line written by hand, an unknown result for a package consumption. The console
    // must list it after it is shown, with the member, an amount of 0.00 and the detail.
    std::ofstream(folder / "journal" / "20261201.jsonl")
        << R"({"time":"2026-12-01 10:00:00","booking":"b-1","dialog":"package-consume",)"
        << R"("step":"PACKAGE_ITEM_CONSUME","result":"unknown","card":"100002","member":"王芳","amountFen":0,)"
        << R"("detail":"套餐项目：洗剪吹，数量：1.5","serial":""})" << "\n";
    ScenarioRun run("unresolved-at-console", folder);
    EXPECT_EQ(run.exitCode(), 11) << run.output();
    const size_t shown = run.output().find("shown console");
    const size_t listed = run.output().find("question 以下交易已经发出但没有完成");
    ASSERT_NE(listed, std::string::npos) << run.output();
    EXPECT_LT(shown, listed) << run.output();
    EXPECT_NE(run.output().find("会员 王芳  金额 ￥0.00  套餐项目：洗剪吹，数量：1.5", listed), std::string::npos)
        << run.output();
    std::string journal;
    for (const auto& day : fs::directory_iterator(folder / "journal")) journal += fileText(day.path());
    EXPECT_NE(journal.find("\"result\":\"handed-over\""), std::string::npos) << journal;
}


TEST_F(CashierE2ETest, ASaleGoesOnAfterTheBackOfficeRestartsAndIsPaidOnce) {
    // A database file in its own folder, so the data outlive the server's restart; the folder is
    // recorded for removal.
    const fs::path data = fs::temp_directory_path() / ("app-e2e-restart-" + std::to_string(getpid()));
    fs::create_directories(data);
    m_folders.push_back(data);
    const fs::path database = data / "back-office.db";
    auto server = std::make_unique<E2E::ServerProcess>(database.string());
    ASSERT_TRUE(server->running());
    const uint16_t port = server->port();
    const fs::path folder = programFolder(port);
    ScenarioRun run("sale-across-restart", folder);
    // Waiting for the first sale line puts the restart in the middle of a sale.
    ASSERT_TRUE(run.waitForLine("sale line ")) << run.output();
    // The back office goes down with a line on the sale and comes back on the same port and data.
    server->kill();
    server = std::make_unique<E2E::ServerProcess>(database.string(),
                                                  std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(server->running());
    std::ofstream(folder / "server-back") << "1";
    EXPECT_EQ(run.exitCode(), 11) << run.output();

    const std::string& out = run.output();
    const size_t question = out.find("question 网络与已服务器断开，确定重新连接网络，取消关闭系统？");
    // The second sale line is searched after the first, so it must be a line added after the
    // reconnect question.
    const size_t secondLine = out.find("sale line ", out.find("sale line ") + 1);
    ASSERT_NE(question, std::string::npos) << out;
    ASSERT_NE(secondLine, std::string::npos) << out;
    EXPECT_LT(question, secondLine) << out;
    EXPECT_NE(out.find("sale settled"), std::string::npos) << out;
    EXPECT_EQ(out.find("box "), std::string::npos) << out;

    // One payment, from the member's balance, and one stock-out of both lines.
    const std::string booking = " FROM member_bookings WHERE card_number = '100001' AND kind = 'consume'";
    // Exactly one consume booking, and the balance is 100000 plus its negative change: e.g. a
    // change of -2500 leaves 97500.
    EXPECT_EQ(E2E::QueryInt(database, "SELECT COUNT(*)" + booking), 1);
    const int64_t change = E2E::QueryInt(database, "SELECT balance_change_fen" + booking);
    EXPECT_LT(change, 0);
    EXPECT_EQ(E2E::QueryInt(database, "SELECT balance_fen FROM members WHERE card_number = '100001'"), 100000 + change);
    EXPECT_EQ(E2E::QueryInt(database, "SELECT COUNT(*) FROM stock_outs"), 1);
    EXPECT_EQ(E2E::QueryInt(database, "SELECT COUNT(*) FROM stock_out_lines"), 2);
}

TEST_F(CashierE2ETest, TheTouchCashiersPaymentWhoseAnswerWasLostIsPutToTheCashierAfterTheReconnect) {
    const fs::path data = fs::temp_directory_path() / ("app-e2e-touch-lost-" + std::to_string(getpid()));
    fs::create_directories(data);
    m_folders.push_back(data);
    const fs::path database = data / "back-office.db";
    E2E::ServerProcess server(database.string());
    ASSERT_TRUE(server.running());
    const fs::path folder = programFolder(server.port());
    // The payment is booked, then the connection drops before its answer.
    ASSERT_TRUE(server.injectFault("CONSUME", "drop-after-commit"));
    ScenarioRun run("touch-payment-answer-lost", folder);
    EXPECT_EQ(run.exitCode(), 11) << run.output();

    // The reconnect question, then the question about the payment (a walk-in: asked at once), then the
    // sale closed without the goods out.
    const std::string& out = run.output();
    const size_t reconnect = out.find("question 网络与已服务器断开，确定重新连接网络，取消关闭系统？");
    const size_t paidQuestion = out.find("发送的金额：￥");
    ASSERT_NE(reconnect, std::string::npos) << out;
    ASSERT_NE(paidQuestion, std::string::npos) << out;
    EXPECT_LT(reconnect, paidQuestion) << out;
    EXPECT_NE(out.find("sale settled", paidQuestion), std::string::npos) << out;

    // A single consume booking after the lost answer means the payment was not sent again; no
    // stock-out means the goods never went out.
    EXPECT_EQ(E2E::QueryInt(database, "SELECT COUNT(*) FROM member_bookings WHERE kind = 'consume'"), 1)
        << "no second payment";
    EXPECT_EQ(E2E::QueryInt(database, "SELECT COUNT(*) FROM stock_outs"), 0);
    std::string journal;
    for (const auto& day : fs::directory_iterator(folder / "journal", ignoredError()))
        journal += fileText(day.path());
    // The journal keeps both the unknown result from the lost answer and the paid result after the
    // question.
    EXPECT_NE(journal.find("\"result\":\"unknown\""), std::string::npos) << journal;
    EXPECT_NE(journal.find("\"result\":\"paid\""), std::string::npos) << journal;
}

TEST_F(CashierE2ETest, DecliningToReconnectEndsTheProcessWithExitCodeZero) {
    auto server = std::make_unique<E2E::ServerProcess>(":memory:");
    ScenarioRun run("reconnect-declined", programFolder(server->port()));
    ASSERT_TRUE(run.waitForLine("shown console")) << run.output();
    server->kill();
    // Declining ends the process with code 0, and StartRun never hands control back to the
    // scenario.
    EXPECT_EQ(run.exitCode(), 0) << run.output();
    EXPECT_NE(run.output().find("question 网络与已服务器断开"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("StartRun returned"), std::string::npos) << run.output();
}

// The demo data with the login address check switched on for the merchant and the shop, and the allowed
// addresses given.
fs::path addressCheckDatabase(const fs::path& folder, const std::vector<std::string>& allowed) {
    const fs::path db = folder / "back-office.db";
    {
        // The demo data is in the file before the server listens; SIGKILL cannot lose it.
        E2E::ServerProcess seed(db.string());
        seed.kill();
    }
    // Sets bit 32768 in the options of every merchant and shop, leaves no user exempt, and
    // replaces the allowed list with the given addresses, all under merchant M0001 and shop S01.
    std::string sql =
        "UPDATE merchants SET options = options | 32768; UPDATE shops SET options = options | 32768;"
        "UPDATE users SET ip_check_exempt = 0; DELETE FROM login_addresses;";
    for (const std::string& address : allowed)
        sql += "INSERT INTO login_addresses(merchant_code, shop_code, address) VALUES('M0001','S01','" +
               address + "');";
    // An empty result is what counts as success here.
    EXPECT_EQ(E2E::ExecSql(db, sql), "");
    return db;
}

TEST_F(CashierE2ETest, TheLoginAddressCheck) {
    struct Case {
        std::vector<std::string> allowed;
        bool allowedHere;
    };
    const Case cases[] = {{{"10.0.0.8", "127.0.0.1"}, true}, {{"10.0.0.8"}, false}, {{}, false}};
    for (const Case& c : cases) {
        // Every case uses the same data folder name, and the folder is removed at the end of each
        // case, so the next case seeds a fresh database.
        const fs::path data = fs::temp_directory_path() / ("app-e2e-db-" + std::to_string(getpid()));
        fs::create_directories(data);
        m_folders.push_back(data);
        E2E::ServerProcess server(addressCheckDatabase(data, c.allowed).string());
        ASSERT_TRUE(server.running());
        ScenarioRun run("address-check", programFolder(server.port()));
        if (c.allowedHere) {
            EXPECT_EQ(run.exitCode(), 11) << run.output();
            EXPECT_NE(run.output().find("quiet for 1500 ms"), std::string::npos) << run.output();
        } else {
            EXPECT_EQ(run.exitCode(), 0) << run.output();
            EXPECT_NE(run.output().find("unexpected box 非法IP登录!"), std::string::npos) << run.output();
            EXPECT_EQ(run.output().find("StartRun returned"), std::string::npos) << run.output();
        }
        fs::remove_all(data);
    }
}

TEST_F(CashierE2ETest, ASecondInstanceStopsBeforeTheLoginWindow) {
    // The port does not matter here, since the run is expected to stop before the login window.
    const fs::path folder = programFolder(1);
    // The test holds the lock file the child is told to use, so the child finds it already taken.
    Platform::SingleInstanceLock first((folder / "instance.lock").string());
    ASSERT_EQ(first.acquire(), Platform::SingleInstanceLock::Result::Acquired);
    ScenarioRun run("second-instance", folder);
    EXPECT_EQ(run.exitCode(), 0) << run.output();
    EXPECT_NE(run.output().find("box 该程序已经运行 (warning icon)"), std::string::npos) << run.output();
    EXPECT_EQ(run.output().find("shown login"), std::string::npos) << run.output();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string argument = CashierE2E::kScenarioArgument;
    // Recognizes a child started by ScenarioRun: exactly two arguments, the first beginning with
    // the scenario prefix, its rest naming the scenario and the second giving the folder.
    if (argc == 3 && std::string(argv[1]).rfind(argument, 0) == 0)
        CashierE2E::RunScenario(std::string(argv[1]).substr(argument.size()), argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
