/*
 * Exercises the back office's session handling through BackOfficeFixture, reusing its logged-in
 * session m_session, database m_db, config and clock. Login refusals are checked by swapping a
 * blank session in around a Login call, so the fixture's own login survives each attempt. First
 * requests of new connections go to a separate BackOffice built on the same database, so only a
 * stored resumable login can let them through. Cases that change database rows undo them and log
 * in again, because the next case reads the resumable login row that a login writes.
 */
#include "common/Md5.h"
#include "tests/server/BackOfficeFixture.h"

using namespace ServerTest;
using Protocol::Command;

namespace {

class SessionHandlersTest : public BackOfficeFixture {
protected:
    // Returns the Login reply's result code, or 255 when no reply came back. The two swaps put a
    // blank session in m_session for the call and then restore the fixture's logged-in one, so a
    // refused login leaves m_session as it was.
    uint8_t loginResult(const std::string& user, const std::string& password, uint8_t type = 2) {
        Server::ClientSession fresh;
        std::swap(fresh, m_session);
        auto reply = call<Command::Login>({user, WexoCommon::LoginPasswordDigest(user, password), type});
        std::swap(fresh, m_session);
        return reply ? reply->result : 255;
    }

    // What the first request of a new connection from `address` gets from a back office started anew (so
    // no connection holds the login any more); the connection's session is kept in m_newSession.
    Server::HandledRequest firstRequest(const std::string& address, const std::vector<uint8_t>& packet,
                                        int resumeMinutes = 30) {
        // A copy of m_config lets one case set resumeMinutes to 0 without touching the fixture's
        // own back office.
        Server::ServerConfig config = m_config;
        config.resumeMinutes = resumeMinutes;
        // This BackOffice reads the same m_db, so the resumable_logins rows written by the
        // fixture's login are visible to it.
        Server::BackOffice backOffice(m_db, config, m_clock);
        // Reset so the loggedIn and resumed flags of an earlier call do not carry over;
        // peerAddress is the address the resume lookup matches.
        m_newSession = Server::ClientSession{};
        m_newSession.peerAddress = address;
        return backOffice.handle(m_newSession, packet.data(), packet.size());
    }
    // Builds the member query the resume tests send; only the merchant code varies, so one case
    // can name another merchant.
    Protocol::QueryMemberRequest cardQuery(const std::string& merchantCode) const {
        Protocol::QueryMemberRequest request;
        request.queryKind = 8;
        request.merchantCode = merchantCode;
        request.queryText = "100001";
        return request;
    }

    // Session of the most recent firstRequest connection, kept so a test can read its resumed
    // state or send further requests on it.
    Server::ClientSession m_newSession;
};

}  // namespace

// m_info holds the fixture's login reply. This checks that the merchant, shop and service settings
// match the demo data and config, and that every bit of the given mode-flag mask is set.
TEST_F(SessionHandlersTest, LoginFillsTheSession) {
    EXPECT_EQ(m_info.merchantCode, Server::Demo::kMerchantCode);
    EXPECT_EQ(m_info.shopCode, Server::Demo::kShopCode);
    EXPECT_EQ(m_info.memberService, m_config.memberService);
    EXPECT_EQ(m_info.storeService, m_config.storeService);
    EXPECT_EQ(m_info.modeFlags & 0x3C000u, 0x3C000u);
    EXPECT_TRUE(m_session.loggedIn);
}

// Each refusal has its own code: an unknown user gives 1, a wrong password 2, and login type 1
// instead of the default 2 gives 5.
TEST_F(SessionHandlersTest, LoginRefusalsCarryTheirCodes) {
    EXPECT_EQ(loginResult("nobody", "123456"), 1);
    EXPECT_EQ(loginResult(Server::Demo::kCashierName, "wrong"), 2);
    EXPECT_EQ(loginResult(Server::Demo::kCashierName, Server::Demo::kCashierPassword, 1), 5);
    struct Case {
        const char* sql;
        const char* undo;
        uint8_t expected;
    } cases[] = {
        {"UPDATE users SET status = 1", "UPDATE users SET status = 0", 3},
        {"UPDATE users SET status = 2", "UPDATE users SET status = 0", 4},
        {"UPDATE merchants SET status = 1", "UPDATE merchants SET status = 0", 7},
        {"UPDATE merchants SET status = 2", "UPDATE merchants SET status = 0", 8},
        {"UPDATE merchants SET status = 3", "UPDATE merchants SET status = 0", 11},
        {"UPDATE shops SET status = 1", "UPDATE shops SET status = 0", 9},
        {"UPDATE shops SET status = 2", "UPDATE shops SET status = 0", 10},
        {"UPDATE merchants SET code = 'GONE'", "UPDATE merchants SET code = 'M0001'", 6},
    };
    // Each change is undone before the next case, so only one reason for refusal is present at a
    // time; for example users.status 1 gives 3 and status 2 gives 4.
    for (const Case& c : cases) {
        ASSERT_TRUE(m_db.exec(c.sql)) << m_db.error();
        EXPECT_EQ(loginResult(Server::Demo::kCashierName, Server::Demo::kCashierPassword), c.expected) << c.sql;
        ASSERT_TRUE(m_db.exec(c.undo)) << m_db.error();
    }
}

// An empty session has no login, so this well-formed GetPointsRules request gets no reply bytes
// and the connection is marked for closing.
TEST_F(SessionHandlersTest, RequestsBeforeLoginCloseTheConnection) {
    m_session = Server::ClientSession{};
    Protocol::GetPointsRulesRequest request;
    std::vector<uint8_t> packet(1024);
    size_t length = packet.size();
    // PackMessage writes into the 1024-byte buffer and sets length to the bytes used; the resize
    // below trims the buffer to that length.
    ASSERT_EQ(Protocol::PackMessage(Protocol::OuterHeader{6, m_config.storeService},
                                    Protocol::InnerHeader{12, 0, 0x0100, 112}, &request, 1, packet.data(), length),
              Protocol::kCodecOk);
    packet.resize(length);
    EXPECT_TRUE(exchange(packet).empty());
    EXPECT_TRUE(m_lastHandled.closeConnection);
}

// Six-byte packets that differ in their last byte. Type 5 is answered with the peer address as a
// NUL-terminated string after six header bytes, type 6 gets a 14-byte reply and type 1 gets
// nothing.
TEST_F(SessionHandlersTest, ControlPacketsAnswerAddressAndKeepAlive) {
    std::vector<uint8_t> ipCheck{0, 0, 0, 6, 0, 5};
    std::vector<uint8_t> reply = exchange(ipCheck);
    EXPECT_EQ(std::string(reply.begin() + 6, reply.end()), std::string("127.0.0.1\0", 10));
    std::vector<uint8_t> keepAlive{0, 0, 0, 6, 0, 6};
    EXPECT_EQ(exchange(keepAlive).size(), 14u);
    std::vector<uint8_t> ignored{0, 0, 0, 6, 0, 1};
    EXPECT_TRUE(exchange(ignored).empty());
}

TEST_F(SessionHandlersTest, AddressesAndPointsRulesOfTheSessionMerchant) {
    auto addresses = call<Command::GetMerchantLoginIps>({m_info.merchantCode, m_info.shopCode});
    ASSERT_TRUE(addresses);
    // Exactly one login address is expected for the session's merchant and shop.
    ASSERT_EQ(addresses->addresses.items.size(), 1u);
    EXPECT_EQ(addresses->addresses.items[0].address, "127.0.0.1");
    auto rules = call<Command::GetPointsRules>({"*", m_info.merchantCode, m_info.shopCode});
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->rules.items.size(), 2u);
    EXPECT_EQ(rules->rules.items[0].ruleKind, 1);
    // Another merchant's codes in the body do not reach another merchant's data.
    auto foreign = call<Command::GetPointsRules>({"*", "OTHER", m_info.shopCode});
    ASSERT_TRUE(foreign);
    // The count matches the one for the session's own merchant code above.
    EXPECT_EQ(foreign->rules.items.size(), 2u);
}

// --- A new connection goes on with a lost login of its address ---

TEST_F(SessionHandlersTest, ANewConnectionFromTheAddressOfALoginGoesOnWithItsSession) {
    // The fixture's login left one resumable row for this address, user, merchant and shop, and
    // the resume below depends on it.
    EXPECT_EQ(queryInt("SELECT COUNT(*) FROM resumable_logins WHERE peer_address = '127.0.0.1'"
                       " AND user_name = 'cashier' AND merchant_code = 'M0001' AND shop_code = 'S01'"),
              1);
    // The fresh BackOffice has no logged-in connection, yet it answers because the address matches
    // that row.
    Server::HandledRequest handled = firstRequest("127.0.0.1", packet<Command::QueryMember>(cardQuery("M0001")));
    EXPECT_FALSE(handled.closeConnection);
    EXPECT_EQ(handled.command, "QUERY_MEMBER");
    ASSERT_GT(handled.reply.size(), Protocol::kHeadersSize);
    Protocol::QueryMemberReply reply;
    int capacity = 10;
    // The reply body starts after kHeadersSize bytes of headers.
    ASSERT_EQ(Protocol::ParseMessage(handled.reply.data() + Protocol::kHeadersSize,
                                     handled.reply.size() - Protocol::kHeadersSize, &reply, capacity),
              Protocol::kCodecOk);
    ASSERT_EQ(reply.members.items.size(), 1u);
    EXPECT_EQ(reply.members.items[0].cardNumber, "100001");
    EXPECT_TRUE(m_newSession.loggedIn);
    EXPECT_TRUE(m_newSession.resumed);
    EXPECT_EQ(m_newSession.userName, "cashier");
    EXPECT_EQ(m_newSession.merchantCode, "M0001");
    EXPECT_EQ(m_newSession.shopCode, "S01");
    // rfind at position 0 is a prefix check. The notice carries the number of seconds since the
    // connection was lost, between this prefix and the fixed ending checked next.
    EXPECT_EQ(handled.notice.rfind("resumed the session of cashier (M0001/S01) for 127.0.0.1, ", 0), 0u)
        << handled.notice;
    EXPECT_TRUE(handled.notice.ends_with(" s after its connection was lost")) << handled.notice;

    // A LOGIN on the new connection makes it an ordinary one.
    std::swap(m_session, m_newSession);
    // Swapping the resumed session into m_session lets call<> send on it; a full LOGIN then clears
    // the resumed flag.
    auto login = call<Command::Login>(
        {"cashier", WexoCommon::LoginPasswordDigest("cashier", Server::Demo::kCashierPassword), 2});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->result, 0);
    EXPECT_FALSE(m_session.resumed);
}

// Each case removes one condition for resuming. The first three leave the stored row in place; the
// rest find it invalid and delete it, as loginDeleted records. With resumeMinutes 30 the limit is
// 1800 seconds, so moving last_seen_at back by 1801 puts the row one second past it.
TEST_F(SessionHandlersTest, WithoutALostLoginOfTheSameScopeInGoodStandingTheFirstRequestClosesTheConnection) {
    struct Case {
        const char* what;
        const char* address;
        const char* merchantCode;
        int resumeMinutes;
        const char* sql;
        const char* undo;
        bool loginDeleted;
    } cases[] = {
        {"an address that never logged in", "127.0.0.2", "M0001", 30, "", "", false},
        {"resuming switched off", "127.0.0.1", "M0001", 0, "", "", false},
        {"another merchant's codes", "127.0.0.1", "OTHER", 30, "", "", false},
        {"a connection lost 30 minutes and a second ago", "127.0.0.1", "M0001", 30,
         "UPDATE resumable_logins SET last_seen_at = last_seen_at - 1801", "", true},
        {"a user disabled since", "127.0.0.1", "M0001", 30, "UPDATE users SET status = 1",
         "UPDATE users SET status = 0", true},
        {"a user moved to another shop", "127.0.0.1", "M0001", 30, "UPDATE users SET shop_code = 'S02'",
         "UPDATE users SET shop_code = 'S01'", true},
        {"a password changed since", "127.0.0.1", "M0001", 30, "UPDATE users SET password_md5 = 'changed'",
         "UPDATE users SET password_md5 = 'e14fcd72fc01736928c70c08a0328de5'", true},
        {"a shop disabled since", "127.0.0.1", "M0001", 30, "UPDATE shops SET status = 1",
         "UPDATE shops SET status = 0", true},
    };
    // Empty sql and undo strings still go through exec and must succeed. After each case the undo
    // restores the rows and a new LOGIN writes a fresh resumable row, so the next case starts with
    // exactly one.
    for (const Case& c : cases) {
        ASSERT_TRUE(m_db.exec(c.sql)) << m_db.error();
        Server::HandledRequest handled =
            firstRequest(c.address, packet<Command::QueryMember>(cardQuery(c.merchantCode)), c.resumeMinutes);
        EXPECT_TRUE(handled.closeConnection) << c.what;
        EXPECT_TRUE(handled.reply.empty()) << c.what;
        EXPECT_TRUE(handled.notice.empty()) << c.what;
        EXPECT_EQ(queryInt("SELECT COUNT(*) FROM resumable_logins WHERE peer_address = '127.0.0.1'"),
                  c.loginDeleted ? 0 : 1)
            << c.what;
        ASSERT_TRUE(m_db.exec(c.undo)) << m_db.error();
        auto login = call<Command::Login>(
            {"cashier", WexoCommon::LoginPasswordDigest("cashier", Server::Demo::kCashierPassword), 2});
        ASSERT_TRUE(login && login->result == 0) << c.what;
    }
    // The same request within the limit is answered.
    EXPECT_FALSE(firstRequest("127.0.0.1", packet<Command::QueryMember>(cardQuery("M0001"))).closeConnection);
}

// The first request names the login's shop S01 and is answered by resuming. m_newSession is then
// handed straight to the fixture's m_backOffice, so the shop check runs against the resumed
// session's scope.
TEST_F(SessionHandlersTest, AResumedSessionStaysInTheShopOfItsLogin) {
    Protocol::QueryProductRequest products;
    products.merchantCode = "M0001";
    products.shopCode = "S01";
    products.endRow = 5;
    ASSERT_FALSE(firstRequest("127.0.0.1", packet<Command::QueryProduct>(products)).closeConnection);
    // The next request of that connection names another shop: the connection is closed, nothing answered.
    products.shopCode = "S02";
    const std::vector<uint8_t> otherShop = packet<Command::QueryProduct>(products);
    Server::HandledRequest handled = m_backOffice.handle(m_newSession, otherShop.data(), otherShop.size());
    EXPECT_TRUE(handled.closeConnection);
    EXPECT_TRUE(handled.reply.empty());
    // The command label marks the refusal as a request outside the session, not as a handler
    // result.
    EXPECT_EQ(handled.command, "QUERY_PRODUCT(outside the session)");
    // A connection that logged in itself gets the handler's own answer instead.
    EXPECT_FALSE(m_backOffice.handle(m_session, otherShop.data(), otherShop.size()).closeConnection);
}
