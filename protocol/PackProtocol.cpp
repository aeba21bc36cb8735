/*
 * Defines the packer and parser that PackProtocol.h declares for each command, by expanding the
 * command table with the same macro shape. Each body only forwards to the generic PackMessage or
 * ParseMessage, so a message's wire layout comes from its record's describe method.
 */
#include "protocol/PackProtocol.h"

namespace Protocol {

#define WEXO_DEFINE_CODEC(NAME, Camel, kind, code, version, RequestType, ReplyType, routes)               \
    int PackProtocol::Pack##Camel(const OuterHeader& outer, const InnerHeader& inner,                     \
                                  const RequestType* body, int count, uint8_t* buffer, size_t& length)    \
        const {                                                                                           \
        return PackMessage(outer, inner, body, count, buffer, length);                                    \
    }                                                                                                     \
    int PackProtocol::Parse##Camel##Reply(const uint8_t* body, size_t length, ReplyType* out, int& count) \
        const {                                                                                           \
        return ParseMessage(body, length, out, count);                                                    \
    }
// Route entries of the table expand to nothing here, because only codec entries produce
// definitions.
#define WEXO_ROUTE_NONE(...)
WEXO_COMMANDS(WEXO_DEFINE_CODEC, WEXO_ROUTE_NONE, WEXO_ROUTE_NONE)
#undef WEXO_DEFINE_CODEC
#undef WEXO_ROUTE_NONE

}  // namespace Protocol
