// Reply packets as the back office sends them, for window tests that feed their reply dispatcher, and
// packets cut short to make them unreadable.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/Packet.h"

namespace TestSupport {

// The outer header's service of a reply to a command of this kind: one inside the kind's reply range.
constexpr uint16_t ReplyService(Protocol::ServiceKind kind) {
    switch (kind) {
        case Protocol::ServiceKind::Member:
            return 101;
        case Protocol::ServiceKind::Login:
            return 201;
        case Protocol::ServiceKind::Store:
            return 301;
    }
    return 0;
}

// The whole packet of reply `reply` to command C with `selector`.
template <Protocol::Command C>
std::vector<uint8_t> ReplyPacket(const typename Protocol::CommandTraits<C>::Reply& reply, uint32_t selector) {
    const Protocol::OuterHeader outer{0, ReplyService(Protocol::CommandTraits<C>::kind)};
    const Protocol::InnerHeader inner{0, selector, Protocol::kVersion, Protocol::CommandTraits<C>::code};
    std::vector<uint8_t> packet(Protocol::kSendBufferSize * 4);
    size_t length = packet.size();
    EXPECT_EQ(Protocol::PackMessage(outer, inner, &reply, 1, packet.data(), length), Protocol::kCodecOk);
    packet.resize(length);
    return packet;
}

// The same packet with its last `cut` bytes gone: an unreadable reply.
template <Protocol::Command C>
std::vector<uint8_t> CutReplyPacket(const typename Protocol::CommandTraits<C>::Reply& reply, uint32_t selector,
                                    size_t cut) {
    std::vector<uint8_t> packet = ReplyPacket<C>(reply, selector);
    packet.resize(packet.size() - cut);
    return packet;
}

}  // namespace TestSupport
