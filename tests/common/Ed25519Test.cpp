// Ed25519 signatures: interchangeable with OpenSSL's own command-line tool (so a release can be signed or
// checked by hand), and what key texts and signatures the check accepts.
#include "common/Ed25519.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace WexoCommon;
namespace fs = std::filesystem;

// A per-process scratch folder where keys, messages and signatures are passed as files between
// this code and the openssl tool.
class Ed25519Files : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_folder); }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string path(const std::string& name) const { return (m_folder / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps the bytes exactly as given, which matters because signatures are raw
        // bytes.
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs `openssl` with the arguments in the test's folder; true when it succeeded.
    bool openssl(const std::string& arguments) const {
        // The command runs inside the scratch folder so plain file names work; its output is
        // discarded and only the exit status counts.
        const std::string command = "cd '" + m_folder.string() + "' && openssl " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // The process id in the name keeps test processes that run at the same time from sharing a
    // folder.
    fs::path m_folder = fs::temp_directory_path() / ("ed25519-" + std::to_string(getpid()));
};

TEST_F(Ed25519Files, OpenSslChecksOurSignaturesAndWeCheckItsSignatures) {
    const std::optional<Ed25519KeyPair> ours = MakeEd25519KeyPair();
    ASSERT_TRUE(ours);
    const std::string message = "<update><ver value=\"7\"/></update>\n";
    write("message", message);
    write("ours.pub", ours->publicKeyPem);
    const std::optional<std::string> signature = SignEd25519(ours->privateKeyPem, message);
    ASSERT_TRUE(signature);
    write("ours.sig", *signature);
    EXPECT_TRUE(openssl("pkeyutl -verify -pubin -inkey ours.pub -rawin -in message -sigfile ours.sig"));
    // Changing the message by one trailing space must make openssl reject the same signature.
    write("other", message + " ");
    EXPECT_FALSE(openssl("pkeyutl -verify -pubin -inkey ours.pub -rawin -in other -sigfile ours.sig"));

    ASSERT_TRUE(openssl("genpkey -algorithm ed25519 -out theirs.key"));
    ASSERT_TRUE(openssl("pkey -in theirs.key -pubout -out theirs.pub"));
    ASSERT_TRUE(openssl("pkeyutl -sign -inkey theirs.key -rawin -in message -out theirs.sig"));
    EXPECT_EQ(VerifyEd25519(read("theirs.pub"), message, read("theirs.sig")), Ed25519Check::Valid);
    EXPECT_EQ(VerifyEd25519(ours->publicKeyPem, message, read("theirs.sig")), Ed25519Check::WrongSignature);
    EXPECT_TRUE(IsEd25519PrivateKey(read("theirs.key")));
    // Ed25519 is deterministic, so our signature made with openssl's key must equal openssl's own
    // signature byte for byte.
    EXPECT_EQ(SignEd25519(read("theirs.key"), message), read("theirs.sig"));  // Ed25519 signs deterministically
}

TEST_F(Ed25519Files, OnlyUnencryptedEd25519PrivateKeysSign) {
    ASSERT_TRUE(openssl("genpkey -algorithm ed25519 -aes256 -pass pass:secret -out locked.key"));
    ASSERT_TRUE(openssl("genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out rsa.key"));
    const std::optional<Ed25519KeyPair> pair = MakeEd25519KeyPair();
    ASSERT_TRUE(pair);
    // An encrypted key, an RSA key, a public key and plain text must each be refused both by the
    // key test and by signing.
    for (const std::string& key : {read("locked.key"), read("rsa.key"), pair->publicKeyPem, std::string("nonsense")}) {
        EXPECT_FALSE(IsEd25519PrivateKey(key)) << key;
        EXPECT_FALSE(SignEd25519(key, "message")) << key;
    }
}

TEST_F(Ed25519Files, TheCheckTakesAnyOfSeveralKeysButNothingElse) {
    const std::optional<Ed25519KeyPair> first = MakeEd25519KeyPair();
    const std::optional<Ed25519KeyPair> second = MakeEd25519KeyPair();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->publicKeyPem, second->publicKeyPem);
    ASSERT_TRUE(openssl("genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out rsa.key"));
    ASSERT_TRUE(openssl("pkey -in rsa.key -pubout -out rsa.pub"));
    const std::string message = "bytes of a list";
    const std::string bySecond = SignEd25519(second->privateKeyPem, message).value_or("");
    // The signature must be exactly kEd25519SignatureSize bytes; the 63-byte and 65-byte cases
    // below are one short and one over.
    ASSERT_EQ(bySecond.size(), kEd25519SignatureSize);
    std::string damagedKey = second->publicKeyPem;
    // Flips the low bit of one character in the line after the PEM header, damaging the key body
    // while the block keeps its shape.
    damagedKey[damagedKey.find('\n') + 5] ^= 0x01;

    struct Case {
        const char* name;
        std::string keys;
        std::string message;
        std::string signature;
        Ed25519Check expected;
    };
    // Comment lines around and between the PEM blocks must be skipped, and a signature that
    // matches any one listed key counts as valid.
    const std::string both = "# retired soon\n" + first->publicKeyPem + "# the new key\n" + second->publicKeyPem;
    const Case cases[] = {
        {"the second of two keys, with comments", both, message, bySecond, Ed25519Check::Valid},
        {"only the other key", first->publicKeyPem, message, bySecond, Ed25519Check::WrongSignature},
        {"other bytes", both, message + ".", bySecond, Ed25519Check::WrongSignature},
        {"a signature cut short", both, message, bySecond.substr(0, 63), Ed25519Check::MalformedSignature},
        {"a signature with a byte more", both, message, bySecond + "x", Ed25519Check::MalformedSignature},
        {"no signature", both, message, "", Ed25519Check::MalformedSignature},
        {"no key", "", message, bySecond, Ed25519Check::NoKeys},
        {"a damaged key beside a good one", first->publicKeyPem + damagedKey, message, bySecond, Ed25519Check::NoKeys},
        {"an RSA key beside a good one", second->publicKeyPem + read("rsa.pub"), message, bySecond,
         Ed25519Check::NoKeys},
        {"a private key in place of a public one", second->privateKeyPem, message, bySecond, Ed25519Check::NoKeys},
        {"a block that does not end", "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA", message, bySecond,
         Ed25519Check::NoKeys},
    };
    // As the damaged-key and RSA cases show, one unusable block makes the whole key text NoKeys,
    // even when a good key sits beside it.
    for (const Case& c : cases)
        EXPECT_EQ(VerifyEd25519(c.keys, c.message, c.signature), c.expected) << c.name;
}

}  // namespace
