#include "common/Md5.h"
#include "tests/server/BackOfficeFixture.h"

using namespace ServerTest;
using Protocol::Command;

namespace {

class SessionHandlersTest : public BackOfficeFixture {
protected:
    uint8_t loginResult(const std::string& user, const std::string& password, uint8_t type = 2) {
        Server::ClientSession fresh;
        std::swap(fresh, m_session);
        auto reply = call<Command::Login>({user, WexoCommon::LoginPasswordDigest(user, password), type});
        std::swap(fresh, m_session);
        return reply ? reply->result : 255;
    }
};

}  // namespace

TEST_F(SessionHandlersTest, LoginFillsTheSession) {
    EXPECT_EQ(m_info.merchantCode, Server::Demo::kMerchantCode);
    EXPECT_EQ(m_info.shopCode, Server::Demo::kShopCode);
    EXPECT_EQ(m_info.memberService, m_config.memberService);
    EXPECT_EQ(m_info.storeService, m_config.storeService);
    EXPECT_EQ(m_info.modeFlags & 0x3C000u, 0x3C000u);
    EXPECT_TRUE(m_session.loggedIn);
}

TEST_F(SessionHandlersTest, LoginRefusalsCarryTheirCodes) {
    EXPECT_EQ(loginResult("nobody", "123456"), 1);
    EXPECT_EQ(loginResult(Server::Demo::kCashierName, "wrong"), 2);
    EXPECT_EQ(loginResult(Server::Demo::kCashierName, Server::Demo::kCashierPassword, 1), 5);
    struct Case {
        const char* sql;
        uint8_t expected;
    } cases[] = {
        {"UPDATE users SET status = 1", 3},     {"UPDATE users SET status = 2", 4},
        {"UPDATE merchants SET status = 1", 7}, {"UPDATE merchants SET status = 2", 8},
        {"UPDATE merchants SET status = 3", 11}, {"UPDATE shops SET status = 1", 9},
        {"UPDATE shops SET status = 2", 10},    {"DELETE FROM merchants", 6},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(m_db.exec("SAVEPOINT s")) << m_db.error();
        ASSERT_TRUE(m_db.exec(c.sql)) << m_db.error();
        EXPECT_EQ(loginResult(Server::Demo::kCashierName, Server::Demo::kCashierPassword), c.expected) << c.sql;
        ASSERT_TRUE(m_db.exec("ROLLBACK TO s; RELEASE s")) << m_db.error();
    }
}

TEST_F(SessionHandlersTest, RequestsBeforeLoginCloseTheConnection) {
    m_session = Server::ClientSession{};
    Protocol::GetPointsRulesRequest request;
    std::vector<uint8_t> packet(1024);
    size_t length = packet.size();
    ASSERT_EQ(Protocol::PackMessage(Protocol::OuterHeader{6, m_config.storeService},
                                    Protocol::InnerHeader{12, 0, 0x0100, 112}, &request, 1, packet.data(), length),
              Protocol::kCodecOk);
    packet.resize(length);
    EXPECT_TRUE(exchange(packet).empty());
    EXPECT_TRUE(m_lastHandled.closeConnection);
}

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
    ASSERT_EQ(addresses->addresses.items.size(), 1u);
    EXPECT_EQ(addresses->addresses.items[0].address, "127.0.0.1");
    auto rules = call<Command::GetPointsRules>({"*", m_info.merchantCode, m_info.shopCode});
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->rules.items.size(), 2u);
    EXPECT_EQ(rules->rules.items[0].ruleKind, 1);
    // Another merchant's codes in the body do not reach another merchant's data.
    auto foreign = call<Command::GetPointsRules>({"*", "OTHER", m_info.shopCode});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->rules.items.size(), 2u);
}
