// Every command of the catalogue, request and reply, through the codec: filled with distinct values,
// packed, parsed back, truncated and parsed with a small capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Commands.h"
#include "protocol/PackProtocol.h"
#include "protocol/RequestSender.h"
#include "testkit/protocol/RecordFiller.h"

using namespace Protocol;
using namespace ProtocolTesting;

namespace {

// Cuts the outermost lists of a record to at most `capacity` entries, as a parser with that capacity does;
// lists inside their entries stay whole.
class ListTrimmer {
public:
    // Each outermost list found while walking a record is cut to this many entries, keeping its
    // first ones; with 1, a list of three keeps only its first.
    explicit ListTrimmer(size_t capacity) : m_capacity(capacity) {}
    template <class... T>
    void operator()(T&... fields) {
        (field(fields), ...);
    }

private:
    template <class T>
    void field(T& v) {
        // A list is trimmed here and not walked further, which is why lists nested in its entries
        // keep every entry.
        if constexpr (IsWireList<T>::value) {
            if (v.items.size() > m_capacity) v.items.resize(m_capacity);
        } else if constexpr (std::is_class_v<T> && !std::is_same_v<T, std::string>) {
            // Any other record is walked through its describe, which calls back into operator()
            // with its fields; strings are excluded because they are classes with no describe.
            v.describe(*this);
        }
    }
    size_t m_capacity;
};

// Labels each fill mode for SCOPED_TRACE so that a failure names the mode it came from.
const char* ModeName(ByteMode mode) {
    return mode == ByteMode::Zero  ? "u8 fields 0"
           : mode == ByteMode::One ? "u8 fields 1"
                                   : "u8 fields distinct";
}

// Each test runs once per mode, so every record is checked with its u8 fields all zero, all one
// and all distinct.
constexpr ByteMode kModes[] = {ByteMode::Zero, ByteMode::One, ByteMode::Distinct};

// A session with only its two service fields set, passed to MakeOuterHeader when the fixture
// builds each command's outer header.
SessionInfo TestSession() {
    SessionInfo session;
    session.memberService = 150;
    session.storeService = 350;
    return session;
}

// Parses a body into a record; the parser under test.
template <class Record>
using Parser = int (*)(const uint8_t* body, size_t length, Record* out, int& count);

// The checks every record of the catalogue must pass, given its packed body and parser.
template <class Record>
void CheckParsesBack(const Record& original, bool hasList, const std::vector<uint8_t>& body,
                     Parser<Record> parse) {
    Record back{};
    // 100 is the capacity offered; a record without a list must come back with the count set to 1.
    int count = 100;
    ASSERT_EQ(parse(body.data(), body.size(), &back, count), kCodecOk);
    EXPECT_TRUE(back == original);
    if (!hasList) {
        EXPECT_EQ(count, 1);
    }

    // A negative capacity and a null output record must both be refused, even though the body
    // itself is valid.
    Record unused{};
    int negative = -1;
    EXPECT_EQ(parse(body.data(), body.size(), &unused, negative), kCodecBufferTooSmall);
    EXPECT_EQ(parse(body.data(), body.size(), nullptr, count), kCodecBufferTooSmall);

    // Every strict prefix ends inside a field the parser needs, lists included.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        Record partial{};
        int c = 100;
        ASSERT_EQ(parse(body.data(), cut, &partial, c), kCodecLengthMismatch) << "cut at " << cut;
    }
    // Only a single record must use its body exactly.
    std::vector<uint8_t> longer = body;
    longer.push_back(0);
    Record extra{};
    int c = 100;
    EXPECT_EQ(parse(longer.data(), longer.size(), &extra, c), hasList ? kCodecOk : kCodecLengthMismatch);

    // With a capacity of 1 the parser keeps only the first entry of each outermost list;
    // ListTrimmer builds the same expectation from the original, and the capacity must come back
    // unchanged at 1.
    if (hasList) {
        Record expected = original;
        ListTrimmer trim(1);
        trim(expected);
        Record trimmed{};
        int capacity = 1;
        ASSERT_EQ(parse(body.data(), body.size(), &trimmed, capacity), kCodecOk);
        EXPECT_EQ(capacity, 1);
        EXPECT_TRUE(trimmed == expected);
    }
}

// Checks the headers of a packed packet and returns its body.
std::vector<uint8_t> BodyOf(const uint8_t* packet, size_t length, const OuterHeader& outer,
                            const InnerHeader& inner) {
    // Reads both headers back so that the lengths the packer wrote can be checked: the outer total
    // is the whole packet, and the inner length is that total less the outer header.
    OuterHeader o;
    InnerHeader i;
    ReadOuterHeader(packet, o);
    ReadInnerHeader(packet + kOuterHeaderSize, i);
    EXPECT_EQ(o.totalLength, length);
    EXPECT_EQ(o.service, outer.service);
    EXPECT_EQ(i.innerLength, length - kOuterHeaderSize);
    EXPECT_EQ(i.selector, inner.selector);
    EXPECT_EQ(i.version, inner.version);
    EXPECT_EQ(i.command, inner.command);
    return std::vector<uint8_t>(packet + kHeadersSize, packet + length);
}

template <class Traits>
class Catalogue : public ::testing::Test {
protected:
    using Request = typename Traits::Request;
    using Reply = typename Traits::Reply;
    // The command under test, taken from the traits; every packer and parser call below is
    // instantiated on it.
    static constexpr Command C = Traits::command;
    PackProtocol m_codec;
    OuterHeader m_outer = MakeOuterHeader(C, TestSession());
    InnerHeader m_inner = MakeInnerHeader(C, 7);
    // One send buffer of room, which every pack call starts from as its capacity.
    std::vector<uint8_t> m_buffer = std::vector<uint8_t>(kSendBufferSize);
};

template <class Sequence>
struct TraitsOfAll;
// Expands 0 to kCommandCount - 1 into one CommandTraits per value, so every value in that range is
// cast to Command and run through both tests.
template <size_t... I>
struct TraitsOfAll<std::index_sequence<I...>> {
    using type = ::testing::Types<CommandTraits<static_cast<Command>(I)>...>;
};
using AllCommands = TraitsOfAll<std::make_index_sequence<kCommandCount>>::type;

struct CommandNames {
    // Names each typed test after its command rather than after its index in the list.
    template <class Traits>
    static std::string GetName(int) {
        return std::string(Traits::name);
    }
};

TYPED_TEST_SUITE(Catalogue, AllCommands, CommandNames);

TYPED_TEST(Catalogue, RequestRoundTripsThroughItsPacker) {
    using Request = typename TestFixture::Request;
    for (ByteMode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        bool hasList = false;
        const Request request = Filled<Request>(mode, &hasList);
        // length is the buffer's capacity going in and the packet's size coming out.
        size_t length = this->m_buffer.size();
        ASSERT_EQ(this->m_codec.template Pack<TestFixture::C>(this->m_outer, this->m_inner, &request, 1,
                                                              this->m_buffer.data(), length),
                  kCodecOk);
        const std::vector<uint8_t> body = BodyOf(this->m_buffer.data(), length, this->m_outer, this->m_inner);

        // One byte fewer than the packet needs must fail, and the failed pack must leave the given
        // length as it was.
        size_t oneShort = length - 1;
        EXPECT_EQ(this->m_codec.template Pack<TestFixture::C>(this->m_outer, this->m_inner, &request, 1,
                                                              this->m_buffer.data(), oneShort),
                  kCodecBufferTooSmall);
        EXPECT_EQ(oneShort, length - 1);

        // Requests are parsed with the generic ParseMessage, while replies below go through the
        // codec's per-command ParseReply.
        CheckParsesBack<Request>(request, hasList, body, &ParseMessage<Request>);
    }
}

TYPED_TEST(Catalogue, ReplyRoundTripsThroughItsParser) {
    using Reply = typename TestFixture::Reply;
    for (ByteMode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        bool hasList = false;
        const Reply reply = Filled<Reply>(mode, &hasList);
        size_t length = this->m_buffer.size();
        ASSERT_EQ(PackMessage(this->m_outer, this->m_inner, &reply, 1, this->m_buffer.data(), length),
                  kCodecOk);
        const std::vector<uint8_t> body = BodyOf(this->m_buffer.data(), length, this->m_outer, this->m_inner);

        size_t oneShort = length - 1;
        EXPECT_EQ(PackMessage(this->m_outer, this->m_inner, &reply, 1, this->m_buffer.data(), oneShort),
                  kCodecBufferTooSmall);

        // Static because the lambda must capture nothing to convert to the Parser function
        // pointer, and a static local can be used from it without a capture.
        static const PackProtocol codec;
        Parser<Reply> parse = [](const uint8_t* b, size_t n, Reply* out, int& count) {
            return codec.ParseReply<TestFixture::C>(b, n, out, count);
        };
        CheckParsesBack<Reply>(reply, hasList, body, parse);
    }
}

}  // namespace
