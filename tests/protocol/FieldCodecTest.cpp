/*
 * Checks the codec's field writers and readers at the byte level. Numbers are written big-endian
 * and report their width, and a login request packs with both header lengths filled in. A session
 * info parses back exactly and refuses every truncation, and its refusal is one result byte. A
 * list reply keeps only as many entries as the capacity allows.
 */
#include <gtest/gtest.h>

#include <vector>

#include "protocol/Packet.h"
#include "protocol/messages/SessionMessages.h"

using namespace Protocol;

TEST(FieldCodec, PrimitivesAreBigEndian) {
    uint8_t b[8];
    // Each writer returns the number of bytes it wrote, and the high byte of 0x1234 comes first.
    EXPECT_EQ(WriteU16(b, 0x1234), 2u);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(WriteU32(b, 0x01020304), 4u);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // 1.0f is IEEE 754 0x3F800000 and 1.0 is 0x3FF0000000000000, written with the most significant
    // byte first.
    EXPECT_EQ(WriteReal4(b, 1.0f), 4u);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x3F, 0x80, 0, 0}));
    EXPECT_EQ(WriteReal8(b, 1.0), 8u);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 8), (std::vector<uint8_t>{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
    // Reads back the eight bytes that WriteReal8 has just written.
    double d = 0;
    EXPECT_EQ(ReadReal8(b, d), 8u);
    EXPECT_EQ(d, 1.0);
}

TEST(FieldCodec, LoginRequestPacksWithBothLengths) {
    LoginRequest request{"admin", "", 2};
    uint8_t buffer[kSendBufferSize];
    size_t length = sizeof buffer;
    OuterHeader outer{6, kServiceLogin};
    // The lengths given in these headers are overwritten: the packet comes back carrying its real
    // total and inner lengths.
    InnerHeader inner{12, 0, kVersion, 1};
    ASSERT_EQ(PackMessage(outer, inner, &request, 1, buffer, length), kCodecOk);
    // 18 header bytes (6 outer, 12 inner), "admin" with its NUL (6), the empty text's NUL (1) and
    // the u8 (1) make 26 in all, so the inner length is 20.
    EXPECT_EQ(length, 18u + 6 + 1 + 1);
    OuterHeader o;
    InnerHeader i;
    ReadOuterHeader(buffer, o);
    ReadInnerHeader(buffer + 6, i);
    EXPECT_EQ(o.totalLength, length);
    EXPECT_EQ(i.innerLength, length - 6);
    size_t shortLength = length - 1;
    EXPECT_EQ(PackMessage(outer, inner, &request, 1, buffer, shortLength), kCodecBufferTooSmall);
}

TEST(FieldCodec, SessionInfoRoundTripsAndRefusalIsOneByte) {
    SessionInfo info;
    info.merchantCode = "M001";
    info.shopName = "一号店";
    info.memberService = 150;
    info.storeService = 350;
    info.pointsPer100Yuan = 1.5f;
    info.registrationFields = 0x7FF;
    uint8_t buffer[kSendBufferSize];
    size_t length = sizeof buffer;
    ASSERT_EQ(PackMessage(OuterHeader{}, InnerHeader{}, &info, 1, buffer, length), kCodecOk);
    SessionInfo back;
    int count = 1;
    ASSERT_EQ(ParseMessage(buffer + kHeadersSize, length - kHeadersSize, &back, count), kCodecOk);
    EXPECT_EQ(back, info);
    // Every body shorter than the packed one, down to empty, must be reported as a length
    // mismatch.
    for (size_t cut = 0; cut < length - kHeadersSize; ++cut) {
        SessionInfo partial;
        int c = 1;
        EXPECT_EQ(ParseMessage(buffer + kHeadersSize, cut, &partial, c), kCodecLengthMismatch) << cut;
    }
    // A nonzero result byte on its own is a complete body, and one more byte after it is a
    // mismatch.
    const uint8_t refusal[] = {3};
    SessionInfo refused;
    EXPECT_EQ(ParseMessage(refusal, 1, &refused, count), kCodecOk);
    EXPECT_EQ(refused.result, 3);
    const uint8_t refusalWithTail[] = {3, 0};
    EXPECT_EQ(ParseMessage(refusalWithTail, 2, &refused, count), kCodecLengthMismatch);
}

TEST(FieldCodec, ListReplyHonoursCapacity) {
    GetPointsRulesReply reply;
    for (int i = 0; i < 8; ++i) reply.rules.items.push_back(PointsRule{"a", "b", "c", 1, 10.0f, uint32_t(i), "规则"});
    uint8_t buffer[kSendBufferSize];
    size_t length = sizeof buffer;
    ASSERT_EQ(PackMessage(OuterHeader{}, InnerHeader{}, &reply, 1, buffer, length), kCodecOk);
    GetPointsRulesReply back;
    int capacity = 5;
    // Eight rules are on the wire but there is room for five: the capacity stays 5, wireCount
    // keeps 8, and the first five are kept in order, so the fifth has rulePoints 4.
    ASSERT_EQ(ParseMessage(buffer + kHeadersSize, length - kHeadersSize, &back, capacity), kCodecOk);
    EXPECT_EQ(capacity, 5);
    EXPECT_EQ(back.rules.wireCount, 8);
    ASSERT_EQ(back.rules.items.size(), 5u);
    EXPECT_EQ(back.rules.items[4].rulePoints, 4u);
    int negative = -1;
    // A negative capacity is refused even on this valid body.
    EXPECT_EQ(ParseMessage(buffer + kHeadersSize, length - kHeadersSize, &back, negative), kCodecBufferTooSmall);
}
