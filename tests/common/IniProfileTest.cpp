/*
 * Tests the static IniProfile reader and writer against real files in a fresh temporary folder for
 * each test, which the fixture fills with raw bytes and reads back byte for byte. The read tests
 * cover defaults, case-insensitive names, trimming, quote stripping, integer parsing, and text cut
 * to a buffer measured in GBK bytes. The write tests check the exact bytes produced and that later
 * reads see them.
 */
#include "common/IniProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/Gbk.h"

using namespace WexoCommon;

namespace {

class IniProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name joins the process id and the test name, so concurrent runs and separate
        // tests never share a file; TearDown removes the folder with everything in it.
        m_dir = std::filesystem::temp_directory_path() /
                ("ini-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "pelgo.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    void writeRaw(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string readRaw() {
        std::ifstream in(m_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path m_dir;
    std::string m_path;
};

}  // namespace

TEST_F(IniProfileTest, MissingFileSectionOrKeyGivesTheDefault) {
    EXPECT_EQ(IniProfile::GetInt("SYS_CHECK", "PRINT", 0, m_path), 0);
    EXPECT_EQ(IniProfile::GetString("CONNECT", "PROXYIP", "", 256, m_path), "");
    // Only PROXY exists here, so a missing key in an existing section and a missing section both
    // fall back to the caller's default.
    writeRaw("[CONNECT]\r\nPROXY=1\r\n");
    EXPECT_EQ(IniProfile::GetInt("CONNECT", "PROXYPORT", 1080, m_path), 1080);
    EXPECT_EQ(IniProfile::GetInt("OTHER", "PROXY", 7, m_path), 7);
}

TEST_F(IniProfileTest, NamesAreCaseInsensitiveAndValuesTrimmed) {
    // Lines starting with ';' are skipped, spaces around keys and values are dropped, and the
    // surrounding double quotes come off "21".
    writeRaw("; comment\n[sys_check]\n  print =  1 \nCode_Flag= \"21\" \n[BALANCE_TYPE]\nCODE_TYPE=2\n");
    EXPECT_EQ(IniProfile::GetInt("SYS_CHECK", "PRINT", 0, m_path), 1);
    EXPECT_EQ(IniProfile::GetString("SYS_CHECK", "CODE_FLAG", "", 128, m_path), "21");
    EXPECT_EQ(IniProfile::GetInt("BALANCE_TYPE", "code_type", 0, m_path), 2);
}

TEST_F(IniProfileTest, IntegersParseLikeTheProfileFunctions) {
    // Only the leading number counts: "42abc" gives 42, "abc" gives 0, "0x1F" is read as
    // hexadecimal 31, and a key present with an empty value gives 0, not the default 9.
    writeRaw("[S]\na=42abc\nb=abc\nc=-3\nd=0x1F\ne=\n");
    EXPECT_EQ(IniProfile::GetInt("S", "a", 9, m_path), 42);
    EXPECT_EQ(IniProfile::GetInt("S", "b", 9, m_path), 0);
    EXPECT_EQ(IniProfile::GetInt("S", "c", 9, m_path), -3);
    EXPECT_EQ(IniProfile::GetInt("S", "d", 9, m_path), 31);
    EXPECT_EQ(IniProfile::GetInt("S", "e", 9, m_path), 0);
}

TEST_F(IniProfileTest, TextIsCutToTheBufferInGbkBytes) {
    // The file holds GBK bytes while GetString returns UTF-8, and each of these characters takes
    // two GBK bytes.
    writeRaw("[S]\nname=" + Utf8ToGbkLossy("商户名称") + "\n");
    EXPECT_EQ(IniProfile::GetString("S", "name", "", 256, m_path), "商户名称");
    EXPECT_EQ(IniProfile::GetString("S", "name", "", 6, m_path), "商户");  // 5 bytes fit, no half character
    // The default is cut by the same rule: a buffer of 3 leaves 2 bytes after the terminator,
    // which is one character.
    EXPECT_EQ(IniProfile::GetString("S", "missing", "默认", 3, m_path), "默");
}

TEST_F(IniProfileTest, WritingCreatesFileSectionAndKeyAndKeepsOrder) {
    ASSERT_TRUE(IniProfile::WriteString("SYS_CHECK", "PRINT", "1", m_path));
    ASSERT_TRUE(IniProfile::WriteString("SYS_CHECK", "BALANCE", "0", m_path));
    ASSERT_TRUE(IniProfile::WriteString("CLIENT_SCREEN", "COM", "2", m_path));
    ASSERT_TRUE(IniProfile::WriteString("sys_check", "print", "0", m_path));
    ASSERT_TRUE(IniProfile::WriteString("BALANCE_TYPE", "CODE_FLAG", "标记", m_path));
    // The second PRINT write changes the line in place and keeps its first spelling, new sections
    // go to the end in the order written, every line ends in CRLF, and text is stored as GBK.
    EXPECT_EQ(readRaw(), "[SYS_CHECK]\r\nPRINT=0\r\nBALANCE=0\r\n[CLIENT_SCREEN]\r\nCOM=2\r\n[BALANCE_TYPE]\r\nCODE_FLAG=" +
                             Utf8ToGbkLossy("标记") + "\r\n");
    EXPECT_EQ(IniProfile::GetInt("CLIENT_SCREEN", "COM", 0, m_path), 2);
    EXPECT_EQ(IniProfile::GetString("BALANCE_TYPE", "CODE_FLAG", "", 128, m_path), "标记");
}

TEST_F(IniProfileTest, WriteFailsForAnUnwritableFolder) {
    // A file in a folder that does not exist cannot be created; the second call expects false for
    // a value given as raw bytes.
    EXPECT_FALSE(IniProfile::WriteString("S", "k", "v", (m_dir / "missing" / "x.ini").string()));
    EXPECT_FALSE(IniProfile::WriteString("S", "k", "\xF0\x9F\x98\x80", m_path));
}
