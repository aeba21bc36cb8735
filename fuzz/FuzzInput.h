// The layout of the protocol fuzzer's input, shared with the corpus generator.
#pragma once

#include <cstddef>
#include <cstdint>

// Byte 0 of an input, modulo kFuzzTargetCount. Append only: the checked-in corpus depends on the values.
enum class FuzzTarget : uint8_t { ReplyParser, RequestParser, Dispatcher, StreamCutter };
constexpr uint8_t kFuzzTargetCount = 4;

// Target, command index or chunk size, list capacity.
constexpr size_t kFuzzPrefixSize = 3;
