// Limits on guessing passwords, against the back office as a process: member card passwords (per card, and
// per connection in a row) and LOGIN (per user name and per address), the counts kept across a restart,
// the locks ended by the test clock, one log line per lock and no secret in the log.
#include <memory>

#include "testkit/protocol/LiveBackOffice.h"
#include "tests/e2e/CashierRequests.h"

using namespace E2E;

namespace {

// Each search starts one byte past the previous match, so overlapping matches count: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A use of a package item by member id (the item need not exist: the password is checked first).
std::vector<uint8_t> packageItemUsePacket(const std::string& memberId, const std::string& password) {
    Protocol::PackageItemConsumeRequest request;
    request.merchantCode = "M0001";
    request.shopCode = "S01";
    request.memberId = memberId;
    // This key matches nothing in the demo data; the test relies on the password check coming
    // before the item lookup.
    request.itemKey = "999999";
    request.quantity = 1;
    request.passwordDigest = WexoCommon::Md5Hex(password);
    request.operatorName = "cashier";
    return RequestPacket<Protocol::Command::PackageItemConsume>(DemoSession(), request);
}

// Card payment and package item use report a wrong password with different result codes.
constexpr int kWrongPaymentPassword = 4;
constexpr int kWrongPackagePassword = 8;

}  // namespace

TEST(CardPasswordLimit, TheSixthPasswordOfACardAfterFiveWrongOnesIsRefusedUntilTheLockEnds) {
    TestFolder folder("e2e-card-lock");
    const std::filesystem::path database = folder.path() / "back-office.db", log = folder.path() / "server.log";
    ServerProcess server(database.string(), {}, log.string());
    ASSERT_TRUE(server.running());
    // The package item request names the member by id rather than by card number, so the id is
    // read from the database.
    const std::string memberId = std::to_string(QueryInt(database, "SELECT id FROM members WHERE card_number = '100001'"));
    // The balance is kept so the test can show that no refused request moved money.
    const int64_t balanceBefore = QueryInt(database, "SELECT balance_fen FROM members WHERE card_number = '100001'");
    RawClient counter(server.port());
    ASSERT_EQ(ResultOf(counter, LoginPacket()), 0);
    // Passwords "000000" to "000004" are all wrong, and the fifth one starts the lock on card
    // 100001.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(ResultOf(counter, CardPaymentPacket("100001", 100, "00000" + std::to_string(i))), kWrongPaymentPassword);
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
        int result;
    } locked[] = {
        {"the right password for a payment", CardPaymentPacket("100001", 100, "123456"), kWrongPaymentPassword},
        {"the right password for a package item", packageItemUsePacket(memberId, "123456"), kWrongPackagePassword},
        {"another card", CardPaymentPacket("100011", 100, ""), 0},
    };
    // During the lock, the right password is answered as wrong through both commands. Another card
    // on the same connection still pays, so the lock is on the card and not on the connection.
    for (const Case& c : locked) EXPECT_EQ(ResultOf(counter, c.packet), c.result) << c.what;
    EXPECT_EQ(QueryInt(database, "SELECT balance_fen FROM members WHERE card_number = '100001'"), balanceBefore);

    // This moves the server's test clock 900 seconds ahead, which is enough to end a lock of the
    // default length.
    ASSERT_TRUE(server.advanceClock(15 * 60));
    EXPECT_EQ(ResultOf(counter, CardPaymentPacket("100001", 100, "123456")), 0) << "the lock has ended";
    // Exactly 100 fen is taken, which shows the payment really ran once the lock had ended.
    EXPECT_EQ(QueryInt(database, "SELECT balance_fen FROM members WHERE card_number = '100001'"), balanceBefore - 100);

    const std::string text = FileText(log);
    // Exactly one lock line is expected, even though three more requests were refused while the
    // lock held.
    EXPECT_EQ(occurrences(text, "card 100001 (M0001): password requests refused until "), 1u) << text;
    EXPECT_NE(text.find(" after 5 wrong passwords"), std::string::npos) << text;
    EXPECT_EQ(text.find(WexoCommon::Md5Hex("123456")), std::string::npos) << "no digest in the log";
}

TEST(CardPasswordLimit, TwentyWrongCardPasswordsInARowCloseTheConnection) {
    ServerProcess server(":memory:");
    ASSERT_TRUE(server.running());
    RawClient counter(server.port());
    ASSERT_EQ(ResultOf(counter, LoginPacket()), 0);
    // 19 wrong ones spread over six cards (no card reaches its own lock), one success, 19 more on one card
    // (locked after five, refused as wrong from then on): the success broke the row.
    const std::vector<std::string> cards{"100011", "100012", "100013", "100014", "100015", "100016"};
    // With i % 6, the 19 wrong passwords go 4, 3, 3, 3, 3, 3 over the six cards, so no card
    // reaches five.
    for (size_t i = 0; i < 19; ++i)
        ASSERT_EQ(ResultOf(counter, CardPaymentPacket(cards[i % cards.size()], 100, "654321")), kWrongPaymentPassword) << i;
    // A successful payment from a different card ends the run of wrong passwords.
    ASSERT_EQ(ResultOf(counter, CardPaymentPacket("100002", 100, "")), 0);
    // After five of these, card 100001 is locked, yet each refusal still counts toward the
    // connection's run.
    for (int i = 0; i < 19; ++i)
        ASSERT_EQ(ResultOf(counter, CardPaymentPacket("100001", 100, "654321")), kWrongPaymentPassword) << i;
    ASSERT_TRUE(Answered(counter, MemberQueryPacket())) << "open after 19 in a row";
    // This is the 20th wrong password in a row: it is still answered, and then the connection
    // closes.
    EXPECT_EQ(ResultOf(counter, CardPaymentPacket("100001", 100, "654321")), kWrongPaymentPassword);
    EXPECT_TRUE(counter.closedByServer(10s)) << "closed after the 20th";
}

TEST(LoginLimit, FailuresPerUserNameAndPerAddressLockLoginsAcrossARestartUntilTheLockEnds) {
    TestFolder folder("e2e-login-lock");
    const std::filesystem::path database = folder.path() / "back-office.db", log = folder.path() / "server.log";
    // The server is held through a pointer so that it can be killed and replaced by a new process
    // on the same database.
    auto server = std::make_unique<ServerProcess>(database.string(), std::vector<std::string>{}, log.string());
    ASSERT_TRUE(server->running());
    constexpr int kWrongPassword = 2, kNoSuchUser = 1;
    {
        RawClient guesser(server->port());
        for (int i = 0; i < 5; ++i) ASSERT_EQ(ResultOf(guesser, LoginPacket("cashier", "guess" + std::to_string(i))), kWrongPassword);
        RawClient addresses(server->port(), "127.0.0.3");
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(ResultOf(addresses, LoginPacket("nobody" + std::to_string(i), "x")), kNoSuchUser);
    }
    const std::string firstLog = FileText(log);
    EXPECT_EQ(occurrences(firstLog, "sign-in as cashier (protocol) refused until "), 1u) << firstLog;
    EXPECT_EQ(occurrences(firstLog, "sign-in from 127.0.0.3 (protocol) refused until "), 1u) << firstLog;
    EXPECT_EQ(firstLog.find(WexoCommon::LoginPasswordDigest("cashier", "guess0")), std::string::npos);

    struct Case {
        const char* what;
        const char* from;
        const char* user;
        int result;
    } cases[] = {
        {"the locked user from its address", "127.0.0.1", "cashier", kWrongPassword},
        {"the locked user from another address", "127.0.0.5", "cashier", kWrongPassword},
        {"the locked address", "127.0.0.3", "cashier", kWrongPassword},
    };
    auto expectAll = [&](const char* when) {
        for (const Case& c : cases) {
            RawClient client(server->port(), c.from);
            EXPECT_EQ(ResultOf(client, LoginPacket(c.user, "123456")), c.result) << c.what << " " << when;
        }
    };
    expectAll("at once");
    // The new process gets no log argument, so the locks it honours must come from the database
    // file.
    server->kill();
    server = std::make_unique<ServerProcess>(database.string());
    ASSERT_TRUE(server->running());
    expectAll("after a restart");
    ASSERT_TRUE(server->advanceClock(15 * 60));
    // Once the clock has moved 15 minutes on, the right password is expected to succeed from every
    // address.
    for (Case& c : cases) c.result = 0;
    expectAll("when the locks have ended");
}

TEST(LoginLimit, TheOptionsChangeTheLimits) {
    // Two tries and one minute replace the limits of five tries and 15 minutes seen in the other
    // tests.
    ServerProcess server(":memory:", {"--lockout-tries", "2", "--lockout-minutes", "1"});
    ASSERT_TRUE(server.running());
    RawClient client(server.port());
    EXPECT_EQ(ResultOf(client, LoginPacket("cashier", "wrong")), 2);
    EXPECT_EQ(ResultOf(client, LoginPacket("cashier", "wrong")), 2);
    // The right password, given after two wrong ones, is still refused with code 2.
    EXPECT_EQ(ResultOf(client, LoginPacket("cashier", "123456")), 2) << "locked after two";
    ASSERT_TRUE(server.advanceClock(60));
    EXPECT_EQ(ResultOf(client, LoginPacket("cashier", "123456")), 0) << "for one minute";
}
