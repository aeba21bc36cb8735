// The booking log: every booking writes one row saying how it was paid, from which counter address and by
// which cashier; a refused request writes none, and the demo seed writes none.
#include <string>

#include "server/data/BookingLog.h"
#include "tests/server/BackOfficeFixture.h"

namespace ServerTest {
namespace {

using Protocol::Command;
using WexoCommon::Md5Hex;

class BookingLogTest : public BackOfficeFixture {
protected:
    void SetUp() override {
        BackOfficeFixture::SetUp();
        ASSERT_TRUE(Server::InstallBookingLog(m_db)) << m_db.error();
        m_session.peerAddress = "10.1.2.3";
    }

    // The amount comes in as yuan text because the same text goes into the check digest. The fen
    // value is std::stof(yuan) * 100, so "30.50" gives 3050, and it is used as both the
    // pre-discount and the paid amount. The digest hashes card, yuan text, points in decimal and
    // Md5Hex("") joined in that order, for example "100002" + "10.00" + "0".
    Protocol::ConsumeRequest consume(uint8_t kind, const std::string& card, const std::string& yuan,
                                     uint32_t points) const {
        Protocol::ConsumeRequest request;
        request.merchantCode = m_info.merchantCode;
        request.shopCode = m_info.shopCode;
        request.consumeKind = kind;
        request.cardNumber = card;
        request.authKind = 2;
        request.beforeDiscountAmount = request.payAmount = std::stof(yuan) * 100;
        request.discount1 = 1000;
        request.pointsToAdd = points;
        request.operatorName = Server::Demo::kCashierName;
        request.checkDigest = Md5Hex(card + yuan + std::to_string(points) + Md5Hex(""));
        return request;
    }

    // The fields follow the SELECT order of lastLogRow, and the money columns are in fen.
    struct LogRow {
        std::string kind, serial, card, address, cashier;
        int64_t cash, bank, balance, pointsUsed, recharge, amount;
    };
    // Taking the highest id gives the row written by the most recent booking.
    LogRow lastLogRow() {
        Server::Statement row = m_db.prepare(
            "SELECT kind, serial_number, card_number, counter_address, cashier, cash_fen, bank_fen, balance_fen,"
            " points_used, recharge_fen, amount_fen FROM booking_log ORDER BY id DESC LIMIT 1");
        EXPECT_TRUE(row.step());
        return {row.columnText(0), row.columnText(1), row.columnText(2), row.columnText(3), row.columnText(4),
                row.columnInt(5),  row.columnInt(6),  row.columnInt(7),  row.columnInt(8),  row.columnInt(9),
                row.columnInt(10)};
    }
};

// Each consume kind should fill exactly one payment column. Kind 1 fills balance, 5 and 3 fill
// cash, 6 and 4 fill bank, and 2 fills points_used and logs as "redeem_points". Walk-in kinds 3
// and 4 use card "000000".
TEST_F(BookingLogTest, EachPaymentOfAConsumptionLandsInItsOwnColumnWithTheCounterAndCashier) {
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM booking_log"), 0) << "the demo seed is not logged";
    struct Case {
        const char* what;
        uint8_t kind;
        const char* card;
        const char* yuan;
        uint32_t points;
        const char* loggedKind;
        int64_t cash, bank, balance, pointsUsed;
    } cases[] = {
        {"card balance", 1, "100002", "10.00", 0, "consume", 0, 0, 1000, 0},
        {"member cash", 5, "100002", "20.00", 0, "consume", 2000, 0, 0, 0},
        {"member bank card", 6, "100002", "30.50", 0, "consume", 0, 3050, 0, 0},
        {"walk-in cash", 3, "000000", "40.00", 0, "consume", 4000, 0, 0, 0},
        {"walk-in bank card", 4, "000000", "50.00", 0, "consume", 0, 5000, 0, 0},
        {"points redemption", 2, "100003", "0.00", 100, "redeem_points", 0, 0, 0, 100},
    };
    for (const Case& c : cases) {
        // Selector 1 is sent, and the fixture checks that the reply echoes it.
        auto reply = call<Command::Consume>(consume(c.kind, c.card, c.yuan, c.points), 1);
        ASSERT_TRUE(reply) << c.what;
        ASSERT_EQ(reply->result, 0) << c.what;
        LogRow row = lastLogRow();
        EXPECT_EQ(row.kind, c.loggedKind) << c.what;
        EXPECT_EQ(row.serial, reply->serialNumber) << c.what;
        EXPECT_EQ(row.card, c.card) << c.what;
        EXPECT_EQ(row.address, "10.1.2.3") << c.what;
        EXPECT_EQ(row.cashier, Server::Demo::kCashierName) << c.what;
        EXPECT_EQ(row.cash, c.cash) << c.what;
        EXPECT_EQ(row.bank, c.bank) << c.what;
        EXPECT_EQ(row.balance, c.balance) << c.what;
        EXPECT_EQ(row.pointsUsed, c.pointsUsed) << c.what;
        EXPECT_EQ(row.recharge, 0) << c.what;
    }
    // The totals follow from the cases: cash is 2000 + 4000 = 6000, bank is 3050 + 5000 = 8050,
    // and balance plus points is 1000 + 100 = 1100, over six bookings.
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM booking_log"), 6);
    // The day's summary by counter and cashier adds up the same.
    EXPECT_EQ(queryInt("SELECT SUM(cash_fen) FROM booking_takings WHERE counter_address = '10.1.2.3'"), 6000);
    EXPECT_EQ(queryInt("SELECT SUM(bank_fen) FROM booking_takings WHERE cashier = 'cashier'"), 8050);
    EXPECT_EQ(queryInt("SELECT SUM(balance_fen) + SUM(points_used) FROM booking_takings"), 1100);
    EXPECT_EQ(queryInt("SELECT SUM(bookings) FROM booking_takings"), 6);
}

// The recharge is 10000 fen with a 2000 fen bonus. The digest text holds the card followed by both
// amounts as two-decimal yuan, "100.00" and "20.00". Only the 10000 paid in should reach the
// recharge column.
TEST_F(BookingLogTest, ARechargeIsLoggedAsPaidInWithoutItsBonus) {
    Protocol::RechargeRequest request;
    request.merchantCode = m_info.merchantCode;
    request.shopCode = m_info.shopCode;
    request.payKind = 1;
    request.cardNumber = "100002";
    request.authKind = 2;
    request.rechargeAmount = 10000;
    request.bonusAmount = 2000;
    request.operatorName = Server::Demo::kCashierName;
    request.checkDigest = Md5Hex("100002100.0020.00" + Md5Hex(""));
    auto reply = call<Command::Recharge>(request);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->result, 0);
    LogRow row = lastLogRow();
    EXPECT_EQ(row.kind, "recharge");
    EXPECT_EQ(row.recharge, 10000);
    EXPECT_EQ(row.cash + row.bank + row.balance, 0) << "a recharge is not takings";
}

TEST_F(BookingLogTest, ARefusedOrFailedBookingLeavesNoLogRow) {
    // 999.00 yuan is 99900 fen charged against the card balance. The reply must be a refusal, and
    // the log must stay empty.
    Protocol::ConsumeRequest tooMuch = consume(1, "100002", "999.00", 0);  // more than the balance
    auto reply = call<Command::Consume>(tooMuch, 1);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->result, 0);
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM booking_log"), 0);
}

}  // namespace
}  // namespace ServerTest
