// Cuts a received byte stream into whole packets.
//
// Every packet starts with its total length as a big-endian 32-bit number that counts itself. A length
// of 5 or less, or above the maximum, makes the stream corrupt: nothing more comes out of it until
// reset(). The buffer is reused between packets and trimmed back after an unusually large packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace WexoCommon {

class PacketStream {
public:
    static constexpr uint32_t kLengthFieldSize = 4;
    static constexpr uint32_t kMaxCorruptLength = 5;  // this length and shorter ones are corrupt
    static constexpr uint32_t kDefaultMaxLength = 16 * 1024 * 1024;
    static constexpr uint32_t kLargestLength = 0x7FFFFFFF;  // the length is a signed 32-bit number
    static constexpr size_t kBufferSize = 51200;            // capacity kept between packets
    static constexpr size_t kTrimCapacity = 512000;  // above this, the buffer shrinks back once drained

    // maxLength is capped at kLargestLength.
    explicit PacketStream(uint32_t maxLength = kDefaultMaxLength);

    // Room for at least `size` more bytes; write into it and call commitWrite() with the count written.
    // Invalidates every packet returned earlier. Asking for at most kBufferSize / 2 bytes at a time lets
    // the buffer shrink back after a large packet.
    [[nodiscard]] uint8_t* prepareWrite(size_t size);
    void commitWrite(size_t size);
    // prepareWrite + copy + commitWrite.
    void append(const uint8_t* data, size_t size);

    // The next whole packet (length field included), or nullopt when none is complete or the stream is
    // corrupt. The bytes stay valid until the next prepareWrite(), append() or reset().
    [[nodiscard]] std::optional<std::span<const uint8_t>> nextPacket();

    [[nodiscard]] bool isCorrupt() const { return m_corrupt; }
    // Bytes received and not yet handed out as packets.
    [[nodiscard]] size_t pendingBytes() const { return m_end - m_begin; }
    [[nodiscard]] size_t capacity() const { return m_capacity; }
    [[nodiscard]] uint32_t maxLength() const { return m_maxLength; }

    // Forgets every byte and the corrupt state (a new connection starts).
    void reset();

private:
    void reallocate(size_t capacity);

    uint32_t m_maxLength;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity = 0;
    size_t m_begin = 0;  // first byte not yet handed out
    size_t m_end = 0;    // one past the last byte received
    bool m_corrupt = false;
};

}  // namespace WexoCommon
