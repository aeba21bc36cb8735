// Reply routing by service range, command code and selector, and the dispatcher that applies it to whole
// packets, control packets included.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "protocol/ReplyDispatcher.h"

using namespace Protocol;

namespace {

// One routing expectation, where an empty expected value means the reply must be dropped.
struct RouteCase {
    uint16_t service;
    uint16_t code;
    uint32_t selector;
    std::optional<ReplyRoute> expected;
};

// All rows share one assertion line, so this text is what tells a failing row apart.
std::string Describe(const RouteCase& c) {
    return "service " + std::to_string(c.service) + " code " + std::to_string(c.code) + " selector " +
           std::to_string(c.selector);
}

// Each row gives the three values RouteReply looks at and either the command and window the reply
// belongs to or no route at all. The same code can belong to different commands in different
// services: code 112 with service 399 and selector 5 is GetPointsRules, while service 100 splits
// it by selector into two GetPackages windows.
TEST(Routing, RepliesReachTheWindowOfTheirServiceCodeAndSelector) {
    using C = Command;
    using T = ReplyTarget;
    // In these rows, services 100 to 199 reach member commands and 300 to 399 reach store
    // commands. Services 99, 400 and 2 fall outside every range, and code 999 is unknown, so each
    // of those rows expects no route.
    const RouteCase cases[] = {
        // CONSUME lists four selectors; others are dropped.
        {150, 61, 0, ReplyRoute{C::Consume, T::CPayDlg}},
        {150, 61, 2, ReplyRoute{C::Consume, T::CMemScoreDlg}},
        {150, 61, 3, ReplyRoute{C::Consume, T::CItemCsumDlg}},
        {150, 61, 4, std::nullopt},
        {150, 61, 7, std::nullopt},
        // Code 112 means different commands in the member and store services.
        {399, 112, 5, ReplyRoute{C::GetPointsRules, T::Application}},
        {100, 112, 1, ReplyRoute{C::GetPackages, T::CAddMemDlgPackageTab}},
        {100, 112, 0, ReplyRoute{C::GetPackages, T::CPackageOrderDlg}},
        {100, 112, 2, std::nullopt},
        // Code 1 as well, and code 52.
        {199, 1, 1, ReplyRoute{C::QueryMember, T::CServiceTouchDlg}},
        {300, 1, 0, std::nullopt},
        {150, 52, 9, ReplyRoute{C::GivePoints, T::CAddScoreDlg}},
        {350, 52, 9, ReplyRoute{C::GetGivePointsItems, T::CAddScoreDlg}},
        // "Any selector" rows.
        {150, 6, 0, ReplyRoute{C::OpenCard, T::CAddMemDlg}},
        {150, 6, 0xFFFFFFFF, ReplyRoute{C::OpenCard, T::CAddMemDlg}},
        {150, 44, 7, ReplyRoute{C::GetCardNames, T::CAddMemDlgCardTab}},
        {350, 88, 0, ReplyRoute{C::StockIn, T::CStorageInDlg}},
        // A single listed selector is not "any".
        {150, 22, 0, ReplyRoute{C::GetTimesCardNames, T::CTimesBuyDlg}},
        {150, 22, 1, std::nullopt},
        // Login: any service in 200..299, code 1 only, whatever the selector.
        {250, 1, 0, ReplyRoute{C::Login, T::LoginDlg}},
        {200, 1, 3, ReplyRoute{C::Login, T::LoginDlg}},
        {299, 1, 0, ReplyRoute{C::Login, T::LoginDlg}},
        {250, 2, 0, std::nullopt},
        // Store service.
        {300, 97, 3, ReplyRoute{C::QueryProduct, T::CStorageTouchDlg}},
        {300, 97, 4, std::nullopt},
        {300, 148, 1, ReplyRoute{C::GetSalesAdvisers, T::CAddMemDlgAdviserList}},
        {300, 281, 0, ReplyRoute{C::GetMerchantLoginIps, T::Application}},
        {300, 61, 0, std::nullopt},
        // Outside the three ranges, and unknown codes.
        {99, 61, 0, std::nullopt},
        {400, 97, 0, std::nullopt},
        {2, 1, 0, std::nullopt},
        {150, 999, 0, std::nullopt},
    };
    // EXPECT rather than ASSERT, so every row is checked after a failure, and Describe names the
    // row that failed.
    for (const RouteCase& c : cases)
        EXPECT_EQ(RouteReply(c.service, c.code, c.selector), c.expected) << Describe(c);
}

// Checks the catalogue lookups against each other: names, wire code, service kind, and FindCommand
// by kind and code. Code 115 exists for Member but not for Store.
TEST(Routing, TableConstantsMatchTheCatalogue) {
    EXPECT_EQ(CommandName(Command::QueryMember), "QUERY_MEMBER");
    EXPECT_EQ(CommandName(Command::GetMerchantLoginIps), "GET_MERCHANT_LOGIN_IPS");
    EXPECT_EQ(ReplyTargetName(ReplyTarget::CAddMemDlgAdviserList), "CAddMemDlgAdviserList");
    EXPECT_EQ(CommandCode(Command::GetMerchantLoginIps), 281);
    EXPECT_EQ(CommandServiceKind(Command::Login), ServiceKind::Login);
    EXPECT_EQ(CommandServiceKind(Command::AddTimesCommission), ServiceKind::Store);
    EXPECT_EQ(FindCommand(ServiceKind::Member, 115), Command::PackageItemConsume);
    EXPECT_EQ(FindCommand(ServiceKind::Store, 115), std::nullopt);
    int versionV1 = 0;
    // ForEachCommand hands each table entry to the generic lambda as a traits value, so
    // CommandVersion is checked against the table for every command.
    ForEachCommand([&](auto traits) {
        EXPECT_EQ(CommandVersion(traits.command), traits.version);
        if (traits.version == kVersionV1) ++versionV1;
    });
    EXPECT_EQ(CommandVersion(Command::OpenCard), kVersionV1);
    EXPECT_EQ(CommandVersion(Command::ItemStockOut), kVersionV1);
    // Exactly two entries use kVersionV1, namely OpenCard and ItemStockOut above, so adding
    // another V1 command means changing this count.
    EXPECT_EQ(versionV1, 2);
}

// One recorded handler call, where target says which handler was called. The defaulted == lets a
// whole log be compared with an expected vector.
struct Delivery {
    ReplyTarget target;
    Command command;
    uint32_t selector;
    std::vector<uint8_t> body;
    bool operator==(const Delivery&) const = default;
};

class RecordingHandler : public ReplyHandler {
public:
    RecordingHandler(ReplyTarget target, std::vector<Delivery>& log) : m_target(target), m_log(log) {}
    void onReply(Command command, uint32_t selector, const uint8_t* body, size_t length) override {
        // The body is copied because the test packets are temporaries that are gone once dispatch
        // returns.
        m_log.push_back({m_target, command, selector, std::vector<uint8_t>(body, body + length)});
    }

private:
    ReplyTarget m_target;
    // A reference, so the log must outlive the handler; the fixture declares m_log before the
    // handlers for this reason.
    std::vector<Delivery>& m_log;
};

class RecordingEvents : public ConnectionEvents {
public:
    void onLoginAddressCheck(const std::string& address) override { addresses.push_back(address); }
    void onConnectionLost() override { ++losses; }
    std::vector<std::string> addresses;
    int losses = 0;
};

// Builds a packet of the outer header and the body, with no inner header. The length written is
// the header size plus the body size.
std::vector<uint8_t> ControlPacket(uint16_t service, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet(kOuterHeaderSize);
    WriteOuterHeader(packet.data(),
                     OuterHeader{static_cast<uint32_t>(kOuterHeaderSize + body.size()), service});
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

// The inner header's length covers the inner header and the body but not the outer header. With
// the 18-byte headers, ReplyPacket(150, 61, 2, {0, 1, 2}) gives a total of 21 and an inner length
// of 15.
std::vector<uint8_t> ReplyPacket(uint16_t service, uint16_t code, uint32_t selector,
                                 const std::vector<uint8_t>& body) {
    std::vector<uint8_t> packet(kHeadersSize);
    const auto total = static_cast<uint32_t>(kHeadersSize + body.size());
    WriteOuterHeader(packet.data(), OuterHeader{total, service});
    WriteInnerHeader(packet.data() + kOuterHeaderSize,
                     InnerHeader{total - static_cast<uint32_t>(kOuterHeaderSize), selector, kVersion, code});
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

class Dispatch : public ::testing::Test {
protected:
    // Only three windows get handlers, so any other route is found but has nowhere to go. The
    // dispatcher keeps pointers to members declared before it, which are destroyed after it.
    Dispatch() {
        m_dispatcher.setEvents(&m_events);
        m_dispatcher.registerHandler(ReplyTarget::CPayDlg, &m_pay);
        m_dispatcher.registerHandler(ReplyTarget::CMemScoreDlg, &m_score);
        m_dispatcher.registerHandler(ReplyTarget::LoginDlg, &m_login);
    }
    void dispatch(const std::vector<uint8_t>& packet) { m_dispatcher.dispatch(packet.data(), packet.size()); }

    std::vector<Delivery> m_log;
    RecordingHandler m_pay{ReplyTarget::CPayDlg, m_log};
    RecordingHandler m_score{ReplyTarget::CMemScoreDlg, m_log};
    RecordingHandler m_login{ReplyTarget::LoginDlg, m_log};
    RecordingEvents m_events;
    ReplyDispatcher m_dispatcher;
};

// Deliveries come out in dispatch order; an empty body arrives as an empty vector, and the login
// selector 9 passes through unchanged.
TEST_F(Dispatch, HandsTheBodyToTheRegisteredHandlerOfTheRoute) {
    dispatch(ReplyPacket(150, 61, 2, {0, 1, 2}));
    dispatch(ReplyPacket(150, 61, 0, {}));
    dispatch(ReplyPacket(250, 1, 9, {7}));
    const std::vector<Delivery> expected = {
        {ReplyTarget::CMemScoreDlg, Command::Consume, 2, {0, 1, 2}},
        {ReplyTarget::CPayDlg, Command::Consume, 0, {}},
        {ReplyTarget::LoginDlg, Command::Login, 9, {7}},
    };
    EXPECT_EQ(m_log, expected);
}

TEST_F(Dispatch, DropsUnroutedUnregisteredAndShortPackets) {
    dispatch(ReplyPacket(150, 61, 7, {1}));  // selector without a window
    dispatch(ReplyPacket(150, 61, 1, {1}));  // CMemCsumDlg has no handler
    dispatch(ReplyPacket(250, 2, 0, {1}));   // login code other than 1
    dispatch(ReplyPacket(450, 61, 0, {1}));  // outside the ranges
    // The header still claims 18 bytes after the last byte is removed, so the declared length and
    // the real length disagree.
    std::vector<uint8_t> shortPacket = ReplyPacket(150, 61, 0, {});
    shortPacket.pop_back();
    dispatch(shortPacket);      // 17 bytes
    // Five bytes, one short of the six-byte outer header.
    dispatch({0, 0, 0, 4, 0});  // not even an outer header
    // Registering nullptr removes the handler, so the route that delivered in the previous test
    // now drops.
    m_dispatcher.registerHandler(ReplyTarget::CPayDlg, nullptr);
    dispatch(ReplyPacket(150, 61, 0, {1}));  // unregistered again
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_events.addresses.empty());
}

TEST_F(Dispatch, ControlPacketsNeverReachWindows) {
    // Services 0 and 1 are ignored even when they look like a whole reply.
    std::vector<uint8_t> looksLikeReply = ReplyPacket(150, 61, 0, {1});
    // Byte 5 is the low byte of the big-endian service field. Service 150 is 0x0096, whose high
    // byte at index 4 is already 0, so this makes the service 0 and then 1.
    looksLikeReply[5] = 0;
    dispatch(looksLikeReply);
    looksLikeReply[5] = 1;
    dispatch(looksLikeReply);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(m_events.addresses.empty());
    // The keep-alive values also stay at their defaults, so these packets are not handled as
    // keep-alive replies either.
    EXPECT_EQ(m_dispatcher.keepAliveValues(), KeepAliveValues{});
}

TEST_F(Dispatch, LoginAddressTextEndsAtItsNulOrThePacketEnd) {
    // The text stops at the NUL, so the trailing x and y are dropped. Without a NUL the whole body
    // is taken, and an empty body gives an empty string.
    dispatch(ControlPacket(kServiceIpCheck, {'1', '0', '.', '0', '.', '0', '.', '7', 0, 'x', 'y'}));
    dispatch(ControlPacket(kServiceIpCheck, {'1', '.', '2'}));
    dispatch(ControlPacket(kServiceIpCheck, {}));
    EXPECT_EQ(m_events.addresses, (std::vector<std::string>{"10.0.0.7", "1.2", ""}));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(Dispatch, KeepAliveReplyStoresItsTwoValuesAndAShortOneChangesNothing) {
    // Two big-endian u32 values are read: 0x00000100 is 256 and 0xFF000002 is the second. The
    // ninth byte is ignored.
    dispatch(ControlPacket(kServiceKeepAlive, {0, 0, 1, 0, 0xFF, 0, 0, 2, 9}));
    EXPECT_EQ(m_dispatcher.keepAliveValues(), (KeepAliveValues{256, 0xFF000002u}));
    // Seven bytes and zero bytes are too short for two u32 values, so the stored pair keeps its
    // earlier value.
    dispatch(ControlPacket(kServiceKeepAlive, {1, 2, 3, 4, 5, 6, 7}));
    dispatch(ControlPacket(kServiceKeepAlive, {}));
    EXPECT_EQ(m_dispatcher.keepAliveValues(), (KeepAliveValues{256, 0xFF000002u}));
    EXPECT_TRUE(m_log.empty());
}

TEST_F(Dispatch, ConnectionLossReachesTheEventsOnce) {
    m_dispatcher.connectionLost();
    EXPECT_EQ(m_events.losses, 1);
    // With no events object set, both the loss and the IP-check packet are dropped quietly, so the
    // count stays at 1.
    m_dispatcher.setEvents(nullptr);
    m_dispatcher.connectionLost();
    dispatch(ControlPacket(kServiceIpCheck, {'a', 0}));
    EXPECT_EQ(m_events.losses, 1);
    EXPECT_TRUE(m_events.addresses.empty());
}

}  // namespace
