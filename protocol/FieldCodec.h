// Wire field encoding: big-endian numbers, IEEE-754 reals, NUL-terminated GBK text.
//
// A record describes its fields once, in wire order, with a member template
//
//     template <class V> void describe(V& v) { v(merchantCode, shopCode, count); if (result == kSuccessResult) v(...); }
//
// and that one description drives sizing, packing and parsing in both directions. In-memory field types
// select the wire type: uint8_t -> u8, uint16_t -> u16, uint32_t -> u32, float -> real4, double -> real8,
// std::string (UTF-8) -> text, a record with describe() -> its fields in order, WireList -> a counted list.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "common/Gbk.h"

namespace Protocol {

// Result codes of every packer and parser.
enum CodecResult : int {
    kCodecOk = 0,
    kCodecBufferTooSmall = 1,  // packer: capacity too small; parser: null pointer or negative capacity
    kCodecLengthMismatch = 4,  // bad arguments, a body that ends early or does not match its length
};

// Primitive writers: each writes at `p` and returns the number of bytes written.
size_t WriteU8(uint8_t* p, uint8_t v);
size_t WriteU16(uint8_t* p, uint16_t v);
size_t WriteU32(uint8_t* p, uint32_t v);
size_t WriteReal4(uint8_t* p, float v);
size_t WriteReal8(uint8_t* p, double v);
// Copies GBK bytes and the NUL; returns gbk.size() + 1.
size_t WriteText(uint8_t* p, const std::string& gbk);

// Primitive readers: each reads at `p` (the caller guarantees the bytes) and returns the bytes read.
size_t ReadU8(const uint8_t* p, uint8_t& v);
size_t ReadU16(const uint8_t* p, uint16_t& v);
size_t ReadU32(const uint8_t* p, uint32_t& v);
size_t ReadReal4(const uint8_t* p, float& v);
size_t ReadReal8(const uint8_t* p, double& v);
// Reads the text up to its NUL within `available` bytes into UTF-8; returns length + 1, or 0 when no NUL
// lies within `available`.
size_t ReadText(const uint8_t* p, size_t available, std::string& utf8);

// Stands for "no header value" in a WireList.
struct NoHeader {
    template <class V>
    void describe(V&) {}
    bool operator==(const NoHeader&) const = default;
};

// A counted list as it travels: a count of type Count, then a header value, then `count` entries.
// Packing writes items.size() as the count. Parsing stores the count on the wire in wireCount and reads
// min(count, capacity) entries; a negative signed count reads none. A record holding a WireList is a
// list message: its parser does not compare the bytes read with the body length.
template <class Count, class Header, class Entry>
struct WireList {
    Header header{};
    std::vector<Entry> items;
    Count wireCount{};
    bool operator==(const WireList& o) const { return header == o.header && items == o.items; }
};

// The common shape of list replies: u16 count, u32 header value, entries.
template <class Entry, class Header = uint32_t>
using ReplyList = WireList<uint16_t, Header, Entry>;

template <class T>
struct IsWireList : std::false_type {};
template <class C, class H, class E>
struct IsWireList<WireList<C, H, E>> : std::true_type {};

// Counts the bytes a record takes on the wire; fails when a text cannot be written in GBK.
class FieldSizer {
public:
    template <class... T>
    void operator()(const T&... fields) {
        (field(fields), ...);
    }
    size_t size() const { return m_size; }
    bool ok() const { return m_ok; }

private:
    template <class T>
    void field(const T& v) {
        if constexpr (std::is_same_v<T, std::string>) {
            std::string gbk;
            if (!WexoCommon::Utf8ToGbk(v, gbk)) m_ok = false;
            m_size += gbk.size() + 1;
        } else if constexpr (IsWireList<T>::value) {
            m_size += sizeof(decltype(v.wireCount));
            field(v.header);
            for (const auto& item : v.items) field(item);
        } else if constexpr (std::is_arithmetic_v<T>) {
            m_size += sizeof(T);
        } else {
            const_cast<T&>(v).describe(*this);
        }
    }
    size_t m_size = 0;
    bool m_ok = true;
};

// Writes a record's fields into a buffer whose capacity was checked with FieldSizer.
class FieldWriter {
public:
    FieldWriter(uint8_t* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
    template <class... T>
    void operator()(const T&... fields) {
        (field(fields), ...);
    }
    size_t written() const { return m_offset; }
    bool ok() const { return m_ok; }

private:
    bool room(size_t n) {
        if (m_offset + n > m_capacity) m_ok = false;
        return m_ok;
    }
    template <class T>
    void field(const T& v) {
        if (!m_ok) return;
        uint8_t* p = m_buffer + m_offset;
        if constexpr (std::is_same_v<T, std::string>) {
            std::string gbk;
            if (!WexoCommon::Utf8ToGbk(v, gbk)) {
                m_ok = false;
                return;
            }
            if (room(gbk.size() + 1)) m_offset += WriteText(p, gbk);
        } else if constexpr (IsWireList<T>::value) {
            using Count = decltype(v.wireCount);
            if (v.items.size() > static_cast<size_t>(std::numeric_limits<Count>::max())) {
                m_ok = false;
                return;
            }
            field(static_cast<std::make_unsigned_t<Count>>(v.items.size()));
            field(v.header);
            for (const auto& item : v.items) field(item);
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            if (room(1)) m_offset += WriteU8(p, v);
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            if (room(2)) m_offset += WriteU16(p, v);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            if (room(4)) m_offset += WriteU32(p, v);
        } else if constexpr (std::is_same_v<T, float>) {
            if (room(4)) m_offset += WriteReal4(p, v);
        } else if constexpr (std::is_same_v<T, double>) {
            if (room(8)) m_offset += WriteReal8(p, v);
        } else {
            static_assert(!std::is_arithmetic_v<T>, "wire fields are uint8_t, uint16_t, uint32_t, float, double");
            const_cast<T&>(v).describe(*this);
        }
    }
    uint8_t* m_buffer;
    size_t m_capacity;
    size_t m_offset = 0;
    bool m_ok = true;
};

// Reads a record's fields from a body, never past its end. Failure is sticky: once a field does not fit,
// nothing more is read and ok() is false.
class FieldReader {
public:
    // capacity: the most entries the outermost list of the record may fill.
    FieldReader(const uint8_t* data, size_t length, size_t capacity = std::numeric_limits<size_t>::max())
        : m_data(data), m_length(length), m_capacity(capacity) {}
    template <class... T>
    void operator()(T&... fields) {
        (field(fields), ...);
    }
    size_t consumed() const { return m_offset; }
    bool ok() const { return m_ok; }
    bool sawList() const { return m_sawList; }
    // Entries filled in the outermost list read last.
    size_t listItemsRead() const { return m_listItemsRead; }

private:
    bool have(size_t n) {
        if (m_length - m_offset < n) m_ok = false;
        return m_ok;
    }
    template <class T>
    void field(T& v) {
        if (!m_ok) return;
        const uint8_t* p = m_data + m_offset;
        if constexpr (std::is_same_v<T, std::string>) {
            size_t n = ReadText(p, m_length - m_offset, v);
            if (n == 0) m_ok = false;
            m_offset += n;
        } else if constexpr (IsWireList<T>::value) {
            readList(v);
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            if (have(1)) m_offset += ReadU8(p, v);
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            if (have(2)) m_offset += ReadU16(p, v);
        } else if constexpr (std::is_same_v<T, int16_t>) {
            uint16_t raw = 0;
            if (have(2)) m_offset += ReadU16(p, raw);
            v = static_cast<int16_t>(raw);
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            if (have(4)) m_offset += ReadU32(p, v);
        } else if constexpr (std::is_same_v<T, float>) {
            if (have(4)) m_offset += ReadReal4(p, v);
        } else if constexpr (std::is_same_v<T, double>) {
            if (have(8)) m_offset += ReadReal8(p, v);
        } else {
            static_assert(!std::is_arithmetic_v<T>, "wire fields are uint8_t, uint16_t, uint32_t, float, double");
            v.describe(*this);
        }
    }
    // The caller's capacity limits the outermost list only; lists inside its entries are read whole.
    template <class L>
    void readList(L& list) {
        m_sawList = true;
        const bool outermost = m_listDepth == 0;
        field(list.wireCount);
        field(list.header);
        list.items.clear();
        if (!m_ok) return;
        long long wire = static_cast<long long>(list.wireCount);
        size_t n = wire <= 0 ? 0 : static_cast<size_t>(wire);
        if (outermost && n > m_capacity) n = m_capacity;
        ++m_listDepth;
        for (size_t i = 0; i < n && m_ok; ++i) {
            list.items.emplace_back();
            field(list.items.back());
        }
        --m_listDepth;
        if (!m_ok) list.items.clear();
        if (outermost) m_listItemsRead = list.items.size();
    }
    const uint8_t* m_data;
    size_t m_length;
    size_t m_capacity;
    size_t m_offset = 0;
    bool m_ok = true;
    bool m_sawList = false;
    size_t m_listItemsRead = 0;
    int m_listDepth = 0;
};

}  // namespace Protocol
