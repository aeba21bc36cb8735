// A database that fails part-way through a request, at every point in turn (an interrupt injected after a
// growing number of SQLite steps): the request is refused, or its connection closed where the reply has no
// result, and nothing of it is kept. Never a list cut short that looks whole, never half a booking.
#include <sqlite3.h>


#include "common/Md5.h"
#include "protocol/ResultCodes.h"
#include "tests/server/BackOfficeFixture.h"

using namespace ServerTest;
using Protocol::Command;

namespace {

class StorageFailureTest : public BackOfficeFixture {
protected:
    // The SQLite call that is running `instructions` virtual machine steps from now fails, once.
    void failAfter(int instructions) {
        m_countdown = instructions;
        sqlite3_progress_handler(m_db.handle(), 1, &countDown, &m_countdown);
    }
    // Stops failing; true when the failure was injected since failAfter.
    bool injected() {
        sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
        return m_countdown <= 0;
    }
    // The next injection point: every one at first, then further apart.
    static int next(int after) { return after + 1 + after / 16; }

    static int countDown(void* countdown) { return --*static_cast<int*>(countdown) == 0 ? 1 : 0; }
    int m_countdown = 0;
};

TEST_F(StorageFailureTest, AListThatFailsPartWayIsNeverAnswered) {
    Protocol::QueryProductRequest request;
    request.merchantCode = m_info.merchantCode;
    request.shopCode = m_info.shopCode;
    request.endRow = 1000;
    const std::vector<uint8_t> packet = this->packet<Command::QueryProduct>(request);
    const std::vector<uint8_t> whole = exchange(packet);
    auto parsed = call<Command::QueryProduct>(request);
    ASSERT_TRUE(parsed);
    ASSERT_GT(parsed->products.items.size(), 3u);

    int failed = 0;
    for (int after = 1; after < 10000000; after = next(after)) {
        failAfter(after);
        const std::vector<uint8_t> reply = exchange(packet);
        if (!injected()) {
            EXPECT_EQ(reply, whole);
            break;
        }
        ++failed;
        EXPECT_TRUE(reply.empty()) << "failure after " << after << " steps";
        EXPECT_TRUE(m_lastHandled.closeConnection) << "failure after " << after << " steps";
    }
    EXPECT_GT(failed, 20);
    // The next request finds the database as before.
    EXPECT_EQ(exchange(packet), whole);
}

TEST_F(StorageFailureTest, ABookingThatFailsPartWayIsRefusedAndKeepsNothing) {
    // 100011: a stored-value card without a password, 100.00 yuan.
    const std::string card = "100011";
    Protocol::ConsumeRequest request;
    request.merchantCode = m_info.merchantCode;
    request.shopCode = m_info.shopCode;
    request.consumeKind = 1;
    request.cardNumber = card;
    request.authKind = 2;
    request.beforeDiscountAmount = request.payAmount = 100;  // fen
    request.discount1 = 1000;
    request.operatorName = "cashier";
    request.checkDigest = WexoCommon::Md5Hex(card + "1.00" + "0" + WexoCommon::Md5Hex(""));
    const std::string balance = "SELECT balance_fen FROM members WHERE card_number = '" + card + "'";
    const std::string bookings = "SELECT COUNT(*) FROM member_bookings";

    int failed = 0;
    for (int after = 1; after < 10000000; after = next(after)) {
        const int64_t balanceBefore = queryInt(balance), bookingsBefore = queryInt(bookings);
        failAfter(after);
        auto reply = call<Command::Consume>(request);
        const bool hit = injected();
        ASSERT_TRUE(reply) << "failure after " << after << " steps";
        if (hit) {
            ++failed;
            EXPECT_EQ(reply->result, Protocol::kStorageFailureResult)
                << "failure after " << after << " steps";
            EXPECT_EQ(queryInt(balance), balanceBefore) << "failure after " << after << " steps";
            EXPECT_EQ(queryInt(bookings), bookingsBefore) << "failure after " << after << " steps";
            continue;
        }
        EXPECT_EQ(reply->result, 0);
        EXPECT_EQ(queryInt(balance), balanceBefore - 100);
        EXPECT_EQ(queryInt(bookings), bookingsBefore + 1);
        break;
    }
    EXPECT_GT(failed, 20);
}

}  // namespace
