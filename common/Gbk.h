// GBK at the edges, UTF-8 in memory.
//
// Decoding is lossless: a byte that does not start a valid GBK character becomes the private-use code
// point U+10FE00 + byte, and encoding turns that code point back into the same byte, so any byte string
// survives GbkToUtf8 followed by Utf8ToGbk unchanged.
#pragma once

#include <string>
#include <string_view>

namespace WexoCommon {

// GBK (or arbitrary) bytes to UTF-8. Never fails.
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 to GBK. Returns false (and leaves `out` unspecified) when the text holds a character that GBK
// cannot write or is not valid UTF-8.
[[nodiscard]] bool Utf8ToGbk(std::string_view utf8, std::string& out);

// UTF-8 to GBK for places where a failure has no remedy (diagnostics): unwritable characters become '?'.
std::string Utf8ToGbkLossy(std::string_view utf8);

// Number of bytes the UTF-8 text takes in GBK (an unwritable character counts as one byte).
size_t GbkLength(std::string_view utf8);

// The longest prefix of the UTF-8 text whose GBK form fits in maxBytes; never splits a character.
std::string GbkCut(std::string_view utf8, size_t maxBytes);

}  // namespace WexoCommon
