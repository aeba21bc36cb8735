// Packet framing: the outer header, the inner header, and the generic packer and parser that every
// message of the catalogue uses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/FieldCodec.h"

namespace Protocol {

constexpr size_t kOuterHeaderSize = 6;
constexpr size_t kInnerHeaderSize = 12;
constexpr size_t kHeadersSize = kOuterHeaderSize + kInnerHeaderSize;  // the body starts here
constexpr size_t kSendBufferSize = 10240;
constexpr uint16_t kVersion = 0x0100;
constexpr uint16_t kVersionV1 = 0x0101;  // OPEN_CARD and ITEM_STOCK_OUT

// Services of control packets (outer header only).
constexpr uint16_t kServiceIgnored0 = 0;
constexpr uint16_t kServiceIgnored1 = 1;
constexpr uint16_t kServiceIpCheck = 5;
constexpr uint16_t kServiceKeepAlive = 6;
constexpr uint16_t kServiceLogin = 200;

bool IsControlService(uint16_t service);

struct OuterHeader {
    uint32_t totalLength = kOuterHeaderSize;
    uint16_t service = 0;
    bool operator==(const OuterHeader&) const = default;
};

struct InnerHeader {
    uint32_t innerLength = kInnerHeaderSize;
    uint32_t selector = 0;
    uint16_t version = kVersion;
    uint16_t command = 0;
    bool operator==(const InnerHeader&) const = default;
};

size_t WriteOuterHeader(uint8_t* p, const OuterHeader& h);
size_t WriteInnerHeader(uint8_t* p, const InnerHeader& h);
size_t ReadOuterHeader(const uint8_t* p, OuterHeader& h);
size_t ReadInnerHeader(const uint8_t* p, InnerHeader& h);

// Packs headers and `count` body records (count 1 for every message the cashier sends; 0 sends an empty
// body) into `buffer`. `length` is in: the capacity, out: the packet's length.
// Returns kCodecOk, kCodecBufferTooSmall (nothing usable written), or kCodecLengthMismatch for bad
// arguments, a text that GBK cannot write, or an internal length mismatch.
template <class Body>
[[nodiscard]] int PackMessage(OuterHeader outer, InnerHeader inner, const Body* body, int count, uint8_t* buffer,
                              size_t& length) {
    if (buffer == nullptr || body == nullptr || count < 0) return kCodecLengthMismatch;
    FieldSizer sizer;
    for (int i = 0; i < count; ++i) sizer(body[i]);
    if (!sizer.ok()) return kCodecLengthMismatch;
    const size_t size = kHeadersSize + sizer.size();
    if (size > 0xFFFFFFFFu) return kCodecLengthMismatch;
    if (length < size) return kCodecBufferTooSmall;
    outer.totalLength = static_cast<uint32_t>(size);
    inner.innerLength = static_cast<uint32_t>(size - kOuterHeaderSize);
    size_t written = WriteOuterHeader(buffer, outer);
    written += WriteInnerHeader(buffer + written, inner);
    FieldWriter writer(buffer + written, length - written);
    for (int i = 0; i < count; ++i) writer(body[i]);
    if (!writer.ok() || written + writer.written() != size) return kCodecLengthMismatch;
    length = size;
    return kCodecOk;
}

// Parses a body (the bytes after the inner header) into `out`. `count` is in: the capacity offered for
// lists (negative: refused), out: entries filled (1 for a single record). A single record must use the
// body exactly; a list message need not. Returns kCodecOk, kCodecBufferTooSmall (null pointer or negative
// capacity) or kCodecLengthMismatch.
template <class Body>
[[nodiscard]] int ParseMessage(const uint8_t* body, size_t length, Body* out, int& count) {
    if (out == nullptr || (body == nullptr && length > 0) || count < 0) return kCodecBufferTooSmall;
    static const uint8_t kEmpty = 0;
    FieldReader reader(body ? body : &kEmpty, length, static_cast<size_t>(count));
    reader(*out);
    if (!reader.ok()) return kCodecLengthMismatch;
    if (!reader.sawList() && reader.consumed() != length) return kCodecLengthMismatch;
    count = reader.sawList() ? static_cast<int>(reader.listItemsRead()) : 1;
    return kCodecOk;
}

}  // namespace Protocol
