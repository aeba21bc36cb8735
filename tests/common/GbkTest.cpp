/*
 * Tests the GBK helpers: converting Chinese text both ways, byte-exact round trips of arbitrary
 * bytes through UTF-8 and back, failure on text GBK cannot write, and length and cut counted in
 * GBK bytes.
 */
#include "common/Gbk.h"

#include <gtest/gtest.h>

#include <random>

using namespace WexoCommon;

TEST(Gbk, DecodesAndEncodesChinese) {
    const std::string gbk = "\xC9\xCC\xBB\xA7";  // 商户
    EXPECT_EQ(GbkToUtf8(gbk), "商户");
    std::string back;
    ASSERT_TRUE(Utf8ToGbk("商户", back));
    EXPECT_EQ(back, gbk);
}

TEST(Gbk, EveryByteStringSurvivesARoundTrip) {
    // A fixed seed makes any failing random string reproducible; each of the 2000 strings is 0 to
    // 39 random bytes.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 40, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        std::string back;
        ASSERT_TRUE(Utf8ToGbk(GbkToUtf8(bytes), back));
        ASSERT_EQ(back, bytes);
    }
    // Every two-byte sequence, including the ones GBK leaves undefined.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            std::string back;
            ASSERT_TRUE(Utf8ToGbk(GbkToUtf8(bytes), back));
            // Every pair must come back unchanged, so even undefined pairs have to be carried
            // through the UTF-8 form.
            ASSERT_EQ(back, bytes) << lead << "," << trail;
        }
    }
}

TEST(Gbk, TextThatGbkCannotWriteFails) {
    std::string out;
    EXPECT_FALSE(Utf8ToGbk("emoji \xF0\x9F\x98\x80", out));
    EXPECT_FALSE(Utf8ToGbk("broken \xE5\x95", out));
    // The lossy version writes '?' for each character GBK cannot encode instead of failing.
    EXPECT_EQ(Utf8ToGbkLossy("a\xF0\x9F\x98\x80"), "a?");
}

TEST(Gbk, LengthAndCutCountGbkBytes) {
    EXPECT_EQ(GbkLength("abc"), 3u);
    EXPECT_EQ(GbkLength("商户A"), 5u);
    struct Case {
        const char* text;
        size_t max;
        const char* expected;
    } cases[] = {
        {"商户名称", 0, ""},   {"商户名称", 1, ""},     {"商户名称", 2, "商"},
        {"商户名称", 3, "商"}, {"商户名称", 8, "商户名称"}, {"a商b", 2, "a"},
        {"a商b", 3, "a商"},    {"abc", 10, "abc"},
    };
    // Cuts never split a two-byte character: "商户名称" is 8 GBK bytes, so a limit of 3 keeps only
    // "商", and "a商b" with a limit of 2 keeps only "a".
    for (const Case& c : cases) EXPECT_EQ(GbkCut(c.text, c.max), c.expected) << c.text << " " << c.max;
}
