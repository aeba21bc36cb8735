// The photo upload against a loopback HTTP server of the test's own that keeps every request's bytes: the
// request line, the headers and the exact three body pieces around the file, the reply taken whole as the
// photo name, and the failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "member/PhotoUpload.h"

using namespace Member;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

namespace fs = std::filesystem;

// Answers every request with one scripted status and body, keeping the request's bytes.
class CaptureServer {
public:
    // The address is zeroed, so port 0 is bound and the system picks a free loopback port, which
    // getsockname reads back. If bind, listen or getsockname fails, the constructor returns with
    // m_port still 0 and no serving thread, which is why the tests assert a nonzero port.
    CaptureServer(int status, std::string body) : m_status(status), m_body(std::move(body)) {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 4) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The thread starts only after the port is known, and serve() uses m_listener from its
        // first loop.
        m_thread = std::thread([this] { serve(); });
    }
    // serve() wakes from poll at least every 50 ms, so setting m_stop ends the thread soon after
    // any request in progress. The listener is closed only after the join, so the thread never
    // polls a closed descriptor; after this the port has no listener.
    ~CaptureServer() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        ::close(m_listener);
    }
    uint16_t port() const { return m_port; }
    // Returns a copy taken under the lock, so a test can read it while the serving thread may
    // still append.
    std::vector<std::string> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Handles one request per connection. Content-Length plus Connection: close let the client
    // know exactly where the scripted body ends, so a 5000-byte body arrives whole.
    void serve() {
        while (!m_stop) {
            pollfd ready{m_listener, POLLIN, 0};
            // A timeout (0) or an error (negative) both loop back to check m_stop.
            if (::poll(&ready, 1, 50) <= 0) continue;
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client < 0) continue;
            // The request is stored before the reply is written, so once the client has its
            // answer, requests() already holds the request.
            std::string request = readRequest(client);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const std::string reply = "HTTP/1.1 " + std::to_string(m_status) + " Scripted\r\nContent-Length: " +
                                      std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
            (void)!::write(client, reply.data(), reply.size());
            ::close(client);
        }
    }
    // Reads until the blank line plus Content-Length bytes. For example, a header block ending at
    // index 120 with "Content-Length: 600" gives wanted = 120 + 4 + 600 = 724. End of stream or a
    // read error stops early and returns what arrived.
    static std::string readRequest(int client) {
        std::string bytes;
        char chunk[65536];
        size_t wanted = std::string::npos;
        while (bytes.size() < wanted) {
            const ssize_t got = ::read(client, chunk, sizeof chunk);
            if (got <= 0) break;
            bytes.append(chunk, size_t(got));
            const size_t end = bytes.find("\r\n\r\n");
            if (wanted == std::string::npos && end != std::string::npos) {
                const size_t field = bytes.find("Content-Length: ");
                // 16 is the length of "Content-Length: ". A missing field gives npos, which is not
                // below end, so only the header block is awaited. Only this exact spelling, with
                // one space, is recognised.
                wanted = end + 4 + (field < end ? std::stoul(bytes.substr(field + 16)) : 0);
            }
        }
        return bytes;
    }

    int m_status;
    std::string m_body;
    int m_listener = -1;
    uint16_t m_port = 0;
    // Atomic because the destructor writes it while the serving thread reads it.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    // Guards m_requests, which the serving thread and the test share.
    std::mutex m_mutex;
    std::vector<std::string> m_requests;
};

class PhotoUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep folders apart across tests and across parallel
        // runs. TearDown deletes the folder.
        m_folder = fs::temp_directory_path() / ("upload-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    std::string writeFile(const std::string& name, const std::string& bytes) {
        const fs::path path = m_folder / name;
        // Written in binary mode so NUL and 0xFF bytes land unchanged. The returned full path is
        // what the upload puts in the filename field.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    fs::path m_folder;
};

TEST(UploadHost, PortAfterTheFirstColonElse80) {
    struct Case {
        const char* text;
        const char* host;
        uint16_t port;
    } cases[] = {{"img.example.cn:8080", "img.example.cn", 8080}, {"img.example.cn", "img.example.cn", 80},
                 {"127.0.0.1:1", "127.0.0.1", 1},                  {"img.example.cn:", "img.example.cn", 80},
                 {"img.example.cn:http", "img.example.cn", 80},    {"img.example.cn:70000", "img.example.cn", 80},
                 {"a:81:82", "a", 80}};
    for (const Case& c : cases) {
        const UploadAddress address = splitUploadHost(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
    }
}

TEST_F(PhotoUploadTest, TheRequestCarriesExactlyTheThreePiecesAndTheReplyIsTheName) {
    // The explicit length 28 keeps the embedded NULs that a plain C-string constructor would cut
    // off.
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0 photo bytes \xFF\xD9", 28);
    const std::string path = writeFile("2026121314305.jpg", jpeg);
    const std::string name(5000, 'n');  // a reply of several kilobytes is the name as a whole
    CaptureServer server(200, name);
    ASSERT_NE(server.port(), 0);
    std::vector<int> progress;
    const PhotoUploadResult result = uploadPhoto("127.0.0.1:" + std::to_string(server.port()), "/upload", path,
                                                 [&](int percent) { progress.push_back(percent); });
    ASSERT_TRUE(result.uploaded) << result.failure;
    EXPECT_EQ(result.photoName, name);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);

    ASSERT_EQ(server.requests().size(), 1u);
    const std::string request = server.requests().front();
    const size_t headerEnd = request.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    // Keeping the final header's \r\n lets the HasSubstr checks below, which need \r\n on both
    // sides, match the last header too.
    const std::string headers = request.substr(0, headerEnd + 2);
    const std::string body = request.substr(headerEnd + 4);
    const std::string boundary = "---------------------------7b4a6d158c9";
    // The expected body has three parts: picName set to img.jpg, picture carrying the file's bytes
    // under the full local path as filename, and submitted set to image, followed by the closing
    // boundary marked with a trailing "--".
    const std::string expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"picName\"\r\n\r\nimg.jpg\r\n" +
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"" + path + "\"\r\n" +
        "Content-Type: image/pjpeg\r\n\r\n" + jpeg + "\r\n--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"submitted\"\r\n\r\nimage\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(body, expected);
    EXPECT_THAT(headers, StartsWith("POST /upload HTTP/1.1\r\n"));
    EXPECT_THAT(headers, HasSubstr("\r\nContent-Type: multipart/form-data; boundary=" + boundary + "\r\n"));
    // The declared length must equal the whole multipart body, file included.
    EXPECT_THAT(headers, HasSubstr("\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n"));
    EXPECT_THAT(headers, HasSubstr("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"));
}

TEST_F(PhotoUploadTest, AFileLargerThanOneChunkGoesOutWhole) {
    // The size of 9 MiB plus 17 bytes is no power-of-two multiple, and the pattern shifts every
    // 4096 bytes, so a dropped, repeated or reordered chunk would change the compared bytes.
    std::string big(9 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4096);
    const std::string path = writeFile("big.jpg", big);
    CaptureServer server(200, "big.jpg");
    const PhotoUploadResult result = uploadPhoto("127.0.0.1:" + std::to_string(server.port()), "/upload", path);
    ASSERT_TRUE(result.uploaded) << result.failure;
    const std::string request = server.requests().at(0);
    // The head and tail pieces frame the file, so the captured body must be exactly head, then
    // file, then tail.
    const UploadPieces pieces = photoUploadPieces(path);
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), pieces.head + big + pieces.tail);
}

TEST_F(PhotoUploadTest, FailuresLeaveNoPhotoName) {
    const std::string path = writeFile("photo.jpg", "\xFF\xD8\xFF jpeg");
    {
        CaptureServer server(200, "never.jpg");
        // When the file is missing, the failure text comes back and the server records no request.
        const PhotoUploadResult missing =
            uploadPhoto("127.0.0.1:" + std::to_string(server.port()), "/upload", (m_folder / "none.jpg").string());
        EXPECT_FALSE(missing.uploaded);
        EXPECT_EQ(missing.failure, "文件打开失败");
        EXPECT_TRUE(server.requests().empty());
    }
    // A refusing status and an empty 200 reply both fail with the status in the text. An empty
    // reply is never taken as a photo name.
    for (const auto& [status, body, failure] : std::vector<std::tuple<int, std::string, std::string>>{
             {413, "picture too large", "照片上传失败(HTTP 413)"}, {200, "", "照片上传失败(HTTP 200)"}}) {
        CaptureServer server(status, body);
        const PhotoUploadResult refused = uploadPhoto("127.0.0.1:" + std::to_string(server.port()), "/upload", path);
        EXPECT_FALSE(refused.uploaded);
        EXPECT_EQ(refused.failure, failure);
        EXPECT_EQ(refused.photoName, "");
    }
    // Nobody listening: the transfer's own error text.
    uint16_t closedPort = 0;
    {
        // The server is destroyed at once, so its port has its listener closed by the time the
        // upload tries it.
        CaptureServer gone(200, "");
        closedPort = gone.port();
    }
    const PhotoUploadResult unreachable = uploadPhoto("127.0.0.1:" + std::to_string(closedPort), "/upload", path);
    EXPECT_FALSE(unreachable.uploaded);
    EXPECT_FALSE(unreachable.failure.empty());
    // Only the bounds are checked: the error text is not empty and is at most 260 bytes.
    EXPECT_LE(unreachable.failure.size(), 260u);
}

}  // namespace
