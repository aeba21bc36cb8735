/*
 * Checks the MD5 helpers against fixed digests, including a login digest that hashes the user name
 * joined to the hex digest of the password. It also checks that ChinaTime turns an epoch second
 * into UTC+8 calendar time whatever TZ is set to.
 */
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/Md5.h"

using namespace WexoCommon;

TEST(Md5, KnownDigests) {
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // Chinese text is hashed in its GBK bytes: 商户 = C9 CC BB A7.
    EXPECT_EQ(Md5Hex("商户"), Md5Hex(std::string("\xC9\xCC\xBB\xA7")));
}

TEST(Md5, LoginDigestChainsUserNameAndPasswordDigest) {
    EXPECT_EQ(LoginPasswordDigest("admin", "123456"), Md5Hex("admin" + Md5Hex("123456")));
    EXPECT_EQ(LoginPasswordDigest("admin", "123456"), "79ad5cd3293a4874fc2b448d7fc5c0cd");
    EXPECT_NE(LoginPasswordDigest("admin", "123456"), LoginPasswordDigest("cashier", "123456"));
}

TEST(Clock, ChinaTimeIsUtcPlusEightWhateverTheZone) {
    // 2026-12-31 20:30:05 UTC is 2027-01-01 04:30:05 at UTC+8.
    CalendarTime t = ChinaTime(1798749005);
    EXPECT_EQ(DateNumber(t), 20270101u);
    // TimeNumber packs the time as HHMMSS, so 04:30:05 becomes 43005 and a leading zero hour drops
    // out.
    EXPECT_EQ(TimeNumber(t), 43005u);
    // 2027-01-01 falls on a Friday, which is 5 when Sunday counts as 0.
    EXPECT_EQ(t.weekday, 5);
    setenv("TZ", "America/New_York", 1);
    tzset();
    EXPECT_EQ(DateNumber(ChinaTime(1798749005)), 20270101u);
}
