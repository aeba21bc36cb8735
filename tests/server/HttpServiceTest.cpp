// The back office's HTTP side, served on a loopback port and fetched with a real HTTP client.
#include "server/HttpService.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class HttpServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id plus the test name keep concurrent runs apart. TearDown removes the whole
        // tree.
        m_root = fs::temp_directory_path() / ("http-" + std::to_string(getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_root / "photos");
        fs::create_directories(m_root / "updates");
        write(m_root / "photos" / "m0001.jpg", "\xFF\xD8jpeg bytes");
        write(m_root / "updates" / "server.xml", "<update><ver value=\"2\"/></update>");
        write(m_root / "secret.txt", "outside");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Binary mode writes the JPEG marker bytes unchanged. The temporary stream is flushed and
    // closed when the statement ends.
    static void write(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    Server::HttpOptions options(bool control = false) {
        // Port 0 lets the service take a free port, which the tests read back through port(). The
        // control endpoints stay off unless a test passes true.
        return Server::HttpOptions{"127.0.0.1", 0, (m_root / "photos").string(), "/upload",
                                   (m_root / "updates").string(), control};
    }
    fs::path m_root;
    // The service queues accepted control faults here, and the test reads them back directly with
    // take().
    Server::FaultPlan m_faults;
};

// The upload exactly as the cashier sends it: three pieces around the JPEG bytes.
std::string uploadBody(const std::string& boundary, const std::string& jpeg) {
    // Each part opens with "--" plus the boundary and CRLF, and the final boundary ends in "--".
    // The picture part's filename is a Windows-style client path, which the service must not reuse
    // as its stored name.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"picName\"\r\n\r\nimg.jpg\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"picture\"; filename=\"C:\\temp\\20261213101010.jpg\"\r\n"
           "Content-Type: image/pjpeg\r\n\r\n" + jpeg + "\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"submitted\"\r\n\r\nimage\r\n--" + boundary + "--\r\n";
}

}  // namespace

TEST_F(HttpServiceTest, ServesPhotosAndUpdateFilesButNothingOutsideTheirFolders) {
    // Default options leave control off, which is why /control/clear is among the 404 paths below.
    Server::HttpService service(options(), m_faults);
    ASSERT_TRUE(service.start()) << service.error();
    httplib::Client client("127.0.0.1", service.port());
    auto photo = client.Get("/tupian/m0001.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->status, 200);
    EXPECT_EQ(photo->body, "\xFF\xD8jpeg bytes");
    auto update = client.Get("/update/server.xml");
    ASSERT_TRUE(update);
    EXPECT_EQ(update->status, 200);
    EXPECT_NE(update->body.find("<ver value=\"2\"/>"), std::string::npos);
    // Each path tries a different route out of a served folder: an encoded slash, encoded dots,
    // plain dots, dots under a subfolder, and an empty segment. Every one must get the same 404 as
    // a missing file.
    for (const char* path : {"/tupian/missing.jpg", "/tupian/..%2Fsecret.txt", "/tupian/%2E%2E", "/update/../secret.txt",
                             "/update/missing.dat", "/update/sub/%2E%2E/%2E%2E/secret.txt", "/update//secret.txt",
                             "/control/clear"}) {
        auto reply = client.Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
    }
}

TEST_F(HttpServiceTest, UploadStoresThePictureAndAnswersItsName) {
    Server::HttpService service(options(), m_faults);
    ASSERT_TRUE(service.start()) << service.error();
    httplib::Client client("127.0.0.1", service.port());
    const std::string boundary = "---------------------------7b4a6d158c9";
    // The explicit length keeps the embedded NUL bytes, where a C-string constructor would stop.
    const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0 photo", 18);
    auto reply = client.Post("/upload", uploadBody(boundary, jpeg), "multipart/form-data; boundary=" + boundary);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200);
    // The body is the stored name. It must be a bare file name, so that fetching it under /tupian/
    // returns exactly the bytes sent.
    EXPECT_TRUE(Server::IsPlainFileName(reply->body)) << reply->body;
    auto back = client.Get("/tupian/" + reply->body);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body, jpeg);
    // An empty body carries no picture part and is answered with 400.
    auto empty = client.Post("/upload", "", "multipart/form-data; boundary=" + boundary);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 400);
}

TEST_F(HttpServiceTest, ControlQueuesFaultsOnlyWhenEnabled) {
    // options(true) turns the control endpoints on. The form names the command to affect and the
    // fault text to apply to it.
    Server::HttpService service(options(true), m_faults);
    ASSERT_TRUE(service.start()) << service.error();
    httplib::Client client("127.0.0.1", service.port());
    auto ok = client.Post("/control/fault", httplib::Params{{"command", "CONSUME"}, {"fault", "result=5,delay=20"}});
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    // "result=x" does not parse, so it is refused with 400 and not queued. Only the first fault
    // waits in m_faults.
    auto bad = client.Post("/control/fault", httplib::Params{{"command", "CONSUME"}, {"fault", "result=x"}});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    std::optional<Server::Fault> fault = m_faults.take("CONSUME");
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->result, std::optional<uint8_t>(5));
    EXPECT_EQ(fault->delayMs, 20);
    // take() removes what it returns, so a queued fault is handed out once and the second take
    // finds nothing.
    EXPECT_FALSE(m_faults.take("CONSUME"));
}

// As the cases show, a fault text is comma-separated items. result accepts up to 255 but not 256,
// delay refuses -1, and truncate takes a number. drop and the two commit words take no value. An
// empty text, an unknown key, or a value after drop or drop-after-commit is refused.
TEST(FaultText, ParsesEveryKindAndRefusesNonsense) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"result=5", true},  {"delay=100,drop", true}, {"truncate=3", true}, {"", false},
                 {"result=256", false}, {"delay=-1", false},    {"bogus=1", false},   {"drop=1", false},
                 {"drop-before-commit", true}, {"drop-after-commit", true}, {"drop-after-commit=1", false}};
    for (const Case& c : cases) EXPECT_EQ(Server::ParseFault(c.text).has_value(), c.valid) << c.text;
}

TEST(IsPlainFileName, RefusesPathsAndDotNames) {
    // Empty and dot names are refused, as is anything containing a slash, backslash or newline. A
    // name in the service's own timestamp_index form passes.
    for (const char* name : {"", ".", "..", "a/b", "a\\b", "x\ny"}) EXPECT_FALSE(Server::IsPlainFileName(name)) << name;
    EXPECT_TRUE(Server::IsPlainFileName("1765600000000_0.jpg"));
}

TEST_F(HttpServiceTest, UploadKeepsOnlyPicturesWithinTheLimitUnderNamesOfItsOwn) {
    Server::HttpOptions limited = options();
    // With a limit of 1000 bytes, the JPEG below is 4 marker bytes plus 996, exactly 1000, and
    // jpeg + "j" is 1001.
    limited.maxUploadBytes = 1000;
    Server::HttpService service(limited, m_faults);
    ASSERT_TRUE(service.start()) << service.error();
    httplib::Client client("127.0.0.1", service.port());
    const std::string boundary = "---------------------------7b4a6d158c9";
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(996, 'j');
    // Every case sends the client filename ending in .jpg, yet the PNG must come back as .png with
    // image/png and the text must get 415. So the type is judged from the leading bytes.
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(50, 'p');
    // The 200000-byte case still has to return a 413 reply, not fail the connection, since
    // ASSERT_TRUE(reply) is checked first.
    struct Case {
        const char* what;
        std::string picture;
        int status;
        const char* extension;
    } cases[] = {
        {"a JPEG at the limit", jpeg, 200, ".jpg"},
        {"a PNG", png, 200, ".png"},
        {"a text", "hello, not a picture", 415, ""},
        {"a JPEG one byte over the limit", jpeg + "j", 413, ""},
        {"a body far over the limit", std::string("\xFF\xD8\xFF", 3) + std::string(200000, 'x'), 413, ""},
    };
    for (const Case& c : cases) {
        auto reply = client.Post("/upload", uploadBody(boundary, c.picture), "multipart/form-data; boundary=" + boundary);
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->status, c.status) << c.what;
        // Refused uploads are not checked one by one. The file count at the end shows none of them
        // left a file.
        if (c.status != 200) continue;
        // A name of the service's own (the client sent "C:\temp\20261213101010.jpg"), served back as it came.
        EXPECT_TRUE(Server::IsPlainFileName(reply->body)) << c.what;
        EXPECT_TRUE(reply->body.ends_with(c.extension)) << reply->body;
        // The stored name must not echo any part of the client's file name.
        EXPECT_EQ(reply->body.find("20261213101010"), std::string::npos) << reply->body;
        auto back = client.Get("/tupian/" + reply->body);
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->body, c.picture) << c.what;
        // The content type served back follows the extension the service chose.
        EXPECT_EQ(back->get_header_value("Content-Type"), c.extension == std::string(".png") ? "image/png" : "image/jpeg");
    }
    // Only the two pictures were stored.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_root / "photos"), fs::directory_iterator()), 3);  // + m0001.jpg
}
