/*
 * Encodes and decodes single wire fields at a raw pointer, most significant byte first, and does
 * no bounds checking of its own. FieldWriter and FieldReader check for room before each call and
 * advance by the count that is returned.
 */
#include "protocol/FieldCodec.h"

namespace Protocol {

size_t WriteU8(uint8_t* p, uint8_t v) {
    p[0] = v;
    return 1;
}

size_t WriteU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
    return 2;
}

size_t WriteU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
    return 4;
}

size_t WriteReal4(uint8_t* p, float v) { return WriteU32(p, std::bit_cast<uint32_t>(v)); }

// The high 32 bits are written first, so all eight bytes are big-endian like the integers.
size_t WriteReal8(uint8_t* p, double v) {
    uint64_t bits = std::bit_cast<uint64_t>(v);
    WriteU32(p, static_cast<uint32_t>(bits >> 32));
    WriteU32(p + 4, static_cast<uint32_t>(bits));
    return 8;
}

size_t WriteText(uint8_t* p, const std::string& gbk) {
    std::memcpy(p, gbk.data(), gbk.size());
    p[gbk.size()] = 0;
    return gbk.size() + 1;
}

size_t ReadU8(const uint8_t* p, uint8_t& v) {
    v = p[0];
    return 1;
}

size_t ReadU16(const uint8_t* p, uint16_t& v) {
    // p[0] is promoted to int before the shift, so the bytes 0x12 0x34 give 0x1234.
    v = static_cast<uint16_t>(p[0] << 8 | p[1]);
    return 2;
}

size_t ReadU32(const uint8_t* p, uint32_t& v) {
    v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return 4;
}

size_t ReadReal4(const uint8_t* p, float& v) {
    uint32_t bits = 0;
    ReadU32(p, bits);
    v = std::bit_cast<float>(bits);
    return 4;
}

size_t ReadReal8(const uint8_t* p, double& v) {
    uint32_t high = 0, low = 0;
    ReadU32(p, high);
    ReadU32(p + 4, low);
    v = std::bit_cast<double>(uint64_t(high) << 32 | low);
    return 8;
}

// For example, bytes 41 42 00 with available 3 give a length of 2 and return 3; the NUL is
// consumed but not stored. An empty text returns 1, so a return of 0 always means no terminator
// was found.
size_t ReadText(const uint8_t* p, size_t available, std::string& utf8) {
    const void* nul = std::memchr(p, 0, available);
    if (nul == nullptr) return 0;
    size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
    utf8 = WexoCommon::GbkToUtf8(std::string_view(reinterpret_cast<const char*>(p), length));
    return length + 1;
}

}  // namespace Protocol
