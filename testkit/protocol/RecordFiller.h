// Test support: fills any wire record with distinct non-default values, for round trips and fuzz seeds.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "protocol/FieldCodec.h"

namespace ProtocolTesting {

// How the filler sets u8 fields, which decide the optional tails of records ("only when result is 0"),
// and whether wider numbers have their high bits set (flag words and presence maps take both shapes).
enum class ByteMode { Zero, One, Distinct };

// Gives every field a distinct value (u8 fields as the mode says) and every list three entries.
class RecordFiller {
public:
    explicit RecordFiller(ByteMode mode) : m_mode(mode) {}
    template <class... T>
    void operator()(T&... fields) {
        (field(fields), ...);
    }
    bool sawList() const { return m_sawList; }

private:
    template <class T>
    void field(T& v) {
        const uint32_t n = ++m_counter;
        if constexpr (std::is_same_v<T, std::string>) {
            v = (n % 2 ? "字段" : "f") + std::to_string(n);
        } else if constexpr (Protocol::IsWireList<T>::value) {
            m_sawList = true;
            field(v.header);
            v.items.resize(3);
            for (auto& item : v.items) field(item);
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            v = m_mode == ByteMode::Zero  ? 0
                : m_mode == ByteMode::One ? 1
                                          : static_cast<uint8_t>(2 + n % 250);
        } else if constexpr (std::is_integral_v<T>) {
            v = m_mode == ByteMode::Zero ? static_cast<T>(1000 + n) : static_cast<T>(~T(0) - n);
        } else if constexpr (std::is_floating_point_v<T>) {
            v = static_cast<T>(n) + T(0.25);
        } else {
            v.describe(*this);
        }
    }
    ByteMode m_mode;
    uint32_t m_counter = 0;
    bool m_sawList = false;
};

template <class Record>
Record Filled(ByteMode mode, bool* sawList = nullptr) {
    Record record{};
    RecordFiller filler(mode);
    filler(record);
    if (sawList) *sawList = filler.sawList();
    return record;
}

}  // namespace ProtocolTesting
