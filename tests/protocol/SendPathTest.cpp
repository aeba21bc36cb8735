// The send path: headers made from the session, pack and send as one locked step, failure texts, and the
// control packets.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/RequestSender.h"

using namespace Protocol;

namespace {

// Records every packet. Copies byte by byte, yielding, so that a buffer rewritten during Send shows up.
class FakeConnection : public PacketSink {
public:
    // m_inSend counts the Send calls running at once, and a second one sets m_overlapped. The
    // mutex only guards the push, so it cannot hide an overlap. Yielding every eight bytes widens
    // the window in which a rewritten buffer would be copied half old and half new.
    bool Send(const uint8_t* data, size_t length) override {
        if (m_inSend.fetch_add(1) != 0) m_overlapped = true;
        std::vector<uint8_t> copy;
        for (size_t i = 0; i < length; ++i) {
            copy.push_back(data[i]);
            if (i % 8 == 0) std::this_thread::yield();
        }
        m_inSend.fetch_sub(1);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The packet is recorded even when the send is refused, so refused control packets still
        // show up in the log.
        m_packets.push_back(std::move(copy));
        return m_accept;
    }
    std::vector<std::vector<uint8_t>> packets() {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Returns a copy, so callers can read it while other threads keep sending.
        return m_packets;
    }
    bool overlapped() const { return m_overlapped; }
    void setAccept(bool accept) { m_accept = accept; }

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_packets;
    std::atomic<int> m_inSend{0};
    std::atomic<bool> m_overlapped{false};
    std::atomic<bool> m_accept{true};
};

class RecordingReporter : public SendFailureReporter {
public:
    void reportSendFailure(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// The first text is reported on a pack failure and the second on a send failure.
const SenderMessages kLoginMessages{"登录协议打包出错了!", "登录包发送失败!"};

// Packs the expected bytes directly, trimmed to the returned length. EXPECT rather than ASSERT,
// because a helper that returns a value cannot use ASSERT.
std::vector<uint8_t> Packed(const OuterHeader& outer, const InnerHeader& inner, const LoginRequest& request) {
    std::vector<uint8_t> buffer(kSendBufferSize);
    size_t length = buffer.size();
    EXPECT_EQ(PackMessage(outer, inner, &request, 1, buffer.data(), length), kCodecOk);
    buffer.resize(length);
    return buffer;
}

class SendPath : public ::testing::Test {
protected:
    FakeConnection m_connection;
    RecordingReporter m_reporter;
    PackProtocol m_codec;
    // The sender is built from the members declared before it, which exist by then.
    RequestSender m_sender{m_connection, m_codec, m_reporter};
    SessionInfo m_session;
};

// Login goes to kServiceLogin, member commands to memberService and store commands to
// storeService, so code 112 lands on 150 or 350 depending on the command. Both header lengths are
// the bare header sizes, since no body is counted yet.
TEST_F(SendPath, HeadersComeFromTheSessionAndTheTable) {
    m_session.memberService = 150;
    m_session.storeService = 350;
    struct Case {
        Command command;
        uint16_t service;
        uint16_t version;
        uint16_t code;
    };
    const Case cases[] = {
        {Command::Login, kServiceLogin, kVersion, 1},  {Command::QueryMember, 150, kVersion, 1},
        {Command::OpenCard, 150, kVersionV1, 6},       {Command::ItemStockOut, 350, kVersionV1, 34},
        {Command::GetPointsRules, 350, kVersion, 112}, {Command::GetPackages, 150, kVersion, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(CommandName(c.command)));
        EXPECT_EQ(MakeOuterHeader(c.command, m_session), (OuterHeader{kOuterHeaderSize, c.service}));
        EXPECT_EQ(MakeInnerHeader(c.command, 3), (InnerHeader{kInnerHeaderSize, 3, c.version, c.code}));
    }
}

TEST_F(SendPath, SendsThePackedRequestAndReportsNothing) {
    const LoginRequest request{"admin", "0123456789abcdef0123456789abcdef", 2};
    EXPECT_EQ(m_sender.send<Command::Login>(m_session, 0, request, kLoginMessages), SendResult::Sent);
    const OuterHeader outer{kOuterHeaderSize, kServiceLogin};
    const InnerHeader inner{kInnerHeaderSize, 0, kVersion, 1};
    EXPECT_EQ(m_connection.packets(), (std::vector<std::vector<uint8_t>>{Packed(outer, inner, request)}));
    EXPECT_TRUE(m_reporter.texts.empty());
}

TEST_F(SendPath, PackFailureReportsTheSendersTextAndSendsNothing) {
    const LoginRequest notGbk{"😀", "", 2};
    const LoginRequest tooLong{std::string(kSendBufferSize, 'a'), "", 2};
    // The emoji has no GBK encoding, and a name as long as the whole buffer cannot fit. Both
    // report the pack text, and nothing reaches the connection.
    for (const LoginRequest& request : {notGbk, tooLong}) {
        EXPECT_EQ(m_sender.send<Command::Login>(m_session, 0, request, kLoginMessages),
                  SendResult::PackFailed);
    }
    EXPECT_TRUE(m_connection.packets().empty());
    EXPECT_EQ(m_reporter.texts, (std::vector<std::string>{"登录协议打包出错了!", "登录协议打包出错了!"}));
}

TEST_F(SendPath, SendFailureReportsTheSendersText) {
    m_connection.setAccept(false);
    // A refused send gives SendFailed and the send text only.
    EXPECT_EQ(m_sender.send<Command::Login>(m_session, 0, LoginRequest{}, kLoginMessages),
              SendResult::SendFailed);
    EXPECT_EQ(m_reporter.texts, (std::vector<std::string>{"登录包发送失败!"}));
}

TEST_F(SendPath, ControlPacketsAreTheOuterHeaderAlone) {
    EXPECT_TRUE(m_sender.sendKeepAlive());
    EXPECT_TRUE(m_sender.sendIpCheck());
    m_connection.setAccept(false);
    EXPECT_FALSE(m_sender.sendKeepAlive());
    const std::vector<std::vector<uint8_t>> expected = {
        {0, 0, 0, 6, 0, 6}, {0, 0, 0, 6, 0, 5}, {0, 0, 0, 6, 0, 6}};
    EXPECT_EQ(m_connection.packets(), expected);
    EXPECT_TRUE(m_reporter.texts.empty());
}

// Two threads send packets of different sizes and selectors 300 times each. Every recorded packet
// must equal one of the two whole packets, and no two Send calls may overlap, so packing and
// sending must happen as one locked step over the shared buffer.
TEST_F(SendPath, ConcurrentSendersNeverMixInTheSharedBuffer) {
    const LoginRequest requestA{std::string(300, 'a'), "digest-a", 1};
    const LoginRequest requestB{"b", std::string(200, 'b'), 2};
    constexpr int kRounds = 300;
    auto sendMany = [&](const LoginRequest& request, uint32_t selector) {
        for (int i = 0; i < kRounds; ++i) {
            EXPECT_EQ(m_sender.send<Command::Login>(m_session, selector, request, kLoginMessages),
                      SendResult::Sent);
        }
    };
    std::thread a(sendMany, std::cref(requestA), 1);
    std::thread b(sendMany, std::cref(requestB), 2);
    a.join();
    b.join();

    const OuterHeader outer{kOuterHeaderSize, kServiceLogin};
    const std::vector<uint8_t> packetA =
        Packed(outer, InnerHeader{kInnerHeaderSize, 1, kVersion, 1}, requestA);
    const std::vector<uint8_t> packetB =
        Packed(outer, InnerHeader{kInnerHeaderSize, 2, kVersion, 1}, requestB);
    const std::vector<std::vector<uint8_t>> packets = m_connection.packets();
    ASSERT_EQ(packets.size(), 2u * kRounds);
    for (const std::vector<uint8_t>& packet : packets) ASSERT_TRUE(packet == packetA || packet == packetB);
    EXPECT_FALSE(m_connection.overlapped());
}

}  // namespace
