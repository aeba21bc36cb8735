// The checks behind the launcher's safe replacement: which names from server.xml may be written, the
// SHA-256 of a file, and where the temporary stand-in of a file lies.
#include <gtest/gtest.h>

#include <unistd.h>

#include "launcher/SafeReplace.h"
#include "launcher/UpdateList.h"
#include "tests/launcher/LauncherTestKit.h"

namespace {

using namespace LauncherTest;

// Accepted names include a subfolder written with a forward slash, dots inside a name and a
// leading dot.
TEST(UpdateFileNames, OnlyNamesThatStayInsideTheProgramFolderAreAccepted) {
    for (const char* name : {"libvelmarindo.so", "res/logo.png", "v1.2.dat", "名单.xml", ".hidden"})
        EXPECT_TRUE(Launcher::IsSafeFileName(name)) << name;
    // Any run of two dots is refused, even inside "a..b", as are backslashes and control
    // characters; the literal is split after \x7f because a hex escape would otherwise take the
    // following b as a further hex digit.
    for (const char* name : {"", "/etc/passwd", "..", "../x.so", "a/../../x.so", "a..b", "res\\logo.png", "a\tb",
                             "a\nb", "a\x7f" "b"})
        EXPECT_FALSE(Launcher::IsSafeFileName(name)) << name;
}

TEST(SafeReplace, Sha256OfAFileAndTheTemporaryPathBesideIt) {
    const fs::path folder = fs::temp_directory_path() / ("safe-replace-" + std::to_string(getpid()));
    WriteFile(folder / "abc.txt", "abc");
    // The digest comes back as lowercase hexadecimal, and a file that cannot be read gives an
    // empty string.
    EXPECT_EQ(Launcher::FileSha256((folder / "abc.txt").string()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Launcher::FileSha256((folder / "missing.txt").string()), "");
    // The temporary file sits beside its target, named with a leading dot and a .download suffix.
    EXPECT_EQ(Launcher::TemporaryPathFor("/opt/shop/res/logo.png"), "/opt/shop/res/.logo.png.download");
    fs::remove_all(folder);
}

TEST(SafeReplace, ACopyReplacesTheDestinationOnlyWhenTheSourceCanBeRead) {
    const fs::path folder = fs::temp_directory_path() / ("safe-copy-" + std::to_string(getpid()));
    WriteFile(folder / "update.xml", "installed");
    WriteFile(folder / "server.xml", "fetched");
    // A failed copy must leave the destination as it was, and a successful one must leave no
    // temporary file behind.
    EXPECT_FALSE(Launcher::CopyReplacing((folder / "missing.xml").string(), (folder / "update.xml").string()));
    EXPECT_EQ(ReadFile(folder / "update.xml"), "installed");
    EXPECT_TRUE(Launcher::CopyReplacing((folder / "server.xml").string(), (folder / "update.xml").string()));
    EXPECT_EQ(ReadFile(folder / "update.xml"), "fetched");
    EXPECT_FALSE(fs::exists(folder / ".update.xml.download"));
    fs::remove_all(folder);
}

}  // namespace
