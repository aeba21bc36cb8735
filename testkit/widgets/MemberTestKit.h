// What the member window tests share: the offscreen application, a recording connection, reply packets as
// the server sends them, sent requests read back, and the back office with a logged-in connection.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <limits>
#include <vector>

#include "common/WexoSock.h"
#include "protocol/PackProtocol.h"
#include "protocol/Packet.h"
#include "protocol/ReplyDispatcher.h"
#include "protocol/RequestSender.h"
#include "protocol/messages/MemberLookupMessages.h"
#include "protocol/messages/SessionMessages.h"
#include "testkit/protocol/LiveBackOffice.h"
#include "testkit/protocol/PacketRecorder.h"
#include "testkit/widgets/LiveWindowSession.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "widgets/MessageBoxFailureReporter.h"
#include "widgets/MessageBoxRecorder.h"
#include "widgets/WindowThreadRelay.h"

namespace MemberTests {

using TestSupport::PacketRecorder;

using TestSupport::utf8;
inline void ensureApplication() {
    TestSupport::EnsureWidgetApplication();
}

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
        int count = std::numeric_limits<int>::max();  // a list request is read whole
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
// The same merchant with every registration field shown and required (IC cards, all card kinds, swipe
// passwords, advisers, packages, referrer, discount, five extension fields).
Protocol::SessionInfo registrationSession();

}  // namespace MemberTests
