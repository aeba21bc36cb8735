// The back office's money conversions: wire real4 fen or yuan to exact fen, fen to yuan text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "server/data/Money.h"

namespace {

TEST(MoneyTest, YuanTextShowsFenExactlyWithItsSign) {
    struct Case {
        int64_t fen;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0.00"}, Case{5, "0.05"}, Case{1230, "12.30"}, Case{-5, "-0.05"}, Case{-123456, "-1234.56"},
          Case{std::numeric_limits<int64_t>::min(), "-92233720368547758.08"}})
        EXPECT_EQ(Server::YuanText(c.fen), c.text) << c.fen;
}

TEST(MoneyTest, WireAmountsBecomeExactFenOrNothing) {
    EXPECT_EQ(Server::YuanToFen(12.3f), 1230);
    EXPECT_EQ(Server::YuanToFen(0.1f), 10);
    EXPECT_EQ(Server::MoneyFen(1999.6f), 2000);
    EXPECT_EQ(Server::MoneyFen(-250.0f), -250);
    EXPECT_FALSE(Server::MoneyFen(std::nanf("")).has_value());
    EXPECT_FALSE(Server::MoneyFen(std::numeric_limits<float>::infinity()).has_value());
    EXPECT_FALSE(Server::YuanToFen(1e14f).has_value());
    EXPECT_DOUBLE_EQ(Server::FenToYuan(1230), 12.3);
}

TEST(MoneyTest, YuanTextAsSentIsTheCashiersTextOfTheWireValue) {
    EXPECT_EQ(Server::YuanTextAsSent(1050.0f), "10.50");
    // 0.125 yuan typed: "%0.2f" rounds the exact half to even, while the rounded fen go up.
    EXPECT_EQ(Server::YuanTextAsSent(12.5f), "0.12");
    EXPECT_EQ(Server::YuanText(*Server::MoneyFen(12.5f)), "0.13");
}

}  // namespace
