/*
 * Starts the back office as a child process and reaches it two ways. ServerProcess reads the
 * child's ports from the first line it writes to stdout and drives its test-control HTTP
 * endpoints. LiveClient connects through CWexoSock to the protocol port named in a temporary
 * isp.xml. Arrivals go through OnData into the dispatcher, which calls onReply,
 * onLoginAddressCheck or onConnectionLost; these store the event under m_mutex and wake m_changed,
 * where waitForReply, waitForLoss and waitForAddress wait. Start the ServerProcess first and pass
 * its port() to LiveClient, then call connect() before login() or request().
 */
#include "testkit/protocol/LiveBackOffice.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/Md5.h"
#include "common/WexoTree.h"

namespace E2E {

using namespace std::chrono_literals;

ServerProcess::ServerProcess(std::string dbPath, std::vector<std::string> extra, std::string logPath) {
    int out[2];
    // Without a pipe no child is started, m_pid stays -1 and running() is false.
    if (pipe(out) != 0) return;
    // Port 0 lets the back office choose free ports; it reports them in the line read below.
    std::vector<std::string> args{VELMARINDO_SERVER_PATH, "--db", dbPath, "--port", "0", "--http-port", "0",
                                  "--test-control", "--photos",
                                  (std::filesystem::temp_directory_path() / "e2e-photos").string()};
    if (logPath.empty()) args.push_back("--quiet");
    // Only an in-memory or new database is seeded, so an existing file keeps its data across
    // restarts.
    if (dbPath == ":memory:" || !std::filesystem::exists(dbPath)) args.insert(args.end(), {"--seed", "demo"});
    args.insert(args.end(), extra.begin(), extra.end());
    m_pid = fork();
    if (m_pid == 0) {
        if (!logPath.empty()) {
            const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // Exit 126 for a log that cannot be opened, 127 below for a failed exec; either way
            // the parent reads no listening line and treats the start as failed.
            if (log < 0 || dup2(log, STDERR_FILENO) < 0) _exit(126);
        }
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        // argv points into the child's copy of args, which stays alive until execv replaces the
        // process.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its write end so that fgets sees end of file if the child dies before
    // printing, instead of blocking.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[256] = {};
    unsigned port = 0, http = 0;
    // Only the first line counts: "listening protocol=40123 http=40124" gives m_port 40123 and
    // m_httpPort 40124. Any other line, or none, kills the child and running() becomes false.
    if (stream && std::fgets(line, sizeof line, stream) &&
        std::sscanf(line, "listening protocol=%u http=%u", &port, &http) == 2) {
        m_port = static_cast<uint16_t>(port);
        m_httpPort = static_cast<uint16_t>(http);
    } else {
        kill();
    }
    // fclose also closes out[0].
    if (stream) std::fclose(stream);
}

ServerProcess::~ServerProcess() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

bool ServerProcess::alive() {
    if (m_pid <= 0) return false;
    // WNOHANG returns 0 while the child still runs; any other result clears m_pid, so neither
    // later calls nor the destructor signal that pid again.
    if (waitpid(m_pid, nullptr, WNOHANG) == 0) return true;
    m_pid = -1;
    return false;
}

void ServerProcess::kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

bool ServerProcess::injectFault(const std::string& command, const std::string& fault) {
    std::string encoded;
    // '=' and ',' are percent-encoded so the fault stays one form value: "result=5" is sent as
    // "result%3D5".
    for (char c : fault) encoded += c == '=' ? std::string("%3D") : c == ',' ? std::string("%2C") : std::string(1, c);
    return postControl("/control/fault", "command=" + command + "&fault=" + encoded);
}

bool ServerProcess::advanceClock(int64_t seconds) {
    return postControl("/control/clock", "advance=" + std::to_string(seconds));
}

// One HTTP/1.1 POST on a fresh connection to the control port; success means the status line
// carries " 200 ".
bool ServerProcess::postControl(const std::string& path, const std::string& body) const {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_httpPort);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    char reply[512] = {};
    // MSG_WAITALL waits until 511 bytes arrive or the server closes, which "Connection: close"
    // asks for. The buffer's last byte stays zero, so strstr sees a terminated string.
    ssize_t n = sent ? recv(fd, reply, sizeof reply - 1, MSG_WAITALL) : -1;
    close(fd);
    return n > 0 && std::strstr(reply, " 200 ") != nullptr;
}

std::filesystem::path MakeProgramFolder(uint16_t port) {
    static int counter = 0;
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(folder);
    WexoCommon::WexoTree isp("ISP");
    WexoCommon::WexoTree entry("local");
    entry.GetText() = "本机测试服务器";
    entry.SetAttr("TABLE_DATA_SERVER_IP", "127.0.0.1");
    entry.SetAttr("TABLE_DATA_SERVER_PORT", static_cast<int>(port));
    entry.SetAttr("UPLOAD_HOST", "127.0.0.1");
    entry.SetAttr("UPLOAD_URL", "/upload");
    isp.AddChild("local", entry);
    // A failed write only records a test failure; the folder is still returned.
    if (!isp.SaveToFile((folder / "isp.xml").string())) ADD_FAILURE() << "cannot write isp.xml";
    return folder;
}

// m_folder is declared before m_sock, so it is built first and the socket gets its path.
LiveClient::LiveClient(uint16_t port) : m_folder(MakeProgramFolder(port)), m_sock(m_folder.string()) {
    m_dispatcher.setEvents(this);
    // The client handles every reply target, so every reply, whichever window it would go to, ends
    // up in m_replies.
    for (size_t i = 0; i < Protocol::kReplyTargetCount; ++i)
        m_dispatcher.registerHandler(static_cast<Protocol::ReplyTarget>(i), this);
}

LiveClient::~LiveClient() {
    m_sock.Close();
    m_dispatcher.setEvents(nullptr);
    std::error_code ignored;
    // The error_code form of remove_all does not throw, so a folder that cannot be deleted is left
    // behind silently.
    std::filesystem::remove_all(m_folder, ignored);
}

bool LiveClient::connect() {
    // These attribute names are the ones MakeProgramFolder writes under entry "local".
    return m_sock.Init("local", this, "TABLE_DATA_SERVER_IP", "TABLE_DATA_SERVER_PORT", 150) && m_sock.Connect();
}

int LiveClient::login(const std::string& user, const std::string& password) {
    auto reply = request<Protocol::Command::Login>({user, WexoCommon::LoginPasswordDigest(user, password), 2});
    if (!reply) return -1;
    // Only a successful login replaces m_session, which every later request sends with it.
    if (reply->result == 0) m_session = *reply;
    return reply->result;
}

std::optional<ReceivedReply> LiveClient::waitForReply(Protocol::Command command, std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    std::optional<ReceivedReply> found;
    // The predicate is checked before waiting, so a reply already queued is taken at once. Only
    // the first reply of this command is removed; replies of other commands stay queued.
    m_changed.wait_for(lock, timeout, [&] {
        for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
            if (it->command == command) {
                found = std::move(*it);
                m_replies.erase(it);
                return true;
            }
        }
        return false;
    });
    return found;
}

bool LiveClient::waitForLoss(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // m_lost is never reset, so after one loss this returns true at once.
    return m_changed.wait_for(lock, timeout, [&] { return m_lost; });
}

std::optional<std::string> LiveClient::waitForAddress(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [&] { return m_address.has_value(); });
    // The address is not cleared after reading; nullopt means none came within the timeout.
    return m_address;
}

void LiveClient::reportSendFailure(const std::string& text) { ADD_FAILURE() << text; }

void LiveClient::onReply(Protocol::Command command, uint32_t selector, const uint8_t* body, size_t length) {
    std::lock_guard lock(m_mutex);
    // The body is copied into the queue. notify_all wakes every waiter, and each rechecks its own
    // condition.
    m_replies.push_back({command, selector, std::vector<uint8_t>(body, body + length)});
    m_changed.notify_all();
}

void LiveClient::onLoginAddressCheck(const std::string& address) {
    std::lock_guard lock(m_mutex);
    m_address = address;
    m_changed.notify_all();
}

void LiveClient::onConnectionLost() {
    std::lock_guard lock(m_mutex);
    m_lost = true;
    m_changed.notify_all();
}

}  // namespace E2E
