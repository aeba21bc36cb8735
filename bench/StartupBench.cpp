// Start-up of the cashier as a user meets it: `update` started from the program folder on the offscreen
// platform against a reference back office on loopback.
//
// 1. Cold start: the time from starting `update` to the login window shown, and the resident memory then.
// 2. Console up: a preloaded autopilot (libbench_startup_autopilot.so) logs in as the demo cashier and picks
// the
//    membership console; the time from start to the console shown, and the resident memory once it has
//    settled.
//
// The cashier reports its windows through the start-up trace: with VELMARINDO_TRACE_FILE set it appends
// "window-shown <login|chooser|console> <ms since process start>" when each is first shown. The harness times
// from just before it starts the process (its own clock) and also prints the cashier's own figure.
//
// Usage: bench_startup [runs=5] [program folder=<build>/program]
// Writes isp.xml (one network, "bench", pointing at the back office) into the program folder for the run and
// puts back what was there before.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/WexoTree.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kNetworkId[] = "bench";
constexpr char kNetworkLabel[] = "基准测试服务器";
constexpr auto kWindowTimeout = 30s;
constexpr auto kSettleTime = 1s;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A child process, killed and reaped when it goes out of scope.
class Child {
public:
    Child(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& workdir,
          int stdoutFd = -1) {
        m_pid = fork();
        if (m_pid != 0) return;
        if (!workdir.empty() && chdir(workdir.c_str()) != 0) _exit(126);
        if (stdoutFd >= 0) dup2(stdoutFd, STDOUT_FILENO);
        for (const std::string& assignment : env) putenv(const_cast<char*>(assignment.c_str()));
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    // True while it runs; records the exit status once it has ended.
    bool running() {
        if (m_pid <= 0) return false;
        if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_pid = -1;
        return m_pid > 0;
    }
    int status() const { return m_status; }
    void stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 200 && running(); ++i) std::this_thread::sleep_for(10ms);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &m_status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_status = 0;
};

// The reference back office with demo data on free loopback ports.
struct BackOffice {
    std::optional<Child> process;
    unsigned port = 0;
};

bool startBackOffice(BackOffice& office, const fs::path& scratch) {
    int out[2];
    if (pipe(out) != 0) return false;
    office.process.emplace(
        std::vector<std::string>{VELMARINDO_SERVER_PATH, "--db", ":memory:", "--seed", "demo", "--port", "0",
                                 "--http-port", "0", "--quiet", "--photos", (scratch / "photos").string()},
        std::vector<std::string>{}, fs::path{}, out[1]);
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    unsigned http = 0;
    bool ok = stream && std::fgets(line, sizeof line, stream) &&
              std::sscanf(line, "listening protocol=%u http=%u", &office.port, &http) == 2;
    if (stream) std::fclose(stream);
    return ok;
}

// Puts isp.xml into the program folder for the run and the earlier one (if any) back afterwards.
class NetworkListForRun {
public:
    NetworkListForRun(const fs::path& folder, unsigned port) : m_path(folder / "isp.xml") {
        m_backup = m_path;
        m_backup += ".bench-backup";
        if (fs::exists(m_path)) fs::rename(m_path, m_backup);
        WexoCommon::WexoTree isp("ISP");
        WexoCommon::WexoTree entry(kNetworkId);
        entry.GetText() = kNetworkLabel;
        entry.SetAttr("TABLE_DATA_SERVER_IP", "127.0.0.1");
        entry.SetAttr("TABLE_DATA_SERVER_PORT", static_cast<int>(port));
        entry.SetAttr("UPLOAD_HOST", "127.0.0.1");
        entry.SetAttr("UPLOAD_URL", "/upload");
        isp.AddChild(kNetworkId, entry);
        m_written = isp.SaveToFile(m_path.string());
    }
    ~NetworkListForRun() {
        std::error_code ignored;
        fs::remove(m_path, ignored);
        if (fs::exists(m_backup)) fs::rename(m_backup, m_path, ignored);
    }
    bool written() const { return m_written; }

private:
    fs::path m_path;
    fs::path m_backup;
    bool m_written = false;
};

// "VmRSS" or "VmHWM" of a process in kB, -1 when unreadable.
long memoryKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    }
    return -1;
}

// The cashier's own milliseconds for `window`, when the trace has its line.
std::optional<long> tracedMilliseconds(const fs::path& trace, const std::string& window) {
    std::ifstream in(trace);
    std::string line;
    const std::string prefix = "window-shown " + window + " ";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return std::nullopt;
}

struct WindowSeen {
    double harnessMs = 0;  // from just before the start of `update`
    long cashierMs = -1;   // the cashier's own figure, since its process start
};

// Waits until the trace shows `window`; nullopt when the process ends first or the time-out passes.
std::optional<WindowSeen> waitForWindow(Child& cashier, const fs::path& trace, const std::string& window,
                                        Clock::time_point start) {
    while (Clock::now() - start < kWindowTimeout) {
        if (std::optional<long> ms = tracedMilliseconds(trace, window))
            return WindowSeen{millisecondsSince(start), *ms};
        if (!cashier.running()) {
            std::fprintf(stderr, "  update ended (status %d) before the %s window showed\n", cashier.status(),
                         window.c_str());
            return std::nullopt;
        }
        std::this_thread::sleep_for(2ms);
    }
    std::fprintf(
        stderr, "  no %s window within %lld s\n", window.c_str(),
        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kWindowTimeout).count()));
    return std::nullopt;
}

struct RunResult {
    std::optional<WindowSeen> login;
    long loginRssKb = -1;
    std::optional<WindowSeen> console;
    long consoleRssKb = -1;
    long consolePeakKb = -1;
};

RunResult runOnce(const fs::path& program, const fs::path& scratch, int index, bool withAutopilot) {
    const fs::path trace = scratch / ("trace-" + std::to_string(index) + ".txt");
    fs::remove(trace);
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "VELMARINDO_TRACE_FILE=" + trace.string(),
                                 "VELMARINDO_INSTANCE_LOCK=" + (scratch / "instance.lock").string()};
    if (withAutopilot) {
        env.insert(env.end(), {std::string("LD_PRELOAD=") + STARTUP_AUTOPILOT_PATH,
                               "BENCH_AUTOPILOT_USER=cashier", "BENCH_AUTOPILOT_PASSWORD=123456",
                               std::string("BENCH_AUTOPILOT_NETWORK=") + kNetworkLabel});
    }
    RunResult result;
    const Clock::time_point start = Clock::now();
    Child cashier({(program / "update").string()}, env, program);
    result.login = waitForWindow(cashier, trace, "login", start);
    if (result.login) result.loginRssKb = memoryKb(cashier.pid(), "VmRSS");
    if (withAutopilot && result.login) {
        result.console = waitForWindow(cashier, trace, "console", start);
        if (result.console) {
            std::this_thread::sleep_for(kSettleTime);
            result.consoleRssKb = memoryKb(cashier.pid(), "VmRSS");
            result.consolePeakKb = memoryKb(cashier.pid(), "VmHWM");
        }
    }
    return result;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void printFigure(const char* what, const std::vector<double>& values, const char* unit) {
    if (values.empty()) {
        std::printf("%-44s no successful run\n", what);
        return;
    }
    std::printf("%-44s median %8.1f %s  (min %.1f, max %.1f, %zu runs)\n", what, median(values), unit,
                *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()), values.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const fs::path program = argc > 2 ? fs::path(argv[2]) : fs::path(VELMARINDO_PROGRAM_DIR);
    for (const char* file : {"update", "libvelmarindo.so"}) {
        if (!fs::exists(program / file)) {
            std::fprintf(stderr, "bench_startup: %s is missing in %s\n", file, program.c_str());
            return 1;
        }
    }
    const fs::path scratch = fs::temp_directory_path() / ("bench-startup-" + std::to_string(getpid()));
    fs::create_directories(scratch);

    BackOffice office;
    if (!startBackOffice(office, scratch)) {
        std::fprintf(stderr, "bench_startup: the back office did not start\n");
        return 1;
    }
    int failures = 0;
    {
        NetworkListForRun network(program, office.port);
        if (!network.written()) {
            std::fprintf(stderr, "bench_startup: cannot write isp.xml into %s\n", program.c_str());
            return 1;
        }
        std::printf("update from %s, offscreen, back office on 127.0.0.1:%u, %d runs per phase\n",
                    program.c_str(), office.port, runs);

        std::vector<double> loginMs, loginCashierMs, loginRssMb;
        for (int i = 0; i < runs; ++i) {
            RunResult run = runOnce(program, scratch, i, false);
            if (!run.login) {
                ++failures;
                continue;
            }
            loginMs.push_back(run.login->harnessMs);
            if (run.login->cashierMs >= 0)
                loginCashierMs.push_back(static_cast<double>(run.login->cashierMs));
            if (run.loginRssKb >= 0) loginRssMb.push_back(run.loginRssKb / 1024.0);
        }
        printFigure("start to login window shown", loginMs, "ms");
        printFigure("  (as the cashier measures it)", loginCashierMs, "ms");
        printFigure("VmRSS at the login window", loginRssMb, "MB");

        std::vector<double> consoleMs, consoleRssMb, consolePeakMb;
        for (int i = 0; i < runs; ++i) {
            RunResult run = runOnce(program, scratch, runs + i, true);
            if (!run.console) {
                ++failures;
                continue;
            }
            consoleMs.push_back(run.console->harnessMs);
            if (run.consoleRssKb >= 0) consoleRssMb.push_back(run.consoleRssKb / 1024.0);
            if (run.consolePeakKb >= 0) consolePeakMb.push_back(run.consolePeakKb / 1024.0);
        }
        printFigure("start to console shown (autopilot login)", consoleMs, "ms");
        printFigure("VmRSS with the console up (settled 1 s)", consoleRssMb, "MB");
        printFigure("VmHWM with the console up", consolePeakMb, "MB");
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return failures == 0 ? 0 : 1;
}
