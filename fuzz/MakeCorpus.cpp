// Writes the protocol fuzzer's seed corpus: every command's request and reply packed from filled
// records, whole reply packets for the dispatcher, and byte streams of several packets for the cutter.
// Usage: make_fuzz_corpus <directory>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "protocol/Commands.h"
#include "protocol/Packet.h"
#include "protocol/RequestSender.h"
#include "testkit/protocol/RecordFiller.h"

using namespace Protocol;
using namespace ProtocolTesting;

namespace {

using Bytes = std::vector<uint8_t>;

// Packs one record behind the two headers into a buffer of kSendBufferSize bytes. PackMessage
// takes the buffer's size in `length` and leaves the packed size there, and the buffer is cut to
// that size. An empty result marks a codec failure, which main counts as a failed write.
template <class Record>
Bytes PackPacket(const OuterHeader& outer, const InnerHeader& inner, const Record& record) {
    Bytes packet(kSendBufferSize);
    size_t length = packet.size();
    if (PackMessage(outer, inner, &record, 1, packet.data(), length) != kCodecOk) return {};
    packet.resize(length);
    return packet;
}

// Drops the outer and inner headers, leaving the body that the parser targets receive after the
// prefix. main calls it only after checking that the packet is not empty.
Bytes BodyOf(const Bytes& packet) {
    return Bytes(packet.begin() + kHeadersSize, packet.end());
}

// Builds the prefix FuzzInput.h describes. It is the target, then `second` cut to one byte, then a
// list capacity of 100, followed by `rest`. `second` is a command position, or for the cutter the
// chunk size less one.
Bytes Seed(FuzzTarget target, size_t second, const Bytes& rest) {
    Bytes seed = {static_cast<uint8_t>(target), static_cast<uint8_t>(second), 100};
    seed.insert(seed.end(), rest.begin(), rest.end());
    return seed;
}

// Frames a body as a packet with only the outer header, whose length field counts header plus
// body: the 8-byte keep-alive body gives kOuterHeaderSize + 8.
Bytes ControlPacket(uint16_t service, const Bytes& body) {
    Bytes packet(kOuterHeaderSize);
    WriteOuterHeader(packet.data(),
                     OuterHeader{static_cast<uint32_t>(kOuterHeaderSize + body.size()), service});
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

class CorpusWriter {
public:
    explicit CorpusWriter(std::filesystem::path directory) : m_directory(std::move(directory)) {}
    // Returns false when the file could not be opened or the write failed; an existing file of
    // that name is overwritten.
    bool write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(m_directory / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }

private:
    std::filesystem::path m_directory;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    CorpusWriter corpus(argv[1]);
    SessionInfo session;
    session.memberService = 150;
    session.storeService = 350;

    // Each `ok && ...` skips every later write once one has failed, so the first failure decides
    // the exit status of 1.
    bool ok = true;
    Bytes stream;
    // The command's position in ForEachCommand's order, which the fuzzer's byte 1 selects again
    // modulo kCommandCount.
    size_t index = 0;
    ForEachCommand([&](auto traits) {
        using Traits = decltype(traits);
        const std::string name(Traits::name);
        const OuterHeader outer = MakeOuterHeader(Traits::command, session);
        const InnerHeader inner = MakeInnerHeader(Traits::command, 0);
        // Zero-filled and distinct-byte records give two reply seeds per command; the request,
        // dispatch and stream seeds come from the zero-filled pass only.
        for (ByteMode mode : {ByteMode::Zero, ByteMode::Distinct}) {
            const std::string suffix = mode == ByteMode::Zero ? "-0" : "-n";
            const Bytes reply = PackPacket(outer, inner, Filled<typename Traits::Reply>(mode));
            ok = ok && !reply.empty() &&
                 corpus.write("reply-" + name + suffix, Seed(FuzzTarget::ReplyParser, index, BodyOf(reply)));
            if (mode == ByteMode::Zero) {
                const Bytes request = PackPacket(outer, inner, Filled<typename Traits::Request>(mode));
                ok = ok && !request.empty() &&
                     corpus.write("request-" + name, Seed(FuzzTarget::RequestParser, index, BodyOf(request)));
                // The dispatcher seed carries the whole reply packet with its headers, while the
                // parser seeds carry only the body.
                ok = ok && corpus.write("dispatch-" + name, Seed(FuzzTarget::Dispatcher, 0, reply));
                // Only replies at command positions 0, 6, 12, ... go into the shared byte stream.
                if (index % 6 == 0) stream.insert(stream.end(), reply.begin(), reply.end());
            }
        }
        ++index;
    });
    const Bytes keepAlive = ControlPacket(kServiceKeepAlive, {0, 0, 0, 1, 0, 0, 0, 2});
    const Bytes ipCheck = ControlPacket(kServiceIpCheck, {'1', '0', '.', '0', '.', '0', '.', '1', 0});
    ok = ok && corpus.write("dispatch-KEEP_ALIVE", Seed(FuzzTarget::Dispatcher, 0, keepAlive));
    ok = ok && corpus.write("dispatch-IP_CHECK", Seed(FuzzTarget::Dispatcher, 0, ipCheck));
    stream.insert(stream.end(), keepAlive.begin(), keepAlive.end());
    stream.insert(stream.end(), ipCheck.begin(), ipCheck.end());
    // Byte 1 is the chunk size less one, so 6 and 255 feed the cutter in chunks of 7 and 256
    // bytes.
    ok = ok && corpus.write("stream-chunks-7", Seed(FuzzTarget::StreamCutter, 6, stream));
    ok = ok && corpus.write("stream-chunks-256", Seed(FuzzTarget::StreamCutter, 255, stream));
    if (!ok) std::fprintf(stderr, "could not write the corpus\n");
    return ok ? 0 : 1;
}
