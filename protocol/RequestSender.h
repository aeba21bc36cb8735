// The send path: every request is packed into the one shared send buffer and handed to the connection in
// one step under one lock, so requests sent from different threads never mix in the buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "protocol/Commands.h"
#include "protocol/PackProtocol.h"
#include "protocol/Packet.h"
#include "protocol/messages/SessionMessages.h"

namespace Protocol {

// The connection as the send path sees it. Send copies the bytes before it returns; false when the
// connection is down.
class PacketSink {
public:
    virtual ~PacketSink() = default;
    [[nodiscard]] virtual bool Send(const uint8_t* data, size_t length) = 0;
};

// Shows a sender's failure text to the user.
class SendFailureReporter {
public:
    virtual ~SendFailureReporter() = default;
    virtual void reportSendFailure(const std::string& text) = 0;
};

// Each sender's own failure texts.
struct SenderMessages {
    std::string packFailure;  // ends in "协议打包出错了!"
    std::string sendFailure;  // ends in "包发送失败!"
};

enum class SendResult { Sent, PackFailed, SendFailed };

// The outer header of a request: the login service, or the session's member or store service.
OuterHeader MakeOuterHeader(Command command, const SessionInfo& session);
// The inner header of a request: the command's code and version, and the sender's selector.
InnerHeader MakeInnerHeader(Command command, uint32_t selector);

// Writes a 6-byte control packet (outer header alone) for the given service.
size_t PackControlPacket(uint16_t service, std::array<uint8_t, kOuterHeaderSize>& buffer);

class RequestSender {
public:
    RequestSender(PacketSink& connection, const PackProtocol& codec, SendFailureReporter& reporter);

    // Packs one request with headers made from the session and sends it. A failure is reported with the
    // sender's text (outside the lock) and nothing is sent after a pack failure.
    template <Command C>
    [[nodiscard]] SendResult send(const SessionInfo& session, uint32_t selector,
                                  const typename CommandTraits<C>::Request& body,
                                  const SenderMessages& messages) {
        return send<C>(MakeOuterHeader(C, session), MakeInnerHeader(C, selector), body, messages);
    }

    // The same with headers given by the caller.
    template <Command C>
    [[nodiscard]] SendResult send(const OuterHeader& outer, const InnerHeader& inner,
                                  const typename CommandTraits<C>::Request& body,
                                  const SenderMessages& messages) {
        return packAndSend(
            [&](uint8_t* buffer, size_t& length) {
                return m_codec.Pack<C>(outer, inner, &body, 1, buffer, length);
            },
            messages);
    }

    // Control packets, packed in a buffer of their own; the result needs no message.
    bool sendKeepAlive();
    bool sendIpCheck();

private:
    using PackStep = std::function<int(uint8_t* buffer, size_t& length)>;
    SendResult packAndSend(const PackStep& pack, const SenderMessages& messages);
    bool sendControl(uint16_t service);

    PacketSink& m_connection;
    const PackProtocol& m_codec;
    SendFailureReporter& m_reporter;
    std::mutex m_bufferMutex;
    std::array<uint8_t, kSendBufferSize> m_buffer{};
};

}  // namespace Protocol
