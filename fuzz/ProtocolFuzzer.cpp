// libFuzzer target over every reply and request parser, the reply dispatcher and the stream cutter.
//
// Input: byte 0 picks the target (FuzzTarget), byte 1 the command by its position in the command table
// (or, for the stream cutter, the chunk size), byte 2 the list capacity; the rest is the body, the packet
// or the byte stream.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/PacketStream.h"
#include "fuzz/FuzzInput.h"
#include "protocol/Commands.h"
#include "protocol/PackProtocol.h"
#include "protocol/ReplyDispatcher.h"

using namespace Protocol;

namespace {

// Traps on a broken property so libFuzzer records the input as a crash; the do/while lets the
// macro stand as one statement after an if.
#define FUZZ_CHECK(condition)               \
    do {                                    \
        if (!(condition)) __builtin_trap(); \
    } while (0)

// Packs with empty headers and returns just the body, comparable with a parser's input. A record
// too large for kSendBufferSize is packed again into 16 MiB, and any other codec failure traps.
std::vector<uint8_t> PackBody(const auto& record) {
    std::vector<uint8_t> packet(kSendBufferSize);
    size_t length = packet.size();
    int result = PackMessage(OuterHeader{}, InnerHeader{}, &record, 1, packet.data(), length);
    if (result == kCodecBufferTooSmall) {
        packet.resize(16 * 1024 * 1024);
        length = packet.size();
        result = PackMessage(OuterHeader{}, InnerHeader{}, &record, 1, packet.data(), length);
    }
    FUZZ_CHECK(result == kCodecOk);
    return std::vector<uint8_t>(packet.begin() + kHeadersSize, packet.begin() + length);
}

// Whatever a parser accepts packs again: a single record to exactly the bytes it came from, a list
// message to a body that parses back to the same record.
template <class Record, class Parse>
void CheckParser(const uint8_t* body, size_t length, int capacity, Parse parse) {
    Record record{};
    int count = capacity;
    // Inputs the parser rejects are not checked further; only accepted ones are.
    if (parse(body, length, &record, count) != kCodecOk) return;
    // Reads the same body again with a FieldReader limited to the same capacity. It must accept
    // what the parser accepted, and whether it met a list decides which check follows.
    FieldReader probe(body, length, static_cast<size_t>(capacity));
    Record probed{};
    probe(probed);
    FUZZ_CHECK(probe.ok());
    const std::vector<uint8_t> packed = PackBody(record);
    if (!probe.sawList()) {
        // A message without a list must yield exactly one record and repack to the input bytes, so
        // an accepted input has only one encoding.
        FUZZ_CHECK(count == 1);
        FUZZ_CHECK(packed == std::vector<uint8_t>(body, body + length));
        return;
    }
    // A list body need not repack byte for byte, so the repacked body is parsed once more and must
    // pack to itself.
    FUZZ_CHECK(count >= 0 && count <= capacity);
    Record again{};
    int againCount = capacity;
    FUZZ_CHECK(parse(packed.data(), packed.size(), &again, againCount) == kCodecOk);
    FUZZ_CHECK(PackBody(again) == packed);
}

template <class Traits>
void CheckReplyParser(Traits, const uint8_t* body, size_t length, int capacity) {
    // One codec, built once and shared by every call; the captureless lambda below can refer to it
    // because it is static.
    static const PackProtocol codec;
    using Reply = typename Traits::Reply;
    CheckParser<Reply>(body, length, capacity, [](const uint8_t* b, size_t n, Reply* out, int& c) {
        return codec.ParseReply<Traits::command>(b, n, out, c);
    });
}

template <class Traits>
void CheckRequestParser(Traits, const uint8_t* body, size_t length, int capacity) {
    using Request = typename Traits::Request;
    CheckParser<Request>(body, length, capacity, &ParseMessage<Request>);
}

// Calls `f` with the traits at position `index` of the command table, and does nothing when the
// table is shorter.
template <class F>
void WithCommand(size_t index, F&& f) {
    size_t i = 0;
    ForEachCommand([&](auto traits) {
        if (i++ == index) f(traits);
    });
}

// Every reply target parses what it receives with the routed command's parser.
class ParsingHandler : public ReplyHandler {
public:
    void onReply(Command command, uint32_t, const uint8_t* body, size_t length) override {
        // Takes the command's value as its table position and checks the routed body with the
        // capacity of 100 that the corpus seeds also use.
        WithCommand(static_cast<size_t>(command),
                    [&](auto traits) { CheckReplyParser(traits, body, length, 100); });
    }
};

class IgnoringEvents : public ConnectionEvents {
public:
    void onLoginAddressCheck(const std::string& address) override { FUZZ_CHECK(address.size() < 1u << 30); }
    void onConnectionLost() override {}
};

// Built and registered once and kept across inputs; every reply target routes to the one
// ParsingHandler.
ReplyDispatcher& Dispatcher() {
    static ParsingHandler handler;
    static IgnoringEvents events;
    static ReplyDispatcher dispatcher;
    static bool ready = false;
    if (!ready) {
        for (size_t t = 0; t < kReplyTargetCount; ++t)
            dispatcher.registerHandler(static_cast<ReplyTarget>(t), &handler);
        dispatcher.setEvents(&events);
        ready = true;
    }
    return dispatcher;
}

void CutStream(const uint8_t* data, size_t size, size_t chunk) {
    WexoCommon::PacketStream stream(64 * 1024);
    // Feeds `size` bytes in pieces of `chunk`; for example 20 bytes with a chunk of 7 go in as 7,
    // 7 and 6. Feeding stops once the stream reports corruption.
    for (size_t offset = 0; offset < size && !stream.isCorrupt(); offset += chunk) {
        stream.append(data + offset, std::min(chunk, size - offset));
        while (auto packet = stream.nextPacket()) {
            // Each packet handed out must be longer than kMaxCorruptLength and carry its own size,
            // big-endian, in its first four bytes.
            FUZZ_CHECK(packet->size() > WexoCommon::PacketStream::kMaxCorruptLength);
            const uint32_t length = uint32_t((*packet)[0]) << 24 | uint32_t((*packet)[1]) << 16 |
                                    uint32_t((*packet)[2]) << 8 | (*packet)[3];
            FUZZ_CHECK(length == packet->size());
            Dispatcher().dispatch(packet->data(), packet->size());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs shorter than the three-byte prefix are ignored.
    if (size < kFuzzPrefixSize) return 0;
    const uint8_t* rest = data + kFuzzPrefixSize;
    const size_t restSize = size - kFuzzPrefixSize;
    const size_t command = data[1] % kCommandCount;
    const int capacity = data[2];
    switch (static_cast<FuzzTarget>(data[0] % kFuzzTargetCount)) {
        case FuzzTarget::ReplyParser:
            WithCommand(command, [&](auto traits) { CheckReplyParser(traits, rest, restSize, capacity); });
            break;
        case FuzzTarget::RequestParser:
            WithCommand(command, [&](auto traits) { CheckRequestParser(traits, rest, restSize, capacity); });
            break;
        case FuzzTarget::Dispatcher:
            Dispatcher().dispatch(rest, restSize);
            break;
        case FuzzTarget::StreamCutter:
            // Adding 1 makes the chunk 1 to 256 bytes; a zero chunk would never advance
            // CutStream's offset.
            CutStream(rest, restSize, size_t(data[1]) + 1);
            break;
    }
    return 0;
}
