// Drives the back office in process: packs a request as the cashier would, hands the packet to BackOffice,
// parses the reply. The database is a fresh in-memory one with the demo data, and the session is logged in
// as the demo cashier unless a test logs out.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/Md5.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "server/BackOffice.h"
#include "server/data/DataAreas.h"
#include "server/data/DemoMerchant.h"

namespace ServerTest {

class BackOfficeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_db.open(":memory:")) << m_db.error();
        ASSERT_TRUE(Server::CreateSchema(m_db)) << m_db.error();
        ASSERT_TRUE(Server::SeedDemo(m_db, Server::SeedOptions{})) << m_db.error();
        m_session.peerAddress = "127.0.0.1";
        Protocol::LoginRequest login{Server::Demo::kCashierName,
                                     WexoCommon::LoginPasswordDigest(Server::Demo::kCashierName,
                                                                     Server::Demo::kCashierPassword),
                                     2};
        std::optional<Protocol::SessionInfo> info = call<Protocol::Command::Login>(login);
        ASSERT_TRUE(info.has_value());
        ASSERT_EQ(info->result, 0);
        m_info = *info;
    }

    // The raw reply packet of one request packet (empty when the back office sends nothing).
    std::vector<uint8_t> exchange(const std::vector<uint8_t>& packet) {
        Server::HandledRequest handled = m_backOffice.handle(m_session, packet.data(), packet.size());
        m_lastHandled = handled;
        return handled.reply;
    }

    // Packs `request` for command C with the session's service codes, runs it, and parses the reply with
    // capacity `capacity`. nullopt when no reply came or it did not parse (a test failure is recorded).
    template <Protocol::Command C>
    std::optional<typename Protocol::CommandTraits<C>::Reply> call(
        const typename Protocol::CommandTraits<C>::Request& request, uint32_t selector = 0,
        int capacity = 100000) {
        using Traits = Protocol::CommandTraits<C>;
        Protocol::OuterHeader outer{6, serviceFor(Traits::kind)};
        std::vector<uint8_t> reply = exchange(packet<C>(request, selector));
        if (reply.size() < Protocol::kHeadersSize) {
            ADD_FAILURE() << Traits::name << ": no reply";
            return std::nullopt;
        }
        Protocol::OuterHeader replyOuter;
        Protocol::InnerHeader replyInner;
        Protocol::ReadOuterHeader(reply.data(), replyOuter);
        Protocol::ReadInnerHeader(reply.data() + 6, replyInner);
        EXPECT_EQ(replyOuter.totalLength, reply.size());
        EXPECT_EQ(replyOuter.service, outer.service);
        EXPECT_EQ(replyInner.command, Traits::code);
        EXPECT_EQ(replyInner.selector, selector);
        typename Traits::Reply parsed;
        int count = capacity;
        int rc = Protocol::ParseMessage(reply.data() + Protocol::kHeadersSize, reply.size() - Protocol::kHeadersSize,
                                        &parsed, count);
        if (rc != Protocol::kCodecOk) {
            ADD_FAILURE() << Traits::name << ": reply does not parse (" << rc << ")";
            return std::nullopt;
        }
        return parsed;
    }

    // The request packet of command C with the session's service codes.
    template <Protocol::Command C>
    std::vector<uint8_t> packet(const typename Protocol::CommandTraits<C>::Request& request,
                                uint32_t selector = 0) const {
        using Traits = Protocol::CommandTraits<C>;
        std::vector<uint8_t> bytes(1 << 20);
        size_t length = bytes.size();
        Protocol::OuterHeader outer{6, serviceFor(Traits::kind)};
        Protocol::InnerHeader inner{12, selector, Traits::version, Traits::code};
        EXPECT_EQ(Protocol::PackMessage(outer, inner, &request, 1, bytes.data(), length), Protocol::kCodecOk);
        bytes.resize(length);
        return bytes;
    }

    uint16_t serviceFor(Protocol::ServiceKind kind) const {
        switch (kind) {
            case Protocol::ServiceKind::Login: return Protocol::kServiceLogin;
            case Protocol::ServiceKind::Member: return m_config.memberService;
            case Protocol::ServiceKind::Store: return m_config.storeService;
        }
        return 0;
    }

    // One integer from the database (for checking stored state).
    int64_t queryInt(const std::string& sql) {
        Server::Statement statement = m_db.prepare(sql);
        int64_t value = statement.step() ? statement.columnInt(0) : -1;
        statement.reset();
        return value;
    }

    Server::Database m_db;
    Server::ServerConfig m_config;
    Server::ServerClock m_clock;
    Server::BackOffice m_backOffice{m_db, m_config, m_clock};
    Server::ClientSession m_session;
    Server::HandledRequest m_lastHandled;
    Protocol::SessionInfo m_info;
};

}  // namespace ServerTest
