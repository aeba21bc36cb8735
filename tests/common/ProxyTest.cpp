// The connection through real proxies started on loopback ports (dante for SOCKS4 and SOCKS5, tinyproxy
// for HTTP CONNECT), and through a scripted proxy for refusals and short replies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "common/Gbk.h"
#include "common/ProxyHandshake.h"
#include "common/WexoSock.h"
#include "testkit/common/SockTestSupport.h"

using namespace WexoCommon;
using namespace SockTest;

namespace {

// Addresses the real proxies connect out from, so the server can tell a tunnel from a direct connection.
constexpr char kDanteOutgoing[] = "127.0.0.3";
constexpr char kTinyproxyOutgoing[] = "127.0.0.4";
// One credential pair serves both proxies: the system account dante checks for its username
// method, and the user and password in tinyproxy's BasicAuth line.
constexpr char kProxyUser[] = "wexoproxy";
constexpr char kProxyPassword[] = "Tunnel-4711";

// Each real-proxy test calls this first and skips when the daemon binary is absent.
bool isExecutable(const char* path) {
    return ::access(path, X_OK) == 0;
}

// A daemon run in the foreground in its own process group, ended when the object goes.
class Daemon {
public:
    // The argv vector is taken by value because the char pointers in args point into its strings,
    // and the child reaches execv through a copy of this memory. The log is opened with O_CLOEXEC,
    // so the original descriptor closes at exec while the dup2 copies on 1 and 2 stay open. The
    // child makes itself a process group leader so the destructor can signal every helper process
    // the daemon forks. If execv fails, the child exits with 127 and the log shows nothing.
    Daemon(std::vector<std::string> argv, const std::string& logPath) {
        int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(log);
    }
    // A pid of -1 means fork failed and there is nothing to end. Otherwise the whole group gets
    // SIGTERM, and the daemon is polled for up to 200 × 10 ms, about two seconds. Only after that
    // does SIGKILL follow, with a blocking waitpid so no zombie is left.
    ~Daemon() {
        if (m_pid <= 0) return;
        ::kill(-m_pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return;
            std::this_thread::sleep_for(10ms);
        }
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    // True once something accepts connections on 127.0.0.1:port.
    static bool waitListening(int port) {
        // Probes with real TCP connects for up to 500 × 10 ms, about five seconds, and closes each
        // probe at once.
        for (int i = 0; i < 500; ++i) {
            int fd = ProxyHandshake::OpenTcpConnection("127.0.0.1", port);
            if (fd >= 0) {
                ::close(fd);
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private:
    pid_t m_pid = -1;
};

// A file that cannot be opened gives an empty string, so failure messages still print when a
// daemon wrote no log.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ProxyTest : public ::testing::Test {
protected:
    // Every test's server entry points at the loopback listener m_server, so direct and tunnelled
    // connections both end there.
    void SetUp() override { m_folder.writeIsp("127.0.0.1", m_server.port()); }

    std::string file(const std::string& name) const { return JoinPath(m_folder.path(), name); }

    void writeUserIni(int socketType, int proxyPort, const std::string& user = "",
                      const std::string& password = "") {
        std::string ini = "[CONNECT]\r\nPROXY=1\r\nSOCKETTYPE=" + std::to_string(socketType) +
                          "\r\nPROXYIP=127.0.0.1\r\nPROXYPORT=" + std::to_string(proxyPort) + "\r\n";
        if (!user.empty())
            ini += "ANONYMOUS=0\r\nPROXYUSERNAME=" + user + "\r\nPROXYPASSWD=" + password + "\r\n";
        m_folder.write("user.ini", ini);
    }

    // Connects, and proves the tunnel: the server sees the proxy's outgoing address and packets pass
    // both ways.
    void expectTunnel(const char* outgoing) {
        ASSERT_TRUE(m_sock.Connect());
        Peer server = m_server.accept();
        ASSERT_TRUE(server);
        EXPECT_EQ(server.peerAddress(), outgoing);
        const Bytes request = MakePacket(18), reply = MakePacket(40, 3);
        ASSERT_TRUE(m_sock.Send(request.data(), request.size()));
        EXPECT_EQ(server.receive(request.size()), request);
        ASSERT_TRUE(server.send(reply));
        // The reply has to arrive through the socket's receive path and be handed to the recorder
        // as one whole packet.
        ASSERT_TRUE(m_recorder.waitForPackets(1));
        EXPECT_EQ(m_recorder.packets().back(), reply);
    }

    // Each test calls this once; later Connect calls reuse the same socket while only user.ini
    // changes.
    void init() { ASSERT_TRUE(m_sock.Init(kEntry, &m_recorder, kServerHostAttr, kServerPortAttr, 150)); }

    // Starts danted on a free port; `socksMethod` is "none" or "username".
    std::unique_ptr<Daemon> startDante(int port, const char* socksMethod) {
        // A missing binary returns nullptr, which callers treat as a skip. A daemon that fails to
        // start also returns nullptr, but after ADD_FAILURE, so the caller's skip still leaves the
        // test failed.
        if (!isExecutable("/usr/sbin/danted")) return nullptr;
        std::string conf =
            "logoutput: " + file("danted.log") + "\n" + "internal: 127.0.0.1 port = " + std::to_string(port) +
            "\nexternal: " + kDanteOutgoing + "\nsocksmethod: " + socksMethod + "\nclientmethod: none\n";
        // When the tests run as root, the config also names the users the daemon switches to.
        if (::geteuid() == 0) conf += "user.privileged: root\nuser.unprivileged: nobody\n";
        conf +=
            "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
            "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: connect }\n";
        m_folder.write("danted.conf", conf);
        // The daemon's stdout and stderr go to danted.out, and its own log goes to danted.log;
        // both are printed if the start fails.
        auto daemon =
            std::make_unique<Daemon>(std::vector<std::string>{"/usr/sbin/danted", "-f", file("danted.conf"),
                                                              "-N", "1", "-p", file("danted.pid")},
                                     file("danted.out"));
        // Start counts as done only once the port accepts connections and a warm-up tunnel has
        // been made.
        if (!Daemon::waitListening(port) || !warmUpDante(port, socksMethod)) {
            ADD_FAILURE() << "danted did not start:\n"
                          << readFile(file("danted.out")) << readFile(file("danted.log"));
            return nullptr;
        }
        return daemon;
    }

    // Dante starts its helper processes on its first request, which on a busy machine can take longer
    // than the handshake's one-second waits. A tunnel to a throwaway listener, tried until one is made,
    // has them running before the test's own connections, so a late first answer cannot leave a stray
    // tunnel for the next one to accept.
    static bool warmUpDante(int port, const std::string& socksMethod) {
        Listener throwaway;
        ProxySettings proxy;
        // The warm-up uses the same authentication the test's own connections will need. With the
        // username method, an anonymous handshake would never succeed.
        proxy.anonymous = socksMethod == "none";
        if (!proxy.anonymous) {
            proxy.userName = kProxyUser;
            proxy.password = kProxyPassword;
        }
        // Each try uses a fresh connection, closed whether or not the SOCKS5 handshake succeeded.
        // Ten failed tries count as a failed start.
        for (int attempt = 0; attempt < 10; ++attempt) {
            const int fd = ProxyHandshake::OpenTcpConnection("127.0.0.1", port);
            const bool made = fd >= 0 && ProxyHandshake::Socks5(fd, "127.0.0.1", throwaway.port(), proxy);
            if (fd >= 0) ::close(fd);
            if (made) return true;
        }
        return false;
    }

    std::unique_ptr<Daemon> startTinyproxy(int port, bool basicAuth) {
        // Unlike dante, tinyproxy gets no warm-up; being able to connect to its port is taken as
        // ready.
        if (!isExecutable("/usr/bin/tinyproxy")) return nullptr;
        // Tinyproxy listens on loopback, connects out from kTinyproxyOutgoing and serves only
        // 127.0.0.1. With basicAuth it requires the shared user and password.
        std::string conf = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nBind " + kTinyproxyOutgoing +
                           "\nTimeout 30\nMaxClients 10\nAllow 127.0.0.1\nLogLevel Info\n";
        if (::geteuid() == 0) conf += "User nobody\nGroup nogroup\n";
        if (basicAuth) conf += std::string("BasicAuth ") + kProxyUser + " " + kProxyPassword + "\n";
        m_folder.write("tinyproxy.conf", conf);
        // The -d flag keeps tinyproxy in the foreground, so Daemon's pid is the proxy itself.
        auto daemon = std::make_unique<Daemon>(
            std::vector<std::string>{"/usr/bin/tinyproxy", "-d", "-c", file("tinyproxy.conf")},
            file("tinyproxy.out"));
        if (!Daemon::waitListening(port)) {
            ADD_FAILURE() << "tinyproxy did not start:\n" << readFile(file("tinyproxy.out"));
            return nullptr;
        }
        return daemon;
    }

    // Declaration order matters: m_sock is built from m_folder.path(), so m_folder has to be
    // constructed first. m_sock is then destroyed before the folder and the server it talks to.
    ProgramFolder m_folder;
    Listener m_server;
    Recorder m_recorder;
    CWexoSock m_sock{m_folder.path()};
};

// A system user with a known password for dante's username method; false when it cannot be made.
bool ensureProxyUser(std::string& why) {
    // Without root the user cannot be created or given a password, so the caller skips.
    if (::geteuid() != 0) {
        why = "creating a system user for dante's username method needs root";
        return false;
    }
    // useradd runs only when the account is missing. A nonzero exit still passes if the account
    // exists afterwards.
    if (::getpwnam(kProxyUser) == nullptr &&
        std::system((std::string("/usr/sbin/useradd --system --no-create-home --shell /usr/sbin/nologin ") +
                     kProxyUser + " >/dev/null 2>&1")
                        .c_str()) != 0 &&
        ::getpwnam(kProxyUser) == nullptr) {
        why = "useradd failed";
        return false;
    }
    // The password is set on every run, so an account left by an earlier run with another password
    // still works.
    const std::string setPassword =
        std::string("echo '") + kProxyUser + ":" + kProxyPassword + "' | /usr/sbin/chpasswd >/dev/null 2>&1";
    if (std::system(setPassword.c_str()) != 0) {
        why = "chpasswd failed";
        return false;
    }
    return true;
}

}  // namespace

// ---- real proxies ----

TEST_F(ProxyTest, Socks4AndSocks5ThroughDante) {
    // The port is chosen before dante starts; dante is then configured to listen on it.
    const int port = FreePort();
    auto dante = startDante(port, "none");
    if (!dante) GTEST_SKIP() << "dante-server (danted) is not installed";
    init();
    // Both protocol versions go through the same dante process and the same initialised socket;
    // only SOCKETTYPE in user.ini changes.
    for (int socketType : {4, 5}) {
        SCOPED_TRACE(socketType);
        writeUserIni(socketType, port);
        expectTunnel(kDanteOutgoing);
    }
}

TEST_F(ProxyTest, Socks5WithUserNameAndPasswordThroughDante) {
    std::string why;
    if (!isExecutable("/usr/sbin/danted")) GTEST_SKIP() << "dante-server (danted) is not installed";
    if (!ensureProxyUser(why)) GTEST_SKIP() << why;
    const int port = FreePort();
    auto dante = startDante(port, "username");
    ASSERT_TRUE(dante);
    init();
    // The two failed tries come first, so the final tunnel also shows that earlier refused
    // handshakes leave the socket able to connect again.
    writeUserIni(5, port, kProxyUser, "wrong-password");
    EXPECT_FALSE(m_sock.Connect());
    writeUserIni(5, port);
    EXPECT_FALSE(m_sock.Connect()) << "dante offers no anonymous method";
    writeUserIni(5, port, kProxyUser, kProxyPassword);
    expectTunnel(kDanteOutgoing);
}

TEST_F(ProxyTest, HttpConnectThroughTinyproxy) {
    const int port = FreePort();
    auto tinyproxy = startTinyproxy(port, false);
    if (!tinyproxy) GTEST_SKIP() << "tinyproxy is not installed";
    init();
    // SOCKETTYPE 3 selects HTTP CONNECT, without credentials here because this tinyproxy asks for
    // none.
    writeUserIni(3, port);
    expectTunnel(kTinyproxyOutgoing);
}

TEST_F(ProxyTest, HttpConnectWithBasicAuthThroughTinyproxy) {
    const int port = FreePort();
    auto tinyproxy = startTinyproxy(port, true);
    if (!tinyproxy) GTEST_SKIP() << "tinyproxy is not installed";
    init();
    writeUserIni(3, port);
    // The order is no credentials, then a wrong password, then the right one; only the last may
    // reach the server.
    EXPECT_FALSE(m_sock.Connect()) << "no credentials: 407";
    writeUserIni(3, port, kProxyUser, "wrong");
    EXPECT_FALSE(m_sock.Connect()) << "wrong password: 401/407";
    writeUserIni(3, port, kProxyUser, kProxyPassword);
    expectTunnel(kTinyproxyOutgoing);
}

// ---- settings that mean a direct connection or an unusable proxy ----

TEST_F(ProxyTest, UnknownSocketTypeConnectsDirectly) {
    init();
    writeUserIni(9, FreePort());
    expectTunnel("127.0.0.1");
    EXPECT_EQ(m_sock.proxySettings().kind, ProxyKind::Direct);
}

TEST_F(ProxyTest, ProxyKeyAloneMeansSocks4AtAnEmptyHostAndFails) {
    init();
    // Only PROXY=1 is set, so every other field takes its default: SOCKS4 on port 1080 at an empty
    // host, anonymous.
    m_folder.write("user.ini", "[CONNECT]\r\nPROXY=1\r\n");
    EXPECT_FALSE(m_sock.Connect());
    EXPECT_EQ(m_sock.proxySettings(), (ProxySettings{ProxyKind::Socks4, "", 1080, true, "", ""}));
    // A 100 ms wait is enough to show that no connection arrived.
    EXPECT_FALSE(m_server.accept(100ms)) << "nothing reached the server";
}

// ---- a scripted proxy ----

namespace {

// Plays one proxy conversation on a loopback port: `script` reads what the client sends (kept in
// `received`) and writes the proxy's answers.
class ScriptedProxy {
public:
    using Script = std::function<void(const Peer& client, std::string& received)>;
    // The thread starts inside the initialiser list and uses m_listener, m_client and m_received.
    // This is only valid because m_thread is declared after them, so they are built first. The
    // script runs only if accept returns a client.
    explicit ScriptedProxy(Script script)
        : m_thread([this, script = std::move(script)] {
              m_client = m_listener.accept();
              if (m_client) script(m_client, m_received);
          }) {}
    // Joining here keeps the thread from outliving the members it writes.
    ~ScriptedProxy() { finish(); }
    int port() const { return m_listener.port(); }
    // Waits for the script to end; the client connection stays open.
    const std::string& finish() {
        // The join has to come before m_received is read, because the script thread appends to it
        // until it ends.
        if (m_thread.joinable()) m_thread.join();
        return m_received;
    }
    const Peer& client() const { return m_client; }

private:
    Listener m_listener;
    Peer m_client;
    std::string m_received;
    // Must stay the last member; see the constructor.
    std::thread m_thread;
};

void take(const Peer& client, std::string& received, size_t n) {
    // Appends whatever arrives within two seconds, so a client that sends less leaves received
    // short and the exact-bytes checks fail.
    Bytes b = client.receive(n, 2000ms);
    received.append(b.begin(), b.end());
}

// Reads one byte at a time so nothing after the blank line that ends the request is taken. If
// nothing arrives, it returns without complaint.
void takeHttpRequest(const Peer& client, std::string& received) {
    while (!received.ends_with("\r\n\r\n")) {
        Bytes b = client.receive(1, 2000ms);
        if (b.empty()) return;
        received += char(b[0]);
    }
}

void say(const Peer& client, const std::string& bytes) {
    client.send(bytes);
}

// Builds raw bytes from small integers, e.g. bin({5, 0xFF}) is the two bytes 05 FF.
std::string bin(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += char(b);
    return s;
}

// Network byte order, high byte first: 7301 is 0x1C85, giving 1C then 85.
std::string portBytes(int port) {
    return bin({(port >> 8) & 0xFF, port & 0xFF});
}

struct RefusalCase {
    const char* what;
    int socketType;
    bool anonymous;
    // Plays the proxy's side of one failing conversation.
    ScriptedProxy::Script script;
};

}  // namespace

TEST_F(ProxyTest, RefusalsAndShortRepliesFailTheConnect) {
    // A SOCKS5 method reply of version 5 choosing method 0, no authentication.
    const std::string okMethod = bin({5, 0});
    auto socks5Request = [](const Peer& c, std::string& r) { take(c, r, 10); };
    const RefusalCase cases[] = {
        {"SOCKS5 no acceptable method", 5, true,
         [](auto& c, auto& r) {
             // Three bytes is the anonymous greeting: version, one method, method 0. 0xFF means no
             // method is acceptable.
             take(c, r, 3), say(c, bin({5, 0xFF}));
         }},
        {"SOCKS5 one-byte method reply", 5, true, [](auto& c, auto& r) { take(c, r, 3), say(c, bin({5})); }},
        {"SOCKS5 wrong version", 5, true,
         [](auto& c, auto& r) {
             take(c, r, 3), say(c, bin({4, 0}));
         }},
        {"SOCKS5 password method not offered", 5, true,
         [](auto& c, auto& r) {
             // The proxy picks username/password, a method the anonymous client never offered.
             take(c, r, 3), say(c, bin({5, 2}));
         }},
        {"SOCKS5 password refused", 5, false,
         [](auto& c, auto& r) {
             // A client with credentials offers two methods, so it sends four bytes. The five-byte
             // subnegotiation carries user "u" and password "p", and status 1 refuses it.
             take(c, r, 4), say(c, bin({5, 2})), take(c, r, 5), say(c, bin({1, 1}));
         }},
        {"SOCKS5 connect refused", 5, true,
         [&](auto& c, auto& r) {
             // Reply code 5 after a well-formed method exchange; the client has to treat any
             // nonzero code as failure.
             take(c, r, 3), say(c, okMethod), socks5Request(c, r),
                 say(c, bin({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}));
         }},
        {"SOCKS5 IPv6 bound address", 5, true,
         [&](auto& c, auto& r) {
             // Address type 4 needs 16 address bytes plus 2 port bytes, hence 18 zero bytes. The
             // test expects the client to reject this reply anyway.
             take(c, r, 3), say(c, okMethod), socks5Request(c, r),
                 say(c, bin({5, 0, 0, 4}) + std::string(18, '\0'));
         }},
        {"SOCKS5 bound address cut short", 5, true,
         [&](auto& c, auto& r) {
             // An IPv4 bound address cut off after one byte, followed by the proxy waiting for the
             // client to give up.
             take(c, r, 3), say(c, okMethod), socks5Request(c, r), say(c, bin({5, 0, 0, 1, 127}));
         }},
        {"SOCKS4 rejected", 4, true,
         [](auto& c, auto& r) {
             // Nine bytes is a SOCKS4 request with an empty user id: version, command, 2 port
             // bytes, 4 address bytes and the terminating zero. 0x5B rejects it, whereas 0x5A
             // would grant it.
             take(c, r, 9), say(c, bin({0, 0x5B, 0, 0, 0, 0, 0, 0}));
         }},
        {"SOCKS4 reply cut short", 4, true,
         [](auto& c, auto& r) {
             // Only half of the eight-byte SOCKS4 reply is sent.
             take(c, r, 9), say(c, bin({0, 0x5A, 0, 0}));
         }},
        {"HTTP 407", 3, true,
         [](auto& c, auto& r) {
             takeHttpRequest(c, r), say(c, "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n");
         }},
        {"HTTP 2000", 3, true,
         [](auto& c, auto& r) { takeHttpRequest(c, r), say(c, "HTTP/1.1 2000 OK\r\n\r\n"); }},
        {"HTTP status line of one word", 3, true,
         [](auto& c, auto& r) { takeHttpRequest(c, r), say(c, "200\r\n\r\n"); }},
        {"HTTP headers cut off", 3, true,
         [](auto& c, auto& r) { takeHttpRequest(c, r), say(c, "HTTP/1.1 200 OK\r\nVia: x\r\n"); }},
        {"HTTP status line over 1024 bytes", 3, true,
         [](auto& c, auto& r) {
             // The status line passes 1024 bytes before its line end; the test expects this to
             // fail the connect.
             takeHttpRequest(c, r), say(c, "HTTP/1.1 200 " + std::string(1100, 'x') + "\r\n\r\n");
         }},
        {"silent proxy", 5, true,
         [](auto& c, auto& r) { take(c, r, 3), std::this_thread::sleep_for(1500ms); }},
    };
    init();
    for (const RefusalCase& c : cases) {
        // Each case gets its own proxy on a new port. Capturing c by reference works only because
        // finish joins the script before the loop moves on.
        ScriptedProxy proxy([&](const Peer& client, std::string& received) {
            c.script(client, received);
            client.seesClose(3000ms);  // hold the connection until the client gives up
        });
        // Anonymous cases write no credentials; the rest use user "u" and password "p", which the
        // password-refusal script expects.
        writeUserIni(c.socketType, proxy.port(), c.anonymous ? "" : "u", "p");
        EXPECT_FALSE(m_sock.Connect()) << c.what;
        // A failed handshake must not leave the socket marked connected.
        EXPECT_FALSE(m_sock.IsConnected()) << c.what;
        proxy.finish();
    }
    // None of the refused handshakes may have gone on to open a connection to the real server.
    EXPECT_FALSE(m_server.accept(0ms));
}

TEST_F(ProxyTest, ScriptedProxiesSeeTheExactHandshakesAndCarryTheTunnel) {
    // Nothing listens on 7301; the scripted proxy only pretends to connect there. The tunnel
    // therefore runs from proxy.client() back to the socket, and never reaches m_server.
    const int serverPort = 7301;
    struct Case {
        const char* what;
        std::string serverHost;
        int socketType;
        std::string user;
        std::string expectedRequest;
        ScriptedProxy::Script script;
    };
    const std::string p = portBytes(serverPort);
    const std::string gbkUser = Utf8ToGbkLossy("张三");
    const Case cases[] = {
        {"SOCKS4 with user id", "127.0.0.1", 4, "张三",
         bin({4, 1}) + p + bin({127, 0, 0, 1}) + gbkUser + bin({0}),
         [n = 9 + gbkUser.size()](auto& c, auto& r) {
             take(c, r, n), say(c, bin({0, 0x5A, 0, 0, 0, 0, 0, 0}));
         }},
        {"SOCKS5 by name with password", "server.invalid", 5, "u",
         bin({5, 2, 0, 2}) + bin({1, 1, 'u', 1, 'p'}) + bin({5, 1, 0, 3, 14}) + "server.invalid" + p,
         [](auto& c, auto& r) {
             // The connect request is 21 bytes: 5 header bytes including the name length 14, the
             // 14-byte name, and 2 port bytes. The reply's domain-type bound address of length 4
             // checks that the client reads a variable-length reply in full.
             take(c, r, 4), say(c, bin({5, 2})), take(c, r, 5), say(c, bin({1, 0})), take(c, r, 21),
                 say(c, bin({5, 0, 0, 3, 4}) + "host" + bin({0, 80}));
         }},
        {"SOCKS5 by address", "127.0.0.1", 5, "", bin({5, 1, 0}) + bin({5, 1, 0, 1, 127, 0, 0, 1}) + p,
         [](auto& c, auto& r) {
             // Without credentials the client offers only method 0. The server goes by IPv4
             // address, so the request is the fixed 10 bytes.
             take(c, r, 3), say(c, bin({5, 0})), take(c, r, 10),
                 say(c, bin({5, 0, 0, 1, 10, 0, 0, 1, 0, 80}));
         }},
        {"HTTP with Basic auth", "server.lan", 3, "u",
         "CONNECT server.lan:7301 HTTP/1.1 \r\nHost: server.lan:7301\r\nProxy-Authorization: Basic "
         "dTpw\r\n\r\n",
         [](auto& c, auto& r) {
             takeHttpRequest(c, r),
                 say(c, "HTTP/1.0 200 Connection established\r\nProxy-agent: test\r\n\r\n");
         }},
    };
    init();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server entry is rewritten for each case, so the host name sent to the proxy changes
        // while Init is not called again.
        m_folder.writeIsp(c.serverHost, serverPort);
        ScriptedProxy proxy(c.script);
        writeUserIni(c.socketType, proxy.port(), c.user, "p");
        ASSERT_TRUE(m_sock.Connect());
        EXPECT_EQ(proxy.finish(), c.expectedRequest);
        const Bytes packet = MakePacket(25);
        // The recorder keeps the packets from earlier cases, so the wait counts from this case's
        // starting size.
        const size_t before = m_recorder.packets().size();
        ASSERT_TRUE(proxy.client().send(packet));
        ASSERT_TRUE(m_recorder.waitForPackets(before + 1));
        EXPECT_EQ(m_recorder.packets().back(), packet);
    }
}

TEST(Base64Test, EncodesWithPadding) {
    // Each 3 input bytes become 4 characters. A trailing 1 or 2 bytes give 2 or 3 characters
    // padded with "==" or "=".
    EXPECT_EQ(ProxyHandshake::Base64(""), "");
    EXPECT_EQ(ProxyHandshake::Base64("f"), "Zg==");
    EXPECT_EQ(ProxyHandshake::Base64("fo"), "Zm8=");
    EXPECT_EQ(ProxyHandshake::Base64("foo"), "Zm9v");
    // The bytes FF and FE must be encoded as unsigned values, giving the '/' characters.
    EXPECT_EQ(ProxyHandshake::Base64("user:p\xff\xfe"), "dXNlcjpw//4=");
}
