// The key pair the back office makes for signing update lists, and the signature it serves beside the list,
// fetched over HTTP and checked with the public key it wrote.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Ed25519.h"
#include "server/HttpService.h"
#include "server/UpdateKeys.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a temporary directory named after the process id, so runs in separate
// processes do not share files. SetUp creates its updates folder and TearDown deletes the whole
// tree.
class UpdateSigningTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_root / "updates"); }
    void TearDown() override { fs::remove_all(m_root); }

    static void write(const fs::path& path, const std::string& bytes) {
        // Opened with trunc, so each call replaces the whole file, which lets the signature test
        // swap one list for the next.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_root = fs::temp_directory_path() / ("update-signing-" + std::to_string(getpid()));
    // A default-constructed fault plan handed to HttpService.
    Server::FaultPlan m_faults;
};

TEST_F(UpdateSigningTest, MakesAKeyPairWithThePrivateKeyForItsOwnerOnlyAndNeverOverwritesOne) {
    const fs::path keys = m_root / "keys" / "new";
    // A wide umask must not widen the private key.
    const mode_t previous = ::umask(0);
    std::string error;
    const bool made = Server::MakeUpdateKeyPair(keys.string(), error);
    ::umask(previous);
    ASSERT_TRUE(made) << error;
    struct stat privateKey {};
    ASSERT_EQ(::stat((keys / "update.key").c_str(), &privateKey), 0);
    EXPECT_EQ(privateKey.st_mode & 0777, 0600u);
    const std::string pem = read(keys / "update.key");
    EXPECT_TRUE(Server::ReadUpdateKey((keys / "update.key").string(), error)) << error;
    // value_or("") turns a failed signing into an empty signature, which then fails the Valid
    // comparison.
    const std::string signature = WexoCommon::SignEd25519(pem, "list").value_or("");
    EXPECT_EQ(WexoCommon::VerifyEd25519(read(keys / "update.pub"), "list", signature), WexoCommon::Ed25519Check::Valid);

    // A second call on the same directory fails, names the refusal, and leaves the private key
    // byte for byte as it was.
    EXPECT_FALSE(Server::MakeUpdateKeyPair(keys.string(), error));
    EXPECT_NE(error.find("not overwritten"), std::string::npos) << error;
    EXPECT_EQ(read(keys / "update.key"), pem);
}

TEST_F(UpdateSigningTest, OnlyAnEd25519PrivateKeyIsTakenForSigning) {
    std::string error;
    ASSERT_TRUE(Server::MakeUpdateKeyPair((m_root / "keys").string(), error)) << error;
    // The public key file is refused as a signing key, with the reason in the error text.
    EXPECT_FALSE(Server::ReadUpdateKey((m_root / "keys" / "update.pub").string(), error));
    EXPECT_NE(error.find("not an unencrypted Ed25519 private key"), std::string::npos) << error;
    EXPECT_FALSE(Server::ReadUpdateKey((m_root / "missing.key").string(), error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(UpdateSigningTest, ServesTheSignatureOfTheListAsItIsNow) {
    std::string error;
    ASSERT_TRUE(Server::MakeUpdateKeyPair((m_root / "keys").string(), error)) << error;
    const std::string publicKey = read(m_root / "keys" / "update.pub");
    // A stale .sig file exists before any list does. The 404 and the valid signatures that follow
    // show the service signs the current list rather than serving this file.
    write(m_root / "updates" / "server.xml.sig", "a stale signature file");
    // Port 0 lets the service pick a free port, which service.port() reports.
    Server::HttpOptions options{"127.0.0.1", 0, (m_root / "photos").string(), "/upload",
                                (m_root / "updates").string()};
    options.updateKeyPem = read(m_root / "keys" / "update.key");
    Server::HttpService service(options, m_faults);
    ASSERT_TRUE(service.start()) << service.error();
    httplib::Client client("127.0.0.1", service.port());

    auto signature = client.Get("/update/server.xml.sig");
    ASSERT_TRUE(signature);
    EXPECT_EQ(signature->status, 404);  // no list, no signature

    // Two different lists in turn: each signature must verify against the list as written at
    // request time, so a signature of the first list would fail for the second.
    for (const std::string list : {"<update><ver value=\"1\"/></update>\n", "<update><ver value=\"2\"/></update>\n"}) {
        write(m_root / "updates" / "server.xml", list);
        signature = client.Get("/update/server.xml.sig");
        ASSERT_TRUE(signature);
        EXPECT_EQ(signature->status, 200);
        EXPECT_EQ(WexoCommon::VerifyEd25519(publicKey, list, signature->body), WexoCommon::Ed25519Check::Valid)
            << list;
    }
}

}  // namespace
