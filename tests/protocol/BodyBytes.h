// Hand-built message bodies for the record layout tests: fields written one by one, big-endian, and the
// codec's packing and parsing of a body without its headers.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "common/Gbk.h"
#include "protocol/Packet.h"

namespace ProtocolTest {

using namespace Protocol;

// Builds a body by hand, field by field, big-endian.
class Bytes {
public:
    Bytes& u8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Bytes& u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    Bytes& real4(float v) { return u32(std::bit_cast<uint32_t>(v)); }
    Bytes& text(const std::string& utf8) {
        std::string gbk;
        EXPECT_TRUE(WexoCommon::Utf8ToGbk(utf8, gbk)) << utf8;
        m_bytes.insert(m_bytes.end(), gbk.begin(), gbk.end());
        return u8(0);
    }
    Bytes& texts(int n) {
        for (int i = 0; i < n; ++i) text("");
        return *this;
    }
    const std::vector<uint8_t>& get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Packs a body with default headers; returns the body bytes (empty on failure).
template <class Body>
std::vector<uint8_t> packBody(const Body& body) {
    std::vector<uint8_t> buffer(kSendBufferSize);
    size_t length = buffer.size();
    if (PackMessage(OuterHeader{}, InnerHeader{}, &body, 1, buffer.data(), length) != kCodecOk) return {};
    return std::vector<uint8_t>(buffer.begin() + kHeadersSize, buffer.begin() + length);
}

template <class Body>
int parseBody(const std::vector<uint8_t>& bytes, Body& out, int& count) {
    return ParseMessage(bytes.data(), bytes.size(), &out, count);
}

}  // namespace ProtocolTest
