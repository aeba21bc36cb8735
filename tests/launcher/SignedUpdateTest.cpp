// An installation that pins the update key takes only lists signed with it. A man in the middle answers for
// the update server with a list naming a library of its own (with that library's right digest): without a
// valid signature nothing is installed, the launcher says so, and the installed cashier starts as it is. A
// list signed with the pinned key installs, and a signed release can bring in the next key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "common/Ed25519.h"
#include "launcher/ListSignature.h"
#include "launcher/SafeReplace.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "tests/launcher/LauncherTestKit.h"

namespace {

using namespace LauncherTest;
using TestSupport::utf8;
using WexoCommon::Ed25519KeyPair;

constexpr char kLibrary[] = "libvelmarindo.so";

std::string sha256Of(const std::string& bytes) {
    const fs::path scratch = fs::temp_directory_path() / ("digest-" + std::to_string(getpid()));
    WriteFile(scratch, bytes);
    std::string digest = Launcher::FileSha256(scratch.string());
    fs::remove(scratch);
    return digest;
}

Ed25519KeyPair newKeys() {
    std::optional<Ed25519KeyPair> pair = WexoCommon::MakeEd25519KeyPair();
    EXPECT_TRUE(pair);
    return pair.value_or(Ed25519KeyPair{});
}

std::string sign(const Ed25519KeyPair& keys, const std::string& bytes) {
    return WexoCommon::SignEd25519(keys.privateKeyPem, bytes).value_or("");
}

class SignedUpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureWidgetApplication(); }

    void SetUp() override {
        fs::create_directories(m_program);
        m_previousFolder = fs::current_path();
        fs::current_path(m_program);
        install("update.xml", list("1", {Entry(kLibrary, "1")}));
        install(kLibrary, "the installed cashier");
        install(Launcher::kPinnedKeysName, m_keys.publicKeyPem);
    }
    void TearDown() override {
        fs::current_path(m_previousFolder);
        fs::remove_all(m_program);
    }

    std::string list(const std::string& setVersion, std::initializer_list<std::string> entries) const {
        return ListXml(setVersion, entries, m_site.serverListUrl());
    }
    void install(const std::string& name, const std::string& bytes) const { WriteFile(m_program / name, bytes); }
    std::string installed(const std::string& name) const { return ReadFile(m_program / name); }
    // The update server's answers: the list, its signature (none when empty) and the files.
    void serve(const std::string& serverList, const std::string& signature,
               std::initializer_list<std::pair<std::string, std::string>> files) {
        m_site.answer("server.xml", serverList);
        if (signature.empty()) m_site.forget(Launcher::kListSignatureName);
        if (!signature.empty()) m_site.answer(Launcher::kListSignatureName, signature);
        for (const auto& [name, bytes] : files) m_site.answer(name, bytes);
    }
    // A release of the cashier library, signed with `keys`: the list, and the files it names.
    void release(const std::string& setVersion, const std::string& library, const Ed25519KeyPair& keys,
                 const std::string& pinnedKeys = {}) {
        std::string served = list(setVersion, {Entry(kLibrary, setVersion, sha256Of(library))});
        if (!pinnedKeys.empty())
            served = list(setVersion, {Entry(kLibrary, setVersion, sha256Of(library)),
                                       Entry(Launcher::kPinnedKeysName, setVersion, sha256Of(pinnedKeys))});
        serve(served, sign(keys, served), {{kLibrary, library}, {Launcher::kPinnedKeysName, pinnedKeys}});
    }

    ManInTheMiddle m_site;
    fs::path m_program = fs::temp_directory_path() / ("signed-update-" + std::to_string(getpid()));
    fs::path m_previousFolder;
    Ed25519KeyPair m_keys = newKeys();
};

TEST_F(SignedUpdateTest, AListWithoutAValidSignatureInstallsNothingAndTheInstalledCashierStarts) {
    const std::string attackersLibrary = "the attacker's library";
    const std::string forged = list("2", {Entry(kLibrary, "2", sha256Of(attackersLibrary))});
    const std::string earlierList = list("1", {Entry(kLibrary, "1")});
    const std::string genuine = list("2", {Entry(kLibrary, "2", sha256Of("the new cashier"))});
    struct Case {
        const char* name;
        std::string serverList;
        std::string signature;  // empty: none is served
        std::string pinnedKeys;
    };
    const Case cases[] = {
        {"no signature", forged, "", m_keys.publicKeyPem},
        {"the signature of an earlier list", forged, sign(m_keys, earlierList), m_keys.publicKeyPem},
        {"signed by another key", forged, sign(newKeys(), forged), m_keys.publicKeyPem},
        {"the right signature cut short", forged, sign(m_keys, forged).substr(0, 63), m_keys.publicKeyPem},
        {"a genuine list, but update.pub is damaged", genuine, sign(m_keys, genuine), "-----BEGIN PUBLIC KEY-----\n"},
    };
    const std::string installedList = installed("update.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(Launcher::kPinnedKeysName, c.pinnedKeys);
        serve(c.serverList, c.signature, {{kLibrary, attackersLibrary}});
        const LauncherRun run = RunLauncher(Choice::Upgrade);
        EXPECT_EQ(run.messages, QStringList{utf8(Launcher::kListRefused)});
        EXPECT_FALSE(run.windowShown);
        EXPECT_EQ(run.handOvers, 1);
        EXPECT_EQ(run.libraryHandedOver, "the installed cashier");
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(installed(kLibrary), "the installed cashier");
        EXPECT_EQ(installed("update.xml"), installedList);
        // The refused list is not left in the program folder, nor anything the attacker sent.
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(m_program)) files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{kLibrary, "update.pub", "update.xml"}));
    }
}

TEST_F(SignedUpdateTest, AListSignedWithThePinnedKeyInstalls) {
    release("2", "the new cashier", m_keys);
    const LauncherRun run = RunLauncher(Choice::Upgrade);
    EXPECT_EQ(run.messages, QStringList());
    ASSERT_TRUE(run.windowShown);
    EXPECT_EQ(run.libraryHandedOver, "the new cashier");
    EXPECT_EQ(installed("update.xml"), installed("server.xml"));
    EXPECT_EQ(ListedVersions(m_program / "update.xml"), "2: libvelmarindo.so=2");
}

// The merchant's key rotation: a release signed with the old key pins both keys, the back office then signs
// with the new one, and a release signed with the new key pins it alone, which retires the old key.
TEST_F(SignedUpdateTest, ASignedReleaseBringsInTheNextKeyAndRetiresTheOldOne) {
    const Ed25519KeyPair next = newKeys();
    const std::string bothKeys = "# the key in use\n" + m_keys.publicKeyPem + "# the next key\n" + next.publicKeyPem;
    struct Step {
        const char* name;
        std::string library;
        const Ed25519KeyPair& signedWith;
        std::string pinnedKeysShipped;  // empty: update.pub is not part of the release
        bool installs;
    };
    const Step steps[] = {
        {"signed with the old key, shipping both keys", "cashier 2", m_keys, bothKeys, true},
        {"signed with the new key", "cashier 3", next, {}, true},
        {"signed with the new key, shipping it alone", "cashier 4", next, next.publicKeyPem, true},
        {"signed with the retired key", "cashier 5", m_keys, {}, false},
    };
    std::string pinned = m_keys.publicKeyPem;
    std::string running = "the installed cashier";
    int setVersion = 2;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        release(std::to_string(setVersion++), step.library, step.signedWith, step.pinnedKeysShipped);
        const LauncherRun run = RunLauncher(Choice::Upgrade);
        EXPECT_EQ(run.windowShown, step.installs);
        EXPECT_EQ(run.messages.isEmpty(), step.installs) << run.messages.join("|").toStdString();
        if (step.installs) running = step.library;
        if (step.installs && !step.pinnedKeysShipped.empty()) pinned = step.pinnedKeysShipped;
        EXPECT_EQ(run.libraryHandedOver, running);
        EXPECT_EQ(installed(Launcher::kPinnedKeysName), pinned);
    }
}

}  // namespace
