// Which connection may go on with a login without logging in, and how long a session lasts: the back
// office as a process, raw connections of the demo cashier from loopback addresses, the test clock.
#include <memory>
#include <regex>

#include "testkit/protocol/LiveBackOffice.h"
#include "tests/e2e/CashierRequests.h"

using namespace E2E;

namespace {

// Undo for the password cases: it writes a fixed digest back over 'changed', so the next case can
// log in again.
constexpr const char* kPasswordBack = "UPDATE users SET password_md5 = 'e14fcd72fc01736928c70c08a0328de5'";

}  // namespace

// Each case logs the cashier in, uses the session once and may drop the connection. It then
// applies a change and moves the server's clock. Finally a fresh connection from `from` sends a
// member query without logging in; an answer means it went on with the cashier's login.
TEST(SessionResume, OnlyTheFirstConnectionFromTheAddressOfALostConnectionGoesOnWithItsLogin) {
    TestFolder folder("e2e-resume-rules");
    const std::filesystem::path database = folder.path() / "back-office.db", log = folder.path() / "server.log";
    ServerProcess server(database.string(), {}, log.string());
    ASSERT_TRUE(server.running());
    // `sql` and `undo` are empty for the cases that change nothing in the database. `clockAdvance`
    // is in seconds: 91 for the silent connection, and 31 * 60 = 1860 for the late taker.
    struct Case {
        const char* what;
        bool cashierStaysConnected;
        const char* from;
        const char* sql;
        const char* undo;
        int64_t clockAdvance;
        bool resumed;
    } cases[] = {
        {"the cashier's connection still open", true, "127.0.0.1", "", "", 0, false},
        {"the cashier's connection lost", false, "127.0.0.1", "", "", 0, true},
        {"the cashier's connection silent for 91 s", true, "127.0.0.1", "", "", 91, true},
        {"another address", false, "127.0.0.2", "", "", 0, false},
        {"31 minutes after the loss", false, "127.0.0.1", "", "", 31 * 60, false},
        {"the user disabled since", false, "127.0.0.1", "UPDATE users SET status = 1", "UPDATE users SET status = 0",
         0, false},
        {"the merchant disabled since", false, "127.0.0.1", "UPDATE merchants SET status = 1",
         "UPDATE merchants SET status = 0", 0, false},
        {"the shop disabled since", false, "127.0.0.1", "UPDATE shops SET status = 1", "UPDATE shops SET status = 0",
         0, false},
        {"the password changed since", false, "127.0.0.1", "UPDATE users SET password_md5 = 'changed'", kPasswordBack,
         0, false},
    };
    // The cases share one server and one database, so each must undo its change before the next
    // logs in.
    for (const Case& c : cases) {
        auto cashier = std::make_unique<RawClient>(server.port());
        ASSERT_EQ(ResultOf(*cashier, LoginPacket()), 0) << c.what;
        // A request answered before the loss shows the session was in use, not only logged in.
        ASSERT_TRUE(Answered(*cashier, MemberQueryPacket())) << c.what;
        // Dropping the client closes its socket: that is the lost connection. In the cases where
        // it stays open, `cashier` is still set further down.
        if (!c.cashierStaysConnected) cashier.reset();
        ASSERT_EQ(ExecSql(database, c.sql), "") << c.what;
        // Most cases pass 0. The "silent for 91 s" case keeps the cashier connected, and it still
        // expects a resume.
        ASSERT_TRUE(server.advanceClock(c.clockAdvance)) << c.what;

        RawClient taker(server.port(), c.from);
        EXPECT_EQ(Answered(taker, MemberQueryPacket()), c.resumed) << c.what;
        if (c.resumed) {
            // A resume is taken once: a second connection from the same address, again without
            // logging in, is refused and closed.
            RawClient second(server.port(), c.from);
            EXPECT_FALSE(Answered(second, MemberQueryPacket())) << c.what << ": a second connection";
            EXPECT_TRUE(second.closedByServer(10s)) << c.what;
            if (cashier) {
                // In the silent case the old connection is still open on the cashier's side; the
                // takeover ends it.
                EXPECT_TRUE(cashier->closedByServer(10s)) << c.what << ": the half-open connection";
            }
            EXPECT_TRUE(Answered(taker, MemberQueryPacket())) << c.what << ": the taker goes on";
        } else {
            // When the taker is refused, the server closes it, and a cashier still connected keeps
            // its session.
            EXPECT_TRUE(taker.closedByServer(10s)) << c.what;
            if (cashier) {
                EXPECT_TRUE(Answered(*cashier, MemberQueryPacket())) << c.what << ": the cashier goes on";
            }
        }
        // Runs before the check below, so that any refusal there comes from the login being gone,
        // not from the disabled status.
        ASSERT_EQ(ExecSql(database, c.undo), "") << c.what;
        if (!c.resumed && !c.cashierStaysConnected && std::string(c.from) == "127.0.0.1") {
            // The login no longer qualified: it was deleted, not merely passed over.
            RawClient later(server.port());
            EXPECT_FALSE(Answered(later, MemberQueryPacket())) << c.what << ": the login was kept";
        }
    }
    // One line per resume: the address, the user and how long after the loss (about 0 s and 91 s here).
    const std::string text = FileText(log);
    // Only the two resumed cases log such a line. The group captures the seconds since the loss.
    const std::regex line(R"( resumed the session of cashier \(M0001/S01\) for 127\.0\.0\.1, (\d+) s after its connection was lost)");
    std::vector<int> seconds;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        seconds.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(seconds.size(), 2u) << text;
    // The lost-connection case resumes right away; up to 5 s is allowed for the run.
    EXPECT_LE(seconds[0], 5) << text;
    // The silent case moved the clock 91 s, so it logs at least 91, with 5 s of slack on top.
    EXPECT_GE(seconds[1], 91) << text;
    EXPECT_LE(seconds[1], 96) << text;
}

// The server process is killed while the cashier's connection is open. A new process on the same
// port and database must still accept one reconnect without a login.
TEST(SessionResume, ARestartEndsEveryConnectionAndKeepsTheLoginsForTheirReconnect) {
    TestFolder folder("e2e-resume-restart");
    const std::filesystem::path database = folder.path() / "back-office.db";
    auto server = std::make_unique<ServerProcess>(database.string());
    ASSERT_TRUE(server->running());
    const uint16_t port = server->port();
    {
        RawClient cashier(port);
        ASSERT_EQ(ResultOf(cashier, LoginPacket()), 0);
        // The server dies while the client is still in scope, so the connection is never closed in
        // an orderly way.
        server->kill();  // the cashier's connection is still open when the back office dies
    }
    // `--port` reuses the old port so the reconnect reaches the new process.
    server = std::make_unique<ServerProcess>(database.string(), std::vector<std::string>{"--port", std::to_string(port)});
    ASSERT_TRUE(server->running());
    RawClient reconnect(port);
    EXPECT_TRUE(Answered(reconnect, MemberQueryPacket()));
    RawClient another(port);
    EXPECT_FALSE(Answered(another, MemberQueryPacket())) << "resumed once";
    // The login survived the restart in the database's resumable_logins table; exactly one row is
    // expected there.
    EXPECT_EQ(QueryInt(database, "SELECT COUNT(*) FROM resumable_logins"), 1);
}

TEST(SessionResume, ResumingSwitchedOffClosesEveryConnectionThatDidNotLogIn) {
    // `--resume-minutes 0` turns resuming off; the database is in memory.
    ServerProcess server(":memory:", {"--resume-minutes", "0"});
    ASSERT_TRUE(server.running());
    {
        RawClient cashier(server.port());
        ASSERT_EQ(ResultOf(cashier, LoginPacket()), 0);
    }
    RawClient taker(server.port());
    EXPECT_FALSE(Answered(taker, MemberQueryPacket()));
    EXPECT_TRUE(taker.closedByServer(10s));
}

TEST(SessionStanding, AnOpenSessionWhoseUserMerchantOrShopIsNoLongerEnabledIsClosedAtItsNextRequest) {
    TestFolder folder("e2e-standing");
    const std::filesystem::path database = folder.path() / "back-office.db", log = folder.path() / "server.log";
    ServerProcess server(database.string(), {}, log.string());
    ASSERT_TRUE(server.running());
    struct Case {
        const char* what;
        const char* sql;
        const char* undo;
        const char* logged;
    } cases[] = {
        {"user disabled", "UPDATE users SET status = 1", "UPDATE users SET status = 0", "the user is disabled"},
        {"user deleted", "UPDATE users SET status = 2", "UPDATE users SET status = 0", "the user is disabled"},
        {"merchant disabled", "UPDATE merchants SET status = 1", "UPDATE merchants SET status = 0",
         "the merchant is disabled"},
        {"shop disabled", "UPDATE shops SET status = 1", "UPDATE shops SET status = 0", "the shop is disabled"},
        {"password changed", "UPDATE users SET password_md5 = 'changed'", kPasswordBack,
         "the user's password has changed"},
    };
    // Counted once before the loop: none of the refused payments below may add a booking.
    const int64_t bookingsBefore = QueryInt(database, "SELECT COUNT(*) FROM member_bookings");
    for (const Case& c : cases) {
        // Two sessions of the cashier, from two addresses; both end at their next request.
        RawClient first(server.port()), second(server.port(), "127.0.0.2");
        ASSERT_EQ(ResultOf(first, LoginPacket()), 0) << c.what;
        ASSERT_EQ(ResultOf(second, LoginPacket()), 0) << c.what;
        ASSERT_TRUE(Answered(first, MemberQueryPacket())) << c.what;
        ASSERT_EQ(ExecSql(database, c.sql), "") << c.what;
        for (RawClient* client : {&first, &second}) {
            // The change hits between requests, so the next request, here a card payment, is
            // refused rather than answered.
            EXPECT_FALSE(Answered(*client, CardPaymentPacket("100011", 100, ""))) << c.what;
            EXPECT_TRUE(client->closedByServer(10s)) << c.what;
        }
        ASSERT_EQ(ExecSql(database, c.undo), "") << c.what;
        const std::string text = FileText(log);
        EXPECT_NE(text.find("closed the session of cashier (M0001/S01) for 127.0.0.2: " + std::string(c.logged)),
                  std::string::npos)
            << c.what << "\n" << text;
    }
    EXPECT_EQ(QueryInt(database, "SELECT COUNT(*) FROM member_bookings"), bookingsBefore)
        << "nothing booked after the change";
}
