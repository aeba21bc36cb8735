// The codec: one packer per request and one parser per reply, named after the command
// (PackQueryMember, ParseQueryMemberReply), generated from the command table.
//
// Packers: (outer header, inner header, body records, record count, buffer, in/out length); the packet's
// lengths are computed, the headers' own length fields are ignored. Parsers: (body after the inner header,
// its length, destination, in/out count). Results are the CodecResult values of PackMessage and
// ParseMessage (Packet.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/Commands.h"
#include "protocol/Packet.h"

namespace Protocol {

class CPackBase {
public:
    virtual ~CPackBase() = default;
};

class PackProtocol : public CPackBase {
public:
#define WEXO_DECLARE_CODEC(NAME, Camel, kind, code, version, RequestType, ReplyType, routes)              \
    [[nodiscard]] int Pack##Camel(const OuterHeader& outer, const InnerHeader& inner,                     \
                                  const RequestType* body, int count, uint8_t* buffer, size_t& length)    \
        const;                                                                                            \
    [[nodiscard]] int Parse##Camel##Reply(const uint8_t* body, size_t length, ReplyType* out, int& count) \
        const;
#define WEXO_ROUTE_NONE(...)
    WEXO_COMMANDS(WEXO_DECLARE_CODEC, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE)
#undef WEXO_DECLARE_CODEC

    // The named packer and parser of command C, for code that is generic over commands.
    template <Command C>
    [[nodiscard]] int Pack(const OuterHeader& outer, const InnerHeader& inner,
                           const typename CommandTraits<C>::Request* body, int count, uint8_t* buffer,
                           size_t& length) const;
    template <Command C>
    [[nodiscard]] int ParseReply(const uint8_t* body, size_t length, typename CommandTraits<C>::Reply* out,
                                 int& count) const;
};

template <Command C>
struct PackProtocolMembers;

#define WEXO_CODEC_MEMBERS(NAME, Camel, ...)                                   \
    template <>                                                                \
    struct PackProtocolMembers<Command::Camel> {                               \
        static constexpr auto pack = &PackProtocol::Pack##Camel;               \
        static constexpr auto parseReply = &PackProtocol::Parse##Camel##Reply; \
    };
WEXO_COMMANDS(WEXO_CODEC_MEMBERS, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE)
#undef WEXO_CODEC_MEMBERS
#undef WEXO_ROUTE_NONE

template <Command C>
int PackProtocol::Pack(const OuterHeader& outer, const InnerHeader& inner,
                       const typename CommandTraits<C>::Request* body, int count, uint8_t* buffer,
                       size_t& length) const {
    return (this->*PackProtocolMembers<C>::pack)(outer, inner, body, count, buffer, length);
}

template <Command C>
int PackProtocol::ParseReply(const uint8_t* body, size_t length, typename CommandTraits<C>::Reply* out,
                             int& count) const {
    return (this->*PackProtocolMembers<C>::parseReply)(body, length, out, count);
}

}  // namespace Protocol
