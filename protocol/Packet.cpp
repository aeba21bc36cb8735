/*
 * Reads and writes the two fixed headers field by field with the FieldCodec integer helpers, and
 * picks out the control services. Each reader and writer returns the bytes it moved, so callers
 * chain calls by adding that count to the offset.
 */
#include "protocol/Packet.h"

namespace Protocol {

bool IsControlService(uint16_t service) {
    return service == kServiceIgnored0 || service == kServiceIgnored1 || service == kServiceIpCheck ||
           service == kServiceKeepAlive;
}

size_t WriteOuterHeader(uint8_t* p, const OuterHeader& h) {
    size_t n = WriteU32(p, h.totalLength);
    return n + WriteU16(p + n, h.service);
}

// The field order must stay the same as in ReadInnerHeader, or a packed header will not read back.
size_t WriteInnerHeader(uint8_t* p, const InnerHeader& h) {
    size_t n = WriteU32(p, h.innerLength);
    n += WriteU32(p + n, h.selector);
    n += WriteU16(p + n, h.version);
    return n + WriteU16(p + n, h.command);
}

size_t ReadOuterHeader(const uint8_t* p, OuterHeader& h) {
    size_t n = ReadU32(p, h.totalLength);
    return n + ReadU16(p + n, h.service);
}

size_t ReadInnerHeader(const uint8_t* p, InnerHeader& h) {
    size_t n = ReadU32(p, h.innerLength);
    n += ReadU32(p + n, h.selector);
    n += ReadU16(p + n, h.version);
    return n + ReadU16(p + n, h.command);
}

}  // namespace Protocol
