// What the member window tests share: the offscreen application, a recording connection, reply packets as
// the server sends them, sent requests read back, and a logged-in connection to the reference back office
// whose replies reach the window thread as in the application.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/WexoSock.h"
#include "protocol/PackProtocol.h"
#include "protocol/Packet.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "tests/e2e/LiveBackOffice.h"
#include "widgets/MessageBoxFailureReporter.h"
#include "widgets/MessageBoxRecorder.h"
#include "widgets/WindowThreadRelay.h"

namespace MemberTests {

void ensureApplication();
QString utf8(const char* text);

// The connection as a sender sees it: keeps every packet.
class PacketRecorder final : public Protocol::PacketSink {
public:
    bool Send(const uint8_t* data, size_t length) override {
        packets.emplace_back(data, data + length);
        return true;
    }
    std::vector<std::vector<uint8_t>> packets;
};

// The body of a sent packet of command C, with its selector.
template <class Body>
struct SentRequest {
    Protocol::InnerHeader inner;
    Body body;
};

template <class Body>
std::vector<SentRequest<Body>> sentRequests(const PacketRecorder& sink, uint16_t code) {
    std::vector<SentRequest<Body>> requests;
    for (const auto& packet : sink.packets) {
        SentRequest<Body> request;
        Protocol::ReadInnerHeader(packet.data() + Protocol::kOuterHeaderSize, request.inner);
        if (request.inner.command != code) continue;
        int count = 1;
        EXPECT_EQ(Protocol::ParseMessage(packet.data() + Protocol::kHeadersSize,
                                         packet.size() - Protocol::kHeadersSize, &request.body, count),
                  Protocol::kCodecOk);
        requests.push_back(request);
    }
    return requests;
}

// The body bytes of a reply record as the server sends them.
template <class Reply>
std::vector<uint8_t> replyBody(const Reply& reply) {
    std::vector<uint8_t> packet(Protocol::kSendBufferSize * 4);
    size_t length = packet.size();
    EXPECT_EQ(Protocol::PackMessage(Protocol::OuterHeader{}, Protocol::InnerHeader{}, &reply, 1,
                                    packet.data(), length),
              Protocol::kCodecOk);
    return {packet.begin() + Protocol::kHeadersSize, packet.begin() + long(length)};
}

// A member as the server sends it (balance in fen).
Protocol::MemberRecord member(const std::string& card, const std::string& name, uint8_t sex = 1);
std::vector<uint8_t> memberReplyBody(const std::vector<Protocol::MemberRecord>& members);

// A session of the demo merchant for tests without a server.
Protocol::SessionInfo demoSession();

class SockSink final : public Protocol::PacketSink {
public:
    explicit SockSink(WexoCommon::CWexoSock& sock) : m_sock(sock) {}
    bool Send(const uint8_t* data, size_t length) override { return m_sock.Send(data, length); }

private:
    WexoCommon::CWexoSock& m_sock;
};

// The reference back office with its photos in `photoFolder`, and a connection logged in as the demo
// cashier. Replies are dispatched on the window thread.
class LiveSession {
public:
    LiveSession(WexoWidgets::MessageBoxService& boxes, const std::filesystem::path& photoFolder);
    ~LiveSession();
    [[nodiscard]] bool loggedIn() const { return m_loggedIn; }

    E2E::ServerProcess server;
    Protocol::PackProtocol codec;
    Protocol::ReplyDispatcher dispatcher;
    Protocol::SessionInfo session;
    std::string uploadHost;  // 127.0.0.1:<http port>
    std::unique_ptr<Protocol::RequestSender> sender;

private:
    std::filesystem::path m_folder;
    WexoWidgets::MessageBoxFailureReporter m_reporter;
    std::unique_ptr<WexoWidgets::WindowThreadRelay> m_relay;
    std::unique_ptr<WexoCommon::CWexoSock> m_sock;
    std::unique_ptr<SockSink> m_sink;
    bool m_loggedIn = false;
};

}  // namespace MemberTests
