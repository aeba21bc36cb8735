// The downloader against scripted loopback HTTP servers (canned bytes per connection) and against the
// reference back office's photo folder.
#include "common/HttpDownload.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/common/SockTestSupport.h"

namespace {

using namespace WexoCommon;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One connection's scripted answer, used to imitate servers that send slowly, stop partway or
// never close.
struct CannedReply {
    std::string bytes;
    // Keep the connection open after the bytes until the client closes it.
    bool stall = false;
    // Send the bytes in pieces of this size, a millisecond apart (0: all at once).
    size_t pieceSize = 0;
};

// A loopback HTTP server thread; connection n (from 0) is answered with script(n).
class ScriptedServer {
public:
    using Script = std::function<CannedReply(int connection)>;

    // m_thread is declared last, so the script, listener, flag and request list are all built
    // before serve() starts on the thread.
    explicit ScriptedServer(Script script) : m_script(std::move(script)), m_thread([this] { serve(); }) {}
    ~ScriptedServer() {
        // serve() checks m_stop between accept and close waits of 20 ms each, so join returns
        // shortly after the flag is set.
        m_stop = true;
        m_thread.join();
    }
    int port() const { return m_listener.port(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void serve() {
        // The connection number only advances when a client is actually accepted, so script(n)
        // always means the n-th real connection.
        for (int connection = 0; !m_stop;) {
            SockTest::Peer peer = m_listener.accept(20ms);
            if (!peer) continue;
            std::string request;
            // Reads one byte at a time until the blank line ends the header, so nothing after the
            // header is consumed; a 2-second gap gives up with whatever arrived.
            while (request.find("\r\n\r\n") == std::string::npos) {
                SockTest::Bytes byte = peer.receive(1, 2000ms);
                if (byte.empty()) break;
                request += static_cast<char>(byte[0]);
            }
            {
                // The test thread reads the request list through requests() while this thread
                // appends to it, hence the lock.
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            CannedReply reply = m_script(connection++);
            if (reply.pieceSize == 0) peer.send(reply.bytes);
            for (size_t at = 0; reply.pieceSize != 0 && at < reply.bytes.size(); at += reply.pieceSize) {
                peer.send(reply.bytes.substr(at, reply.pieceSize));
                std::this_thread::sleep_for(1ms);
            }
            // A stalled reply holds the connection open until the client closes it or the server
            // stops, which tests how the client handles a timeout or Content-Length.
            while (reply.stall && !m_stop && !peer.seesClose(20ms)) {
            }
        }
    }

    Script m_script;
    SockTest::Listener m_listener;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

// Headers passed in must each end in CRLF; for example, Reply("HTTP/1.0 200 OK", "abc") gives
// "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc".
std::string Reply(const std::string& statusLine, const std::string& body, const std::string& headers = "") {
    return statusLine + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" +
           body;
}

std::string Pattern(size_t size) {
    std::string text(size, '\0');
    // The bytes cycle through 'a' to 'w' (index 23 is 'a' again), so a byte written at the wrong
    // offset shows up in the comparison.
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + i % 23);
    return text;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies every progress record; answers 0 in the phase named by cancelInPhase.
struct ProgressLog {
    struct Entry {
        uint32_t phase, status, port, totalLength, received, contentLength, startOffset;
        std::string host, url, file;
        void* userData;
    };
    std::vector<Entry> entries;
    uint32_t cancelInPhase = 0;

    // Null host, URL and file pointers are stored as empty strings; returning 0 in the chosen
    // phase cancels the download, and any other phase returns 1.
    static int record(const DownloadProgress* p) {
        auto* log = static_cast<ProgressLog*>(p->userData);
        log->entries.push_back({p->phase, p->status, p->port, p->totalLength, p->received, p->contentLength,
                                p->startOffset, p->host ? p->host : "", p->url ? p->url : "",
                                p->file ? p->file : "", p->userData});
        return p->phase == log->cancelInPhase ? 0 : 1;
    }
    std::vector<std::string> connectUrls() const {
        std::vector<std::string> urls;
        for (const Entry& e : entries)
            if (e.phase == kDownloadPhaseConnect) urls.push_back(e.url);
        return urls;
    }
};

// One call's descriptor with its own 260-byte path buffer.
struct Call {
    std::string url;
    std::string errorBodyPath;
    char path[260] = {};
    DownloadRequest request{};
    ProgressLog log;

    // request.url, localPath and userData point into this object's own members, so a Call must
    // stay where it was built and never be copied or moved.
    Call(std::string u, const fs::path& local, uint32_t flags = DL_TIMEOUT | DL_DELETE_ON_ERROR)
        : url(std::move(u)) {
        // The destination is copied into the fixed 260-byte buffer, truncated if it is longer,
        // because the downloader may rewrite it in place.
        std::snprintf(path, sizeof path, "%s", local.c_str());
        request.size = kDownloadRequestSize;
        // DL_PROGRESS is always added, so every call reports to the log and needs the callback
        // that is set below.
        request.flags = flags | DL_PROGRESS;
        request.url = url.c_str();
        request.localPath = path;
        request.localPathCapacity = sizeof path;
        request.timeoutMs = 2000;
        request.userData = &log;
        request.callback = &ProgressLog::record;
    }
    bool run() { return HttpDownload(&request); }
};

class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named for the process and the test, and emptied first, so no file from
        // another run or test is seen.
        m_dir = fs::temp_directory_path() / ("http_download_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(HttpDownloadTest, DownloadsTheBodyAcrossManyReceivesOverAnOlderLongerFile) {
    const std::string body = Pattern(100000);
    // The bytes after the body are not counted by Content-Length and must not reach the file.
    ScriptedServer server([&](int) { return CannedReply{Reply("HTTP/1.1 200 OK", body) + "TRAILING"}; });
    const fs::path file = m_dir / "a.jpg";
    // The older file is longer than the new body, so the exact comparison below proves the old
    // tail was cut off.
    WriteFile(file, std::string(150000, 'x'));
    Call call(server.url("/tupian/a.jpg?v=2"), file);

    ASSERT_TRUE(call.run()) << call.request.error;
    EXPECT_EQ(ReadFile(file), body);
    EXPECT_EQ(call.request.error, kDownloadOk);
    EXPECT_EQ(call.request.status, 200u);
    EXPECT_EQ(call.request.totalLength, 100000u);
    EXPECT_EQ(call.request.bytesWritten, 100000u);
    ASSERT_EQ(server.requests().size(), 1u);
    // The whole request is compared, including header order and the HTTP/1.0 request line.
    EXPECT_EQ(server.requests()[0],
              "GET /tupian/a.jpg?v=2 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "\r\nAccept: */*\r\nUser-Agent: GeneralDownloadApplication\r\n"
                  "Connection: close\r\n\r\n");

    const auto& log = call.log.entries;
    ASSERT_GE(log.size(), 3u) << "one connect report, then one per piece written";
    EXPECT_EQ(log[0].phase, kDownloadPhaseConnect);
    EXPECT_EQ(log[0].host, "127.0.0.1");
    EXPECT_EQ(log[0].url, call.url);
    EXPECT_EQ(log[0].port, static_cast<uint32_t>(server.port()));
    uint32_t previous = 0;
    for (size_t i = 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i].phase, kDownloadPhaseReceive);
        EXPECT_EQ(log[i].status, 200u);
        EXPECT_EQ(log[i].file, file.string());
        EXPECT_EQ(log[i].totalLength, 100000u);
        EXPECT_EQ(log[i].contentLength, 100000u);
        EXPECT_EQ(log[i].startOffset, 0u);
        EXPECT_EQ(log[i].userData, &call.log);
        // Received counts must never go down, and the last one must equal the full length.
        EXPECT_GE(log[i].received, previous);
        previous = log[i].received;
    }
    EXPECT_EQ(previous, 100000u);
}

TEST_F(HttpDownloadTest, HeaderAndBodyArriveInSmallPieces) {
    const std::string body = Pattern(300);
    // Seven-byte pieces a millisecond apart split both the status line and the header across many
    // receives.
    ScriptedServer server([&](int) { return CannedReply{Reply("HTTP/1.0 200 OK", body), false, 7}; });
    Call call(server.url("/tupian/a.jpg"), m_dir / "a.jpg");

    ASSERT_TRUE(call.run()) << call.request.error;
    EXPECT_EQ(ReadFile(m_dir / "a.jpg"), body);
    EXPECT_EQ(call.request.bytesWritten, 300u);
}

TEST_F(HttpDownloadTest, AnEmptyBodyGivesAnEmptyFile) {
    // The server keeps the connection open, so finishing proves the client stops at Content-Length
    // 0 instead of waiting for the close; the older content must be cut to nothing.
    ScriptedServer server([](int) { return CannedReply{Reply("HTTP/1.0 200 OK", ""), true}; });
    WriteFile(m_dir / "a.jpg", "older content");
    Call call(server.url("/tupian/a.jpg"), m_dir / "a.jpg");

    ASSERT_TRUE(call.run()) << call.request.error;
    EXPECT_TRUE(fs::exists(m_dir / "a.jpg"));
    EXPECT_EQ(ReadFile(m_dir / "a.jpg"), "");
}

TEST_F(HttpDownloadTest, RefusesUnusableUrlsBeforeAnyConnection) {
    ScriptedServer server([](int) { return CannedReply{Reply("HTTP/1.0 200 OK", "data")}; });
    const std::string good = server.url("/tupian/a.jpg");
    const std::string hostPort = good.substr(7, good.find('/', 7) - 7);
    const std::vector<std::string> urls = {
        "https://" + hostPort + "/tupian/a.jpg",
        "ftp://" + hostPort + "/tupian/a.jpg",
        "http://" + hostPort + "/",
        "http://" + hostPort,
        "http://" + hostPort + "/?a=1",
        "http://" + hostPort + "/tupian/a b.jpg",
        "http://" + hostPort + "/tupian/a.jpg HTTP/1.0\r\nX-Injected: 1",
        "http://" + hostPort + "/tupian/a.jpg\nX-Injected: 1",
        "http://" + hostPort + "/tupian/a\t.jpg",
        "http://127.0.0.1:0/tupian/a.jpg",
        "http://127.0.0.1:65536/tupian/a.jpg",
        "http://127.0.0.1:/tupian/a.jpg",
        "http:///tupian/a.jpg",
        "http://" + hostPort + "/" + std::string(8200, 'a'),
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        Call call(url, m_dir / "a.jpg");
        EXPECT_FALSE(call.run());
        EXPECT_EQ(call.request.error, kDownloadBadUrl);
        // A refused URL produces no connect report, no request and no file.
        EXPECT_TRUE(call.log.entries.empty()) << "refused before the connect report";
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(m_dir / "a.jpg"));
}

TEST_F(HttpDownloadTest, RangeRequests) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t rangeStart, rangeEnd;
        std::string reply;
        const char* rangeLine;  // nullptr: no Range header
        uint32_t error;
        const char* fileAfter;  // nullptr: no file
    };
    const std::vector<Case> cases = {
        {"open end: resumes and cuts the old tail", DL_RANGE, 4, 0,
         Reply("HTTP/1.1 206 Partial Content", "456789", "Content-Range: bytes 4-9/10\r\n"),
         "Range: bytes=4-\r\n", kDownloadOk, "0123456789"},
        {"range end 0 is an open end", DL_RANGE | DL_RANGE_END, 4, 0,
         Reply("HTTP/1.1 206 Partial Content", "456789", "Content-Range: bytes 4-9/10\r\n"),
         "Range: bytes=4-\r\n", kDownloadOk, "0123456789"},
        {"closed range: the rest of the file stays", DL_RANGE | DL_RANGE_END, 4, 5,
         Reply("HTTP/1.1 206 Partial Content", "45", "Content-Range: bytes 4-5/10\r\n"),
         "Range: bytes=4-5\r\n", kDownloadOk, "012345XXXXXX"},
        {"a server that ignores the range", DL_RANGE, 4, 0, Reply("HTTP/1.1 200 OK", "0123456789"),
         "Range: bytes=4-\r\n", kDownloadUnexpectedStatus, "0123XXXXXXXX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](int) { return CannedReply{c.reply}; });
        const fs::path file = m_dir / "update.bin";
        // The file starts as "0123XXXXXXXX" (12 bytes), so each case shows which bytes a ranged
        // write replaces and what it keeps.
        WriteFile(file, "0123XXXXXXXX");
        Call call(server.url("/update/update.bin"), file, DL_TIMEOUT | DL_DELETE_ON_ERROR | c.flags);
        call.request.rangeStart = c.rangeStart;
        call.request.rangeEnd = c.rangeEnd;

        EXPECT_EQ(call.run(), c.error == kDownloadOk);
        EXPECT_EQ(call.request.error, c.error);
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_NE(server.requests()[0].find(c.rangeLine), std::string::npos) << server.requests()[0];
        if (c.error == kDownloadOk) {
            EXPECT_EQ(call.request.totalLength, 10u);
            // On success, the last progress report carries the range start as its start offset,
            // and totalLength comes from the total in Content-Range (10).
            EXPECT_EQ(call.log.entries.back().startOffset, c.rangeStart);
        }
        // Open end: "456789" goes in at 4 and the rest is cut, giving "0123456789"; range 4-5
        // writes "45" and leaves the tail, giving "012345XXXXXX"; a 200 answer fails and leaves
        // the file unchanged, even with DL_DELETE_ON_ERROR.
        EXPECT_EQ(ReadFile(file), c.fileAfter);
    }
}

TEST_F(HttpDownloadTest, HeadersOnlyIgnoresTheRangeAndWritesNoFile) {
    ScriptedServer server([](int) { return CannedReply{Reply("HTTP/1.0 200 OK", "abc")}; });
    // DL_NO_FILE only reads the status and length: no Range header is sent even though DL_RANGE is
    // set, and no file is made.
    Call call(server.url("/update/server.xml"), m_dir / "server.xml", DL_NO_FILE | DL_RANGE);
    call.request.rangeStart = 2;

    EXPECT_TRUE(call.run()) << call.request.error;
    EXPECT_EQ(call.request.status, 200u);
    EXPECT_EQ(call.request.totalLength, 3u);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].find("Range:"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "server.xml"));
}

TEST_F(HttpDownloadTest, AnyOtherStatusFailsWithoutCreatingTheFile) {
    struct Case {
        std::string reply;
        uint32_t status;
    };
    // None of these count as success: not a 301, not a 307, not a 302 without Location; a status
    // line that cannot be read reports status 0.
    const std::vector<Case> cases = {
        {Reply("HTTP/1.1 404 Not Found", "no such photo"), 404},
        {"HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n", 404},
        {Reply("HTTP/1.1 301 Moved Permanently", "moved", "Location: http://127.0.0.1:1/x.jpg\r\n"), 301},
        {Reply("HTTP/1.1 307 Temporary Redirect", "moved", "Location: http://127.0.0.1:1/x.jpg\r\n"), 307},
        {Reply("HTTP/1.1 302 Found", "moved"), 302},
        {Reply("HTTP/1.1 500 Internal Server Error", ""), 500},
        {Reply("garbage", "data"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        ScriptedServer server([&](int) { return CannedReply{c.reply}; });
        // DL_DELETE_ON_ERROR is left out here, so the missing file shows the downloader never
        // created it in the first place.
        Call call(server.url("/tupian/a.jpg"), m_dir / "a.jpg", DL_TIMEOUT);

        EXPECT_FALSE(call.run());
        EXPECT_EQ(call.request.error, kDownloadUnexpectedStatus);
        EXPECT_EQ(call.request.status, c.status);
        EXPECT_EQ(server.requests().size(), 1u) << "no redirect followed";
        EXPECT_FALSE(fs::exists(m_dir / "a.jpg"));
    }
}

TEST_F(HttpDownloadTest, SavesTheErrorBodyWhenAsked) {
    const std::vector<std::string> replies = {
        Reply("HTTP/1.1 404 Not Found", "no such photo"),
        "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\nno such photo",
    };
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        ScriptedServer server([&](int) { return CannedReply{reply}; });
        Call call(server.url("/tupian/a.jpg"), m_dir / "a.jpg",
                  DL_TIMEOUT | DL_DELETE_ON_ERROR | DL_SAVE_ERROR_BODY);
        call.errorBodyPath = (m_dir / "error.html").string();
        // The older, longer error page must be replaced completely, with a Content-Length and
        // without one (read until the server closes).
        WriteFile(call.errorBodyPath, "an older and longer error page");
        call.request.errorBodyPath = call.errorBodyPath.c_str();

        EXPECT_FALSE(call.run());
        EXPECT_EQ(call.request.error, kDownloadUnexpectedStatus);
        EXPECT_EQ(ReadFile(call.errorBodyPath), "no such photo");
        EXPECT_FALSE(fs::exists(m_dir / "a.jpg"));
    }
}

TEST_F(HttpDownloadTest, Follows302RedirectsReportingEachConnection) {
    std::string second, third;
    // The Location targets are captured by reference and filled in after the server exists; the
    // script only runs once run() connects, after they are set.
    ScriptedServer server([&](int connection) {
        if (connection == 0)
            return CannedReply{Reply("HTTP/1.1 302 Found", "moved", "Location: " + second + "\r\n")};
        if (connection == 1)
            return CannedReply{Reply("HTTP/1.1 302 Found", "", "Location: " + third + "\r\n")};
        return CannedReply{Reply("HTTP/1.1 200 OK", "photo bytes")};
    });
    second = server.url("/b/old.jpg");
    third = server.url("/c/m1001.jpg");
    // The destination ends in '/', so the file is named after the URL of the last redirect
    // (m1001.jpg), not the first, and call.path is rewritten to it.
    Call call(server.url("/tupian/p1001.jpg"), m_dir.string() + "/");

    ASSERT_TRUE(call.run()) << call.request.error;
    EXPECT_EQ(call.log.connectUrls(), (std::vector<std::string>{call.url, second, third}));
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].rfind("GET /b/old.jpg HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(requests[2].rfind("GET /c/m1001.jpg HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(std::string(call.path), (m_dir / "m1001.jpg").string()) << "named after the final URL";
    EXPECT_EQ(ReadFile(m_dir / "m1001.jpg"), "photo bytes");
}

TEST_F(HttpDownloadTest, RedirectsAreCappedAtTen) {
    // The 11th request is the most ever made: after 10 redirects it gets the 200, but after 11 it
    // is still a 302 and the download fails with UnexpectedStatus.
    for (int redirects : {10, 11}) {
        SCOPED_TRACE(redirects);
        std::string next;
        ScriptedServer server([&](int connection) {
            if (connection < redirects)
                return CannedReply{Reply("HTTP/1.1 302 Found", "again", "Location: " + next + "\r\n")};
            return CannedReply{Reply("HTTP/1.1 200 OK", "done")};
        });
        next = server.url("/loop.jpg");
        // Removed each round so the check on whether the file exists reflects only this round.
        fs::remove(m_dir / "loop.jpg");
        Call call(next, m_dir / "loop.jpg");

        bool ok = call.run();
        EXPECT_EQ(ok, redirects == 10);
        EXPECT_EQ(call.request.error, redirects == 10 ? kDownloadOk : kDownloadUnexpectedStatus);
        EXPECT_EQ(server.requests().size(), 11u);
        EXPECT_EQ(fs::exists(m_dir / "loop.jpg"), ok);
    }
}

TEST_F(HttpDownloadTest, RefusesUnusableRedirectTargets) {
    const std::vector<std::string> locations = {"https://127.0.0.1:1/a.jpg", "/relative/a.jpg",
                                                "http://127.0.0.1:1/a b.jpg", "http://127.0.0.1:1/\x01.jpg"};
    for (const std::string& location : locations) {
        SCOPED_TRACE(location);
        ScriptedServer server([&](int) {
            return CannedReply{Reply("HTTP/1.1 302 Found", "moved", "Location: " + location + "\r\n")};
        });
        Call call(server.url("/tupian/a.jpg"), m_dir / "a.jpg");

        // An https, relative, space-containing or control-character target fails as BadUrl after
        // the first request, with no second connection.
        EXPECT_FALSE(call.run());
        EXPECT_EQ(call.request.error, kDownloadBadUrl);
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_FALSE(fs::exists(m_dir / "a.jpg"));
    }
}

TEST_F(HttpDownloadTest, ReceiveFailuresLeaveNoPartialFile) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    struct Case {
        const char* name;
        CannedReply reply;
    };
    const std::vector<Case> cases = {
        {"no Content-Length", {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + Pattern(1000)}},
        {"closed in the middle of the body", {head + Pattern(40000)}},
        {"stalls in the middle of the body", {head + Pattern(40000), true}},
        {"stalls in the header", {"HTTP/1.1 200 OK\r\nContent-Le", true}},
        {"closes without a reply", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server([&](int) { return c.reply; });
        Call call(server.url("/tupian/a.jpg"), m_dir / "a.jpg");
        // A short timeout keeps the two stalling cases quick; every case must fail as
        // ReceiveFailed and leave no partial file.
        call.request.timeoutMs = 300;

        EXPECT_FALSE(call.run());
        EXPECT_EQ(call.request.error, kDownloadReceiveFailed);
        EXPECT_FALSE(fs::exists(m_dir / "a.jpg"));
    }
}

TEST_F(HttpDownloadTest, FolderDestinationTakesTheUrlFileName) {
    const std::string body = "photo";
    ScriptedServer server([&](int) { return CannedReply{Reply("HTTP/1.0 200 OK", body)}; });
    const std::string expected = (m_dir / "m1001.jpg").string();
    // A folder ending in '/' and one ending in '\' both lead to the same path, named after the
    // URL.
    for (const std::string& folder : {m_dir.string() + "/", m_dir.string() + "\\"}) {
        SCOPED_TRACE(folder);
        fs::remove(expected);
        Call call(server.url("/tupian/m1001.jpg"), folder);

        ASSERT_TRUE(call.run()) << call.request.error;
        EXPECT_EQ(std::string(call.path), expected);
        EXPECT_EQ(ReadFile(expected), body);
    }
}

TEST_F(HttpDownloadTest, TooSmallPathBufferReportsTheSizeNeeded) {
    ScriptedServer server([](int) { return CannedReply{Reply("HTTP/1.0 200 OK", "photo")}; });
    const std::string folder = m_dir.string() + "/";
    const std::string expected = folder + "m1001.jpg";
    std::vector<char> small(folder.begin(), folder.end());
    // Holds the folder and has room for every character of the full path but not its terminator,
    // for example 17 bytes needed when 16 are given.
    small.resize(expected.size(), '\0');  // one byte short of the terminator
    Call call(server.url("/tupian/m1001.jpg"), "");
    call.request.localPath = small.data();
    call.request.localPathCapacity = static_cast<uint32_t>(small.size());

    EXPECT_FALSE(call.run());
    EXPECT_EQ(call.request.error, kDownloadPathTooSmall);
    // On this error the capacity field is set to the size needed, terminator included, so the
    // caller can retry with exactly that buffer, as below.
    EXPECT_EQ(call.request.localPathCapacity, expected.size() + 1);
    EXPECT_EQ(std::string(small.data()), folder) << "the caller's buffer is left alone";
    EXPECT_FALSE(fs::exists(expected));

    std::vector<char> large(folder.begin(), folder.end());
    large.resize(call.request.localPathCapacity, '\0');
    call.request.localPath = large.data();
    EXPECT_TRUE(call.run()) << call.request.error;
    EXPECT_EQ(std::string(large.data()), expected);
    EXPECT_EQ(ReadFile(expected), "photo");
}

TEST_F(HttpDownloadTest, CallbackCancels) {
    const std::string body = Pattern(200000);
    for (uint32_t phase : {kDownloadPhaseConnect, kDownloadPhaseReceive}) {
        SCOPED_TRACE(phase);
        ScriptedServer server([&](int) { return CannedReply{Reply("HTTP/1.0 200 OK", body)}; });
        Call call(server.url("/update/velmarindo.so"), m_dir / "velmarindo.so");
        call.log.cancelInPhase = phase;

        EXPECT_FALSE(call.run());
        EXPECT_EQ(call.request.error, kDownloadCancelled);
        // Cancelling in the connect report stops before any request is sent; cancelling in the
        // first receive report leaves two entries and one request.
        EXPECT_EQ(call.log.entries.size(), phase == kDownloadPhaseConnect ? 1u : 2u);
        EXPECT_EQ(server.requests().size(), phase == kDownloadPhaseConnect ? 0u : 1u);
        EXPECT_FALSE(fs::exists(m_dir / "velmarindo.so"));
    }
}

TEST_F(HttpDownloadTest, CannotConnect) {
    // FreePort gives a port with nothing listening, so the connection itself must fail.
    Call call("http://127.0.0.1:" + std::to_string(SockTest::FreePort()) + "/tupian/a.jpg", m_dir / "a.jpg");
    EXPECT_FALSE(call.run());
    EXPECT_EQ(call.request.error, kDownloadConnectFailed);
    EXPECT_FALSE(fs::exists(m_dir / "a.jpg"));
}

TEST_F(HttpDownloadTest, InvalidDescriptorsAreRefusedBeforeAnyConnection) {
    EXPECT_FALSE(HttpDownload(nullptr));
    ScriptedServer server([](int) { return CannedReply{Reply("HTTP/1.0 200 OK", "data")}; });
    const std::vector<std::pair<const char*, std::function<void(DownloadRequest&)>>> faults = {
        {"size", [](DownloadRequest& r) { r.size = 64; }},
        {"null URL", [](DownloadRequest& r) { r.url = nullptr; }},
        {"null path", [](DownloadRequest& r) { r.localPath = nullptr; }},
        {"path without terminator", [](DownloadRequest& r) { r.localPathCapacity = 3; }},
        {"error body without path", [](DownloadRequest& r) { r.flags |= DL_SAVE_ERROR_BODY; }},
        {"progress without callback", [](DownloadRequest& r) { r.callback = nullptr; }},
        {"range end before start",
         [](DownloadRequest& r) {
             r.flags |= DL_RANGE | DL_RANGE_END;
             r.rangeStart = 10;
             r.rangeEnd = 9;
         }},
        {"reserved", [](DownloadRequest& r) { r.reserved = 1; }},
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        Call call(server.url("/tupian/a.jpg"), m_dir / "a.jpg");
        // Set to Ok first so the check below shows that the call itself wrote BadRequest.
        call.request.error = kDownloadOk;
        fault(call.request);

        EXPECT_FALSE(call.run());
        EXPECT_EQ(call.request.error, kDownloadBadRequest);
    }
    // None of the bad descriptors reached the server or created a file.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(fs::exists(m_dir / "a.jpg"));
}

// The reference back office as a child process serving `photos` under /tupian/.
class BackOfficeProcess {
public:
    // Starts the back-office binary with both ports set to 0 and its stdout fed into a pipe, then
    // reads the HTTP port from its first line.
    explicit BackOfficeProcess(const fs::path& photos) {
        int out[2];
        // If the pipe fails, m_pid stays -1 and the port stays 0, so the test stops and the
        // destructor does nothing.
        if (::pipe(out) != 0) return;
        std::vector<std::string> args{
            VELMARINDO_SERVER_PATH, "--db", ":memory:", "--seed",   "demo",         "--port", "0",
            "--http-port",          "0",    "--quiet",  "--photos", photos.string()};
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        unsigned protocol = 0;
        if (stream && std::fgets(line, sizeof line, stream))
            std::sscanf(line, "listening protocol=%u http=%u", &protocol, &m_httpPort);
        if (stream) std::fclose(stream);
    }
    ~BackOfficeProcess() {
        // SIGTERM stops the child and waitpid collects it, so no process is left behind after the
        // test.
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    unsigned httpPort() const { return m_httpPort; }

private:
    pid_t m_pid = -1;
    unsigned m_httpPort = 0;
};

TEST_F(HttpDownloadTest, FetchesAMemberPhotoFromTheBackOffice) {
    fs::create_directories(m_dir / "photos");
    const std::string photo = Pattern(70000);
    WriteFile(m_dir / "photos" / "m1001.jpg", photo);
    fs::create_directories(m_dir / "cache");
    BackOfficeProcess server(m_dir / "photos");
    ASSERT_NE(server.httpPort(), 0u) << "the back office did not start";
    const std::string base = "http://127.0.0.1:" + std::to_string(server.httpPort()) + "/tupian/";

    // The destination is a folder, so the photo lands at cache/m1001.jpg and call.path is
    // rewritten to that path.
    Call call(base + "m1001.jpg", m_dir.string() + "/cache/", DL_TIMEOUT | DL_DELETE_ON_ERROR);
    call.request.timeoutMs = 300000;
    ASSERT_TRUE(call.run()) << call.request.error;
    EXPECT_EQ(std::string(call.path), (m_dir / "cache" / "m1001.jpg").string());
    EXPECT_EQ(ReadFile(m_dir / "cache" / "m1001.jpg"), photo);
    EXPECT_EQ(call.request.totalLength, photo.size());

    Call missing(base + "m9999.jpg", m_dir.string() + "/cache/", DL_TIMEOUT | DL_DELETE_ON_ERROR);
    missing.request.timeoutMs = 300000;
    EXPECT_FALSE(missing.run());
    EXPECT_EQ(missing.request.error, kDownloadUnexpectedStatus);
    EXPECT_EQ(missing.request.status, 404u);
    // A photo the back office lacks comes back as 404 and leaves nothing in the cache.
    EXPECT_FALSE(fs::exists(m_dir / "cache" / "m9999.jpg"));
}

}  // namespace
