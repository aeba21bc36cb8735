/*
 * Splits incoming packets by the outer header's service. Control services go to built-in handlers.
 * Any other service takes the routed path, where RouteReply maps service, command and selector to
 * a ReplyTarget whose registered handler gets the body. Handlers, the events sink and the last
 * keep-alive pair are atomics, so registration and dispatch on different threads need no lock.
 */
#include "protocol/ReplyDispatcher.h"

#include <cstring>

#include "common/Gbk.h"
#include "protocol/Packet.h"

namespace Protocol {

ReplyDispatcher::ReplyDispatcher() {
    // Each slot starts empty, so a target with no registered handler drops its replies.
    for (auto& handler : m_handlers) handler.store(nullptr);
}

void ReplyDispatcher::setEvents(ConnectionEvents* events) {
    m_events.store(events);
}

void ReplyDispatcher::registerHandler(ReplyTarget target, ReplyHandler* handler) {
    const auto index = static_cast<size_t>(target);
    // A target outside the table is ignored rather than written out of bounds.
    if (index < m_handlers.size()) m_handlers[index].store(handler);
}

void ReplyDispatcher::dispatch(const uint8_t* packet, size_t length) {
    if (packet == nullptr || length < kOuterHeaderSize) return;
    OuterHeader outer;
    ReadOuterHeader(packet, outer);
    const uint8_t* controlBody = packet + kOuterHeaderSize;
    const size_t controlLength = length - kOuterHeaderSize;
    switch (outer.service) {
        case kServiceIgnored0:
        case kServiceIgnored1:
            return;
        case kServiceIpCheck:
            dispatchLoginAddress(controlBody, controlLength);
            return;
        case kServiceKeepAlive:
            storeKeepAlive(controlBody, controlLength);
            return;
        default:
            break;
    }
    // Only routed packets need the inner header, so this length check comes after the control
    // cases, which accept bodies shorter than the inner header.
    if (length < kHeadersSize) return;
    InnerHeader inner;
    ReadInnerHeader(packet + kOuterHeaderSize, inner);
    const std::optional<ReplyRoute> route = RouteReply(outer.service, inner.command, inner.selector);
    if (!route) return;
    ReplyHandler* handler = m_handlers[static_cast<size_t>(route->target)].load();
    if (handler != nullptr)
        handler->onReply(route->command, inner.selector, packet + kHeadersSize, length - kHeadersSize);
}

void ReplyDispatcher::connectionLost() {
    if (ConnectionEvents* events = m_events.load()) events->onConnectionLost();
}

KeepAliveValues ReplyDispatcher::keepAliveValues() const {
    const uint64_t packed = m_keepAlive.load();
    return {static_cast<uint32_t>(packed >> 32), static_cast<uint32_t>(packed)};
}

void ReplyDispatcher::dispatchLoginAddress(const uint8_t* body, size_t length) {
    ConnectionEvents* events = m_events.load();
    if (events == nullptr) return;
    const void* nul = std::memchr(body, 0, length);
    // The text stops at the first NUL or runs to the body's end. For example, a 10-byte body with
    // a NUL at offset 7 gives 7 bytes to convert.
    const size_t textLength = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - body) : length;
    events->onLoginAddressCheck(
        WexoCommon::GbkToUtf8(std::string_view(reinterpret_cast<const char*>(body), textLength)));
}

void ReplyDispatcher::storeKeepAlive(const uint8_t* body, size_t length) {
    if (length < 8) return;
    uint32_t first = 0, second = 0;
    ReadU32(body, first);
    ReadU32(body + 4, second);
    // Both numbers share one 64-bit atomic, so a reader never mixes halves of two replies;
    // keepAliveValues splits them back apart.
    m_keepAlive.store(uint64_t(first) << 32 | second);
}

}  // namespace Protocol
