/*
 * Buffers received bytes in one heap array with begin and end indices. prepareWrite makes room
 * past end, commitWrite moves end, and nextPacket reads the big-endian length at begin and hands
 * out a span into the buffer by moving begin past it. Room is regained by sliding pending bytes to
 * the front or by reallocating, and either one moves the bytes under earlier spans.
 */
#include "common/PacketStream.h"

#include <algorithm>
#include <cstring>

namespace WexoCommon {

PacketStream::PacketStream(uint32_t maxLength) : m_maxLength(std::min<uint32_t>(maxLength, kLargestLength)) {
    reallocate(kBufferSize);
}

void PacketStream::reallocate(size_t capacity) {
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(capacity);
    const size_t pending = pendingBytes();
    if (pending > 0) std::memcpy(buffer.get(), m_buffer.get() + m_begin, pending);
    m_buffer = std::move(buffer);
    m_capacity = capacity;
    m_begin = 0;
    m_end = pending;
}

uint8_t* PacketStream::prepareWrite(size_t size) {
    const size_t pending = pendingBytes();
    const size_t needed = pending + size;
    // Shrinking comes first. Example: after a 1 MB packet, with 100 bytes pending and 25600
    // requested, the buffer goes back to 51200.
    if (m_capacity > kTrimCapacity && needed <= kBufferSize) {
        reallocate(kBufferSize);
    } else if (needed > m_capacity) {
        // Growth at least doubles. Example: with a capacity of 51200 and 60000 bytes needed, the
        // new capacity is 102400.
        reallocate(std::max(needed, m_capacity * 2));
    } else if (m_begin > 0) {
        if (pending > 0) std::memmove(m_buffer.get(), m_buffer.get() + m_begin, pending);
        m_begin = 0;
        m_end = pending;
    }
    return m_buffer.get() + m_end;
}

void PacketStream::commitWrite(size_t size) {
    // The clamp keeps an overstated count from moving end past the buffer.
    m_end = std::min(m_end + size, m_capacity);
}

void PacketStream::append(const uint8_t* data, size_t size) {
    if (size == 0) return;
    std::memcpy(prepareWrite(size), data, size);
    commitWrite(size);
}

std::optional<std::span<const uint8_t>> PacketStream::nextPacket() {
    if (m_corrupt || pendingBytes() < kLengthFieldSize) return std::nullopt;
    const uint8_t* p = m_buffer.get() + m_begin;
    const uint32_t length = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    // The length counts its own 4 bytes. The corrupt flag sticks, so later calls return nullopt at
    // once.
    if (length <= kMaxCorruptLength || length > m_maxLength) {
        m_corrupt = true;
        return std::nullopt;
    }
    // begin is left in place, so the same length field is read again once more bytes arrive.
    if (pendingBytes() < length) return std::nullopt;
    m_begin += length;
    return std::span<const uint8_t>(p, length);
}

void PacketStream::reset() {
    m_begin = 0;
    m_end = 0;
    m_corrupt = false;
    // An oversized buffer is also given up here.
    if (m_capacity > kTrimCapacity) reallocate(kBufferSize);
}

}  // namespace WexoCommon
