/*
 * Builds request headers from the command table and the session, and sends each request through
 * one shared buffer. packAndSend runs the caller's pack step and the connection's Send under
 * m_bufferMutex, then reports any failure after releasing the lock. Control packets skip the
 * shared buffer and use a six-byte local one.
 */
#include "protocol/RequestSender.h"

namespace Protocol {

OuterHeader MakeOuterHeader(Command command, const SessionInfo& session) {
    OuterHeader outer;
    // Login commands use the fixed login service; member and store commands take the service
    // number held by the session.
    switch (CommandServiceKind(command)) {
        case ServiceKind::Login:
            outer.service = kServiceLogin;
            break;
        case ServiceKind::Member:
            outer.service = session.memberService;
            break;
        case ServiceKind::Store:
            outer.service = session.storeService;
            break;
    }
    return outer;
}

InnerHeader MakeInnerHeader(Command command, uint32_t selector) {
    InnerHeader inner;
    inner.selector = selector;
    inner.version = CommandVersion(command);
    inner.command = CommandCode(command);
    return inner;
}

size_t PackControlPacket(uint16_t service, std::array<uint8_t, kOuterHeaderSize>& buffer) {
    // The length field is the header's own size, because a control packet carries no body.
    return WriteOuterHeader(buffer.data(), OuterHeader{kOuterHeaderSize, service});
}

RequestSender::RequestSender(PacketSink& connection, const PackProtocol& codec, SendFailureReporter& reporter)
    : m_connection(connection), m_codec(codec), m_reporter(reporter) {}

SendResult RequestSender::packAndSend(const PackStep& pack, const SenderMessages& messages) {
    SendResult result = SendResult::Sent;
    {
        std::lock_guard<std::mutex> lock(m_bufferMutex);
        // length goes in as the buffer's capacity and comes out as the packed size.
        size_t length = m_buffer.size();
        if (pack(m_buffer.data(), length) != kCodecOk)
            result = SendResult::PackFailed;
        else if (!m_connection.Send(m_buffer.data(), length))
            result = SendResult::SendFailed;
    }
    // Reporting runs outside the lock, so a slow reporter never holds up other senders.
    if (result == SendResult::PackFailed) m_reporter.reportSendFailure(messages.packFailure);
    if (result == SendResult::SendFailed) m_reporter.reportSendFailure(messages.sendFailure);
    return result;
}

bool RequestSender::sendKeepAlive() {
    return sendControl(kServiceKeepAlive);
}

bool RequestSender::sendIpCheck() {
    return sendControl(kServiceIpCheck);
}

bool RequestSender::sendControl(uint16_t service) {
    std::array<uint8_t, kOuterHeaderSize> packet{};
    const size_t length = PackControlPacket(service, packet);
    return m_connection.Send(packet.data(), length);
}

}  // namespace Protocol
