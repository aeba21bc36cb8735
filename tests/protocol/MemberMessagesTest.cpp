// Membership message bodies: field layouts, known byte images, signed and header-less counts, conditional
// tails and the presence map of CHECK_OUT.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "protocol/Packet.h"
#include "protocol/messages/MemberMessages.h"

namespace Protocol {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends hand-written wire bytes.
Bytes Cat(std::initializer_list<Bytes> parts) {
    // Joins the parts in order; the expected images below are built from such pieces.
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A text as it travels (the caller gives GBK bytes), with its NUL.
Bytes Text(const std::string& gbk) {
    // Bytes are taken as given with no conversion, so any non-ASCII text must already be in GBK;
    // the NUL ends it on the wire.
    Bytes out(gbk.begin(), gbk.end());
    out.push_back(0);
    return out;
}

// Drops the first kHeadersSize bytes of the packed packet, so the images compared with it start at
// the first body field.
template <class Body>
Bytes PackBody(const Body& body) {
    Bytes buffer(kSendBufferSize);
    size_t length = buffer.size();
    EXPECT_EQ(PackMessage(OuterHeader{}, InnerHeader{}, &body, 1, buffer.data(), length), kCodecOk);
    return Bytes(buffer.begin() + kHeadersSize, buffer.begin() + static_cast<long>(length));
}

template <class Body>
int Parse(const Bytes& body, Body& out, int& count) {
    return ParseMessage(body.data(), body.size(), &out, count);
}

// Writes a record's wire shape as letters: b u8, w u16, i signed 16-bit count, d u32, f real4, F real8,
// s text, [count header | entry] a counted list.
class Signature {
public:
    // Called with a record's fields by its describe, and once with the whole record by
    // SignatureOf.
    template <class... T>
    void operator()(const T&... fields) {
        (field(fields), ...);
    }
    const std::string& text() const { return m_text; }

private:
    template <class T>
    void field(const T& v) {
        if constexpr (std::is_same_v<T, std::string>) {
            m_text += 's';
        } else if constexpr (IsWireList<T>::value) {
            // A list is written as its count letter and header letters, a bar, then the letters of
            // one entry, so its shape shows even when it holds no items; a list with no header
            // value gives "[w|".
            m_text += '[';
            field(v.wireCount);
            field(v.header);
            m_text += '|';
            // The entry's letters come from a value-initialised entry, since the list's items may
            // be empty.
            typename decltype(v.items)::value_type entry{};
            field(entry);
            m_text += ']';
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            m_text += 'b';
        } else if constexpr (std::is_same_v<T, uint16_t>) {
            m_text += 'w';
        } else if constexpr (std::is_same_v<T, int16_t>) {
            // int16_t has its own letter so that a signed count, like the member list's, is told
            // apart from a u16 one.
            m_text += 'i';
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            m_text += 'd';
        } else if constexpr (std::is_same_v<T, float>) {
            m_text += 'f';
        } else if constexpr (std::is_same_v<T, double>) {
            m_text += 'F';
        } else {
            // Any other arithmetic type, such as int32_t or bool, stops the build; records carry
            // on into their own describe.
            static_assert(!std::is_arithmetic_v<T>, "not a wire type");
            const_cast<T&>(v).describe(*this);
        }
    }
    std::string m_text;
};

template <class T>
std::string SignatureOf() {
    // A value-initialised record is enough, because only the types of its fields are read, not
    // their values.
    T record{};
    Signature s;
    s(record);
    return s.text();
}

// Spaces in the expected shapes only group the fields and are removed before comparing.
std::string WithoutSpaces(std::string s) {
    std::erase(s, ' ');
    return s;
}

// The member record, field by field from its table (69 fields).
const char* const kMember =
    "ssssssss d bb sss b ddd ssss s dd dddd ssss f d ff dd b dddd s ff s b sss b sssss sssss b dd ff d";

// Every record in full (results 0, CHECK_OUT with both optional fields), written from the body tables.
TEST(MemberMessages, EveryBodyHasItsFieldsInWireOrder) {
    struct Case {
        const char* name;
        std::string actual;
        std::string expected;
    };
    const std::string member = kMember;
    const Case cases[] = {
        {"QueryMemberRequest", SignatureOf<QueryMemberRequest>(), "bsss dd"},
        {"QueryMemberReply", SignatureOf<QueryMemberReply>(), "[i dFFFFFF |" + member + "]"},
        {"ConsumeRequest", SignatureOf<ConsumeRequest>(), "ssbsb ffff d sss bbd sssss"},
        {"ConsumeReply", SignatureOf<ConsumeReply>(), "b sdf sbs"},
        {"RechargeRequest", SignatureOf<RechargeRequest>(), "ssbsb ff d ss b s b"},
        {"RechargeReply", SignatureOf<RechargeReply>(), "b sdf sbs"},
        {"GetGivePointsItemsRequest", SignatureOf<GetGivePointsItemsRequest>(), "sss dd"},
        {"GetGivePointsItemsReply", SignatureOf<GetGivePointsItemsReply>(), "[wd| sss s d]"},
        {"GivePointsRequest", SignatureOf<GivePointsRequest>(), "sss b d ss bb s"},
        {"GivePointsReply", SignatureOf<GivePointsReply>(), "b sd sbs"},
        {"GetCheckInDetailsRequest", SignatureOf<GetCheckInDetailsRequest>(), "ssss b dddd"},
        {"GetCheckInDetailsReply", SignatureOf<GetCheckInDetailsReply>(), "[wd| s sssss dddd ss s b]"},
        {"CheckInRequest", SignatureOf<CheckInRequest>(), "sssss"},
        {"CheckInReply", SignatureOf<CheckInReply>(), "b sss b s"},
        {"CheckOutRequest", SignatureOf<CheckOutRequest>(), "sss d s b"},
        {"CheckOutReply", SignatureOf<CheckOutReply>(), "b sss b s"},
        {"GetPackagesRequest", SignatureOf<GetPackagesRequest>(), "sss dd"},
        {"GetPackagesReply", SignatureOf<GetPackagesReply>(), "[wd| s ss ss ss d b]"},
        {"GetPackageDetailsRequest", SignatureOf<GetPackageDetailsRequest>(), "ss dd"},
        {"GetPackageDetailsReply", SignatureOf<GetPackageDetailsReply>(), "[wd| s sss ss f b d d b]"},
        {"OrderPackageRequest", SignatureOf<OrderPackageRequest>(), "ss b ss b f s b s"},
        {"OrderPackageReply", SignatureOf<OrderPackageReply>(), "b sss b ss"},
        {"PackageItemConsumeRequest", SignatureOf<PackageItemConsumeRequest>(), "ssss f s b s"},
        {"PackageItemConsumeReply", SignatureOf<PackageItemConsumeReply>(), "b sss b sss f f"},
        {"GetTimesCardNamesRequest", SignatureOf<GetTimesCardNamesRequest>(), "s"},
        {"GetTimesCardNamesReply", SignatureOf<GetTimesCardNamesReply>(), "[w| sss d f]"},
        {"GetTimesCardDetailsRequest", SignatureOf<GetTimesCardDetailsRequest>(), "ss b"},
        {"GetTimesCardDetailsReply", SignatureOf<GetTimesCardDetailsReply>(), "[w| ss d s f]"},
        {"BuyTimesRequest", SignatureOf<BuyTimesRequest>(), "ss b s b f s dd s b s"},
        {"BuyTimesReply", SignatureOf<BuyTimesReply>(), "b sss b ss d"},
        {"TimesItemConsumeRequest", SignatureOf<TimesItemConsumeRequest>(), "sss b s d s b s sssss"},
        {"TimesItemConsumeReply", SignatureOf<TimesItemConsumeReply>(), "b sss b ss d"},
        {"AddTimesCommissionRequest", SignatureOf<AddTimesCommissionRequest>(), "sssss f b d s [d| s bb]"},
        {"AddTimesCommissionReply", SignatureOf<AddTimesCommissionReply>(), "b"},
        {"GetOrderedCoursesRequest", SignatureOf<GetOrderedCoursesRequest>(), "ss sss s b ss b dddd"},
        {"GetOrderedCoursesReply", SignatureOf<GetOrderedCoursesReply>(),
         "[w dFFdd | s ssss s s s s d f d b dd d ddd s s b s b]"},
        {"GetCourseTimesRequest", SignatureOf<GetCourseTimesRequest>(), "ssss"},
        {"GetCourseTimesReply", SignatureOf<GetCourseTimesReply>(), "[w| s ssss ss dd]"},
        {"CourseConsumeRequest", SignatureOf<CourseConsumeRequest>(), "ssss d sss b d"},
        {"CourseConsumeReply", SignatureOf<CourseConsumeReply>(), "b"},
        {"ItemStockOutRequest", SignatureOf<ItemStockOutRequest>(), "ssssss [d| s fffff sbs [d| s bb]]"},
        {"ItemStockOutReply", SignatureOf<ItemStockOutReply>(), "b s"},
    };
    // Checked on its own so that a typo in kMember shows up here, and not only as a mismatch of
    // the QueryMemberReply shape.
    EXPECT_EQ(WithoutSpaces(kMember).size(), 69u);
    // The record's name follows any mismatch, since all the cases share one loop.
    for (const Case& c : cases) EXPECT_EQ(c.actual, WithoutSpaces(c.expected)) << c.name;
}

TEST(MemberMessages, ConsumeRequestPacksToItsKnownBytes) {
    ConsumeRequest request;
    request.merchantCode = "M1";
    request.shopCode = "S2";
    request.consumeKind = 5;
    request.cardNumber = "8001";
    request.authKind = 2;
    request.beforeDiscountAmount = 10000.0f;
    request.discount1 = 850.0f;
    request.payAmount = 8500.0f;
    request.pointsToAdd = 85;
    request.operatorName = "op";
    request.checkDigest = "d";
    request.note = "单次消费不积分";
    request.swipePasswordInUse = 1;

    // The body is 64 bytes, so the inner length is 12 + 64 = 76 and the total is 6 + 76 = 82; the
    // six bytes after the note are the b b d of the layout, and the five zero bytes are the NULs
    // of five empty texts.
    const Bytes expected = Cat({
        {0x00, 0x00, 0x00, 0x52, 0x00, 0x65},  // outer: 82 bytes, service 101
        // inner: 76 bytes, selector 1, version 0x0100, code 61
        {0x00, 0x00, 0x00, 0x4C, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x3D},
        Text("M1"),
        Text("S2"),
        {0x05},
        Text("8001"),
        {0x02},
        {0x46, 0x1C, 0x40, 0x00},  // 10000.0
        {0x44, 0x54, 0x80, 0x00},  // 850.0
        {0x44, 0x7A, 0x00, 0x00},  // 1000.0
        {0x46, 0x04, 0xD0, 0x00},  // 8500.0
        {0x00, 0x00, 0x00, 0x55},
        Text("op"),
        Text("d"),
        Text("\xB5\xA5\xB4\xCE\xCF\xFB\xB7\xD1\xB2\xBB\xBB\xFD\xB7\xD6"),  // the note in GBK
        {0x01, 0x02, 0x00, 0x00, 0x00, 0x02},
        {0, 0, 0, 0, 0},
    });

    Bytes buffer(kSendBufferSize);
    size_t length = buffer.size();
    // The headers passed in carry lengths 6 and 12, but the packed image must hold the real 82 and
    // 76.
    ASSERT_EQ(PackMessage(OuterHeader{6, 101}, InnerHeader{12, 1, kVersion, 61}, &request, 1, buffer.data(),
                          length),
              kCodecOk);
    // The whole packet is compared, headers included.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(length)), expected);
}

TEST(MemberMessages, ConsumeReplyPacksAndParsesItsKnownBytes) {
    ConsumeReply reply;
    reply.serialNumber = "SN1";
    reply.pointsAfter = 300;
    reply.balanceAfter = 12345.0f;
    reply.bookingKind = 7;
    reply.bookedAt = "x";
    // Result 0, so every field of b s d f s b s follows: 300 is 0x0000012C, and the empty text is
    // the one text field the test leaves unset.
    const Bytes body = Cat({{0x00},
                            Text("SN1"),
                            {0x00, 0x00, 0x01, 0x2C},
                            {0x46, 0x40, 0xE4, 0x00},
                            Text(""),
                            {0x07},
                            Text("x")});

    // The reply must pack to exactly this body and parse back equal to it, with the count staying
    // at 1.
    EXPECT_EQ(PackBody(reply), body);
    ConsumeReply parsed;
    // result starts at 9, so the parse has to overwrite it with the 0 on the wire.
    parsed.result = 9;
    int count = 1;
    ASSERT_EQ(Parse(body, parsed, count), kCodecOk);
    EXPECT_EQ(parsed, reply);
    EXPECT_EQ(count, 1);
}

// The count of members is signed: one with the high bit set reads no member, whatever follows.
TEST(MemberMessages, QueryMemberNegativeCountReadsNoMember) {
    QueryMemberReply withOne;
    withOne.members.items.emplace_back();
    withOne.members.items.back().cardNumber = "8001";
    // A valid one-member body whose first two bytes, the count, are overwritten in the loop below.
    const Bytes valid = PackBody(withOne);

    // 0x8000 and 0xFFFF are -32768 and -1 as int16_t, and 0 is the plain empty case; the header
    // and member bytes after the count stay in the body, and the parse still succeeds.
    for (uint16_t raw : {uint16_t{0x8000}, uint16_t{0xFFFF}, uint16_t{0x0000}}) {
        Bytes body = valid;
        body[0] = static_cast<uint8_t>(raw >> 8);
        body[1] = static_cast<uint8_t>(raw);
        QueryMemberReply reply;
        int count = 5;
        ASSERT_EQ(Parse(body, reply, count), kCodecOk) << raw;
        EXPECT_EQ(count, 0) << raw;
        EXPECT_TRUE(reply.members.items.empty()) << raw;
        // wireCount keeps the signed value that was read, even though no entry is taken.
        EXPECT_EQ(reply.members.wireCount, static_cast<int16_t>(raw)) << raw;
    }
}

TEST(MemberMessages, QueryMemberReplyOfEightFillsTheCapacityOfFive) {
    QueryMemberReply eight;
    // The header values are set so that the test can check the header survives a parse that stops
    // at the capacity.
    eight.members.header.memberCount = 3;
    eight.members.header.real3 = 250.0;
    for (int i = 0; i < 8; ++i) {
        MemberRecord m;
        m.cardNumber = "card" + std::to_string(i);
        m.memberName = "会员" + std::to_string(i);
        m.balance = 100.0f * static_cast<float>(i);
        m.reservedInt13 = static_cast<uint32_t>(i);
        eight.members.items.push_back(m);
    }
    const Bytes body = PackBody(eight);
    // The count goes first and is big-endian, so 8 is written as 0x00 0x08.
    ASSERT_EQ(body[0], 0x00);
    ASSERT_EQ(body[1], 0x08);

    QueryMemberReply reply;
    // Room for five of the eight: count comes back as 5, while wireCount keeps the 8 the sender
    // announced.
    int count = 5;
    ASSERT_EQ(Parse(body, reply, count), kCodecOk);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(reply.members.wireCount, 8);
    EXPECT_EQ(reply.members.header, eight.members.header);
    ASSERT_EQ(reply.members.items.size(), 5u);
    // The five members kept are the first five sent, in their original order.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(reply.members.items[i], eight.members.items[i]) << i;
}

// Booking replies carry their fields only when the result is 0: a refusal is the result byte alone.
template <class Reply>
class ConditionalTail : public testing::Test {};
using TailReplies =
    testing::Types<ConsumeReply, GivePointsReply, CheckInReply, CheckOutReply, OrderPackageReply,
                   PackageItemConsumeReply, BuyTimesReply, TimesItemConsumeReply, ItemStockOutReply>;
TYPED_TEST_SUITE(ConditionalTail, TailReplies);

TYPED_TEST(ConditionalTail, RefusalIsTheResultByteAlone) {
    TypeParam refusal;
    // Any nonzero result is a refusal, so 4 packs to that single byte and parses back to an equal
    // record.
    refusal.result = 4;
    EXPECT_EQ(PackBody(refusal), Bytes{0x04});

    TypeParam parsed;
    int count = 1;
    ASSERT_EQ(Parse(Bytes{0x04}, parsed, count), kCodecOk);
    EXPECT_EQ(parsed, refusal);
}

TYPED_TEST(ConditionalTail, BodyThatIsNotExactlyItsFieldsFails) {
    TypeParam success;
    // A default reply packs its full set of fields, so it has to take more than the result byte.
    const Bytes full = PackBody(success);
    ASSERT_GT(full.size(), 1u);
    Bytes longer = full;
    longer.push_back(0);

    // A refusal with a tail, a success with no fields, an empty body and a full body with one byte
    // too many must each be a length mismatch.
    const Bytes bad[] = {Bytes{0x04, 0x00}, Bytes{0x00}, Bytes{}, longer};
    for (const Bytes& body : bad) {
        TypeParam parsed;
        int count = 1;
        EXPECT_EQ(Parse(body, parsed, count), kCodecLengthMismatch) << body.size();
    }
}

template <class Reply>
class ResultOnly : public testing::Test {};
using ResultOnlyReplies = testing::Types<AddTimesCommissionReply, CourseConsumeReply>;
TYPED_TEST_SUITE(ResultOnly, ResultOnlyReplies);

TYPED_TEST(ResultOnly, BodyIsExactlyOneByteWhateverTheResult) {
    // These replies are the result byte only, for success (0) and refusal (2) alike, and a second
    // byte is a mismatch.
    for (uint8_t result : {uint8_t{0}, uint8_t{2}}) {
        TypeParam parsed;
        int count = 1;
        ASSERT_EQ(Parse(Bytes{result}, parsed, count), kCodecOk);
        EXPECT_EQ(parsed.result, result);
        EXPECT_EQ(Parse(Bytes{result, 0x00}, parsed, count), kCodecLengthMismatch);
    }
    TypeParam parsed;
    int count = 1;
    EXPECT_EQ(Parse(Bytes{}, parsed, count), kCodecLengthMismatch);
}

// CHECK_OUT announces its optional remark and byte in a four-byte presence map.
TEST(MemberMessages, CheckOutSendsWhatItsPresenceMapAnnounces) {
    struct Case {
        uint32_t map;
        Bytes tail;
    };
    // The first two map bits decide the tail: with both set, the text comes before the byte;
    // 0x80000000 sends only the remark, 0x40000000 only the byte, and 0 sends the map alone.
    const Case cases[] = {
        {0xC0000000u, Cat({{0xC0, 0x00, 0x00, 0x00}, Text("r"), {0x01}})},
        {0x80000000u, Cat({{0x80, 0x00, 0x00, 0x00}, Text("r")})},
        {0x40000000u, {0x40, 0x00, 0x00, 0x00, 0x01}},
        {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        CheckOutRequest request;
        request.merchantCode = "M";
        request.checkInId = "V9";
        request.operatorName = "op";
        request.presenceMap = c.map;
        // The remark is set in every case, so whether it travels depends on the map alone.
        request.remark = "r";
        const Bytes body = Cat({Text("M"), Text("V9"), Text("op"), c.tail});
        EXPECT_EQ(PackBody(request), body) << std::hex << c.map;

        CheckOutRequest parsed;
        // Cleared so that an absent remark must read back empty rather than keep any default
        // value.
        parsed.remark.clear();
        int count = 1;
        ASSERT_EQ(Parse(body, parsed, count), kCodecOk) << std::hex << c.map;
        EXPECT_EQ(parsed.presenceMap, c.map);
        EXPECT_EQ(parsed.remark, (c.map & CheckOutRequest::kRemarkPresent) ? "r" : "");
    }
    // By default both optional fields are announced.
    EXPECT_EQ(CheckOutRequest{}.presenceMap, 0xC0000000u);
}

// The punch-card and class-time lists have a u16 count and no header value before their entries.
TEST(MemberMessages, ListsWithoutHeaderValueStartTheirEntriesAfterTheCount) {
    // Two entries of s s s d f each, starting right after the two count bytes: 0x41CC0000 is 25.5
    // and 0x3F000000 is 0.5.
    const Bytes names = Cat({{0x00, 0x02},
                             Text(""),
                             Text(""),
                             Text("T1"),
                             {0x00, 0x00, 0x00, 0x07},
                             {0x41, 0xCC, 0x00, 0x00},
                             Text("a"),
                             Text("b"),
                             Text("T2"),
                             {0x00, 0x00, 0x00, 0x08},
                             {0x3F, 0x00, 0x00, 0x00}});
    GetTimesCardNamesReply reply;
    // A capacity of 100 must come back as the 2 entries actually read.
    int count = 100;
    ASSERT_EQ(Parse(names, reply, count), kCodecOk);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(reply.names.items[0].timesName, "T1");
    EXPECT_EQ(reply.names.items[0].unitPrice, 25.5f);
    EXPECT_EQ(reply.names.items[1].merchantCode, "a");
    EXPECT_EQ(reply.names.items[1].value1, 8u);
    EXPECT_EQ(reply.names.items[1].unitPrice, 0.5f);
    // Packing the parsed reply must give the same bytes back, so nothing is lost on the way.
    EXPECT_EQ(PackBody(reply), names);

    // One entry of s ssss ss dd after a u16 count; the two u32 values are 0x13880 and 0x19064,
    // which read as 80000 and 102500.
    const Bytes times = Cat({{0x00, 0x01},
                             Text("K"),
                             Text(""),
                             Text(""),
                             Text(""),
                             Text(""),
                             Text("\xD6\xDC\xD2\xBB"),    // "周一" in GBK
                             Text("\xC9\xCF\xCE\xE7"),    // "上午" in GBK
                             {0x00, 0x01, 0x38, 0x80},    // 08:00:00
                             {0x00, 0x01, 0x90, 0x64}});  // 10:25:00
    GetCourseTimesReply courseTimes;
    count = 200;
    ASSERT_EQ(Parse(times, courseTimes, count), kCodecOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(courseTimes.times.items[0].timeText1, "周一");
    EXPECT_EQ(courseTimes.times.items[0].startTime, 80000u);
    EXPECT_EQ(courseTimes.times.items[0].endTime, 102500u);
}

// ITEM_STOCK_OUT counts its lines and each line's staff with a u32 and no header value; a staff member's
// name stays on the cashier.
TEST(MemberMessages, ItemStockOutPacksLinesAndStaffWithU32Counts) {
    // Four texts are set, so the other two of the six leading texts go out as bare NULs.
    ItemStockOutRequest request;
    request.merchantCode = "M";
    request.shopCode = "S";
    request.memberId = "000000";
    request.operatorName = "op";
    ItemStockOutLine line;
    line.itemKey = "K1";
    line.quantity = 2.0f;
    line.retailPrice = 1500.0f;
    line.discount = 10.0f;
    line.unitPrice = 1500.0f;
    line.lineAmount = 3000.0f;
    // Each staff entry is given four values but travels as s b b, only the text and the two bytes,
    // as the expected image shows.
    line.staff.items.push_back({"s1", "张三", 1, 2});
    line.staff.items.push_back({"s2", "李四", 3, 0});
    request.lines.items.push_back(line);

    // After the six texts come a u32 line count, the line's key, its five floats, s b s left at
    // their defaults, then a u32 staff count and two s b b entries.
    const Bytes expected = Cat({
        Text("M"),
        Text("S"),
        Text("000000"),
        Text("op"),
        Text(""),
        Text(""),
        {0x00, 0x00, 0x00, 0x01},  // one line
        Text("K1"),
        {0x40, 0x00, 0x00, 0x00},  // 2.0
        {0x44, 0xBB, 0x80, 0x00},  // 1500.0
        {0x41, 0x20, 0x00, 0x00},  // 10.0
        {0x44, 0xBB, 0x80, 0x00},  // 1500.0
        {0x45, 0x3B, 0x80, 0x00},  // 3000.0
        Text(""),
        {0x00},
        Text(""),
        {0x00, 0x00, 0x00, 0x02},  // two staff
        Text("s1"),
        {0x01, 0x02},
        Text("s2"),
        {0x03, 0x00},
    });
    EXPECT_EQ(PackBody(request), expected);
}

TEST(MemberMessages, TimesCommissionPacksItsMarkerTextAndU32StaffCount) {
    AddTimesCommissionRequest request;
    request.merchantCode = "M";
    request.cardNumber = "C";
    request.serialNumber = "SN";
    request.timesKey = "T";
    request.itemRate = 0.5f;
    request.useTimes = 2;
    // One staff entry of three values, sent on the wire as s b b.
    request.staff.items.push_back({"e1", 1, 3});

    // The layout is five texts, f, b, d, a text and a u32-counted staff list; the third text is
    // the two-byte marker (0x01 and its NUL), which the test does not set.
    const Bytes expected = Cat({Text("M"),
                                Text("C"),
                                {0x01, 0x00},
                                Text("SN"),
                                Text("T"),
                                {0x3F, 0x00, 0x00, 0x00},
                                {0x02},
                                {0x00, 0x00, 0x00, 0x02},
                                Text(""),
                                {0x00, 0x00, 0x00, 0x01},
                                Text("e1"),
                                {0x01, 0x03}});
    EXPECT_EQ(PackBody(request), expected);
}

}  // namespace
}  // namespace Protocol
