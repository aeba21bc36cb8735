// Registration and service counter message bodies: known byte layouts, list shapes and capacities, and the
// OPEN_CARD conditional tail.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "common/Gbk.h"
#include "protocol/Packet.h"
#include "protocol/messages/ServiceMessages.h"
#include "tests/protocol/BodyBytes.h"

using namespace Protocol;
using namespace ProtocolTest;

TEST(ServiceMessages, OpenCardRequestLayout) {
    OpenCardRequest request;
    request.merchantCode = "M01";
    request.shopCode = "S1";
    request.cardNumber = "8001";
    request.cardName = "金卡";
    request.mobilePhone = "13800000000";
    // The expected bytes carry 16 | 1 as the single u32 17, so the mask travels as one combined
    // value.
    request.cardFeatureMask = 16 | 1;
    request.memberAuthMode = 1;
    request.cardKind = 2;
    request.queryPasswordDigest = "d47674ac2c7e54972b55dccb0338e717";
    request.birthYear = 1990;
    request.validFrom = 20240101;
    // validTo is earlier than validFrom, and the expected bytes still carry 19990101 unchanged, so
    // packBody writes the dates as given and never reorders or rejects them.
    request.validTo = 19990101;
    request.fullName = "王小明";
    request.openCardFlag = 1;
    request.operatorName = "admin";
    request.extensionField2 = "扩展2";
    request.referrerPhone = "13900000000";
    // Only some fields are set on the request. The expected bytes interleave them with the
    // encodings of the unset ones: empty texts, zero numbers, 0xFF for the gender byte and 10.0
    // for the discount. Any shift in field order or width breaks the byte-for-byte comparison
    // below.
    const auto expected = Bytes()
                              .text("M01")
                              .text("S1")
                              .text("8001")
                              .text("金卡")
                              .text("")
                              .text("")
                              .text("13800000000")
                              .u32(17)
                              .u8(1)
                              .u8(2)
                              .text("d47674ac2c7e54972b55dccb0338e717")
                              .text("")
                              .text("")
                              .u8(0xFF)  // no gender chosen
                              .u32(1990)
                              .u32(0)
                              .u32(0)
                              .texts(5)
                              .u32(20240101)
                              .u32(19990101)
                              .texts(2)
                              .text("王小明")
                              .text("")
                              .u32(0)
                              .u32(0)
                              .u8(1)
                              .u8(0)
                              .texts(4)
                              .text("admin")
                              .text("")
                              .u8(0)
                              .text("")
                              .text("扩展2")
                              .texts(3)
                              .text("")
                              .text("13900000000")
                              .u32(0)
                              .texts(2)
                              .u8(4)
                              .u32(0)
                              .real4(10.0f)  // no discount
                              .get();
    EXPECT_EQ(packBody(request), expected);
}

// The reply opens with a u8 result. Only result 0 is followed by exactly four texts. Any other
// result stands alone, so {2, 0} fails on its one extra byte. A success with three or five texts
// fails the length check as well.
TEST(ServiceMessages, OpenCardReplyCarriesFourTextsOnlyOnSuccess) {
    struct Case {
        std::vector<uint8_t> body;
        int expected;
    };
    const Case cases[] = {
        {Bytes().u8(0).text("a").text("b").text("c").text("d").get(), kCodecOk},
        {{1}, kCodecOk},
        {{2, 0}, kCodecLengthMismatch},
        {Bytes().u8(0).text("a").text("b").text("c").get(), kCodecLengthMismatch},
        {Bytes().u8(0).texts(5).get(), kCodecLengthMismatch},
    };
    for (const Case& c : cases) {
        OpenCardReply reply;
        // parseBody takes count by reference. For this reply, which is not a list, it is simply
        // given 1.
        int count = 1;
        // The body size is streamed into the failure message so a failing case can be told apart
        // from the others.
        ASSERT_EQ(parseBody(c.body, reply, count), c.expected) << c.body.size();
        if (c.expected == kCodecOk) {
            // Each reply that parses also packs back to the same bytes. A result-1 reply therefore
            // packs back to the single byte {1}, with no tail.
            EXPECT_EQ(packBody(reply), c.body);
        }
    }
    OpenCardReply success;
    int count = 1;
    ASSERT_EQ(parseBody(cases[0].body, success, count), kCodecOk);
    // openedDate is filled from the fourth text of the success body, "d".
    EXPECT_EQ(success.openedDate, "d");
}

// Both list replies open with a u16 row count followed straight by the rows. No header value such
// as the discount reply's total comes between them. count goes in as the capacity and comes back
// as the number of rows kept.
TEST(ServiceMessages, CardNamesAndItemCategoriesHaveNoHeaderValue) {
    const auto cardNames = Bytes()
                               .u16(2)
                               .text("K1")
                               .text("金卡")
                               .u32(1)
                               .u32(2)
                               .u32(3)
                               .u32(4)
                               .text("K2")
                               .text("银卡")
                               .u32(0)
                               .u32(0)
                               .u32(0)
                               .u32(0)
                               .get();
    GetCardNamesReply names;
    int count = 200;
    ASSERT_EQ(parseBody(cardNames, names, count), kCodecOk);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(names.cardNames.items[0].cardName, "金卡");
    // value4 is the last of the four u32s after the first record's names, so it reads 4.
    EXPECT_EQ(names.cardNames.items[0].value4, 4u);
    EXPECT_EQ(names.cardNames.items[1].cardName, "银卡");

    const auto categories = Bytes().u16(1).text("IC1").text("美发").texts(3).u32(9).get();
    QueryItemCategoriesReply itemCategories;
    count = 256;
    ASSERT_EQ(parseBody(categories, itemCategories, count), kCodecOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(itemCategories.categories.items[0].categoryKey, "IC1");
    EXPECT_EQ(itemCategories.categories.items[0].categoryName, "美发");

    // Capacities: 200 card names, 256 categories.
    GetCardNamesReply manyNames;
    // 210 records are more than the capacity of 200. The parse still succeeds, and count comes
    // back clamped to 200 instead of reporting an error.
    manyNames.cardNames.items.assign(210, CardNameRecord{"K", "卡", 0, 0, 0, 0});
    count = 200;
    ASSERT_EQ(parseBody(packBody(manyNames), names, count), kCodecOk);
    EXPECT_EQ(count, 200);
    QueryItemCategoriesReply manyCategories;
    manyCategories.categories.items.assign(300, ItemCategory{"IC", "类", "", "", "", 0});
    count = 256;
    ASSERT_EQ(parseBody(packBody(manyCategories), itemCategories, count), kCodecOk);
    EXPECT_EQ(count, 256);
    // wireCount keeps the count read from the wire, 300, while only 256 rows are kept in items.
    EXPECT_EQ(itemCategories.categories.wireCount, 300);
}

TEST(ServiceMessages, ConsumeItemsAskFor200RowsButKeep100) {
    QueryConsumeItemsRequest request;
    request.merchantCode = "M01";
    request.shopCode = "S1";
    // With only merchant and shop set, the three filter texts go out as "*" and the two u32s as 0
    // and 200.
    EXPECT_EQ(packBody(request),
              Bytes().text("M01").text("S1").text("*").text("*").text("*").u32(0).u32(200).get());

    // One item row. The price travels as a 4-byte real holding 3800, and the final u8 1 becomes
    // fromStock.
    const auto one = Bytes()
                         .u16(1)
                         .u32(0)
                         .text("IK1")
                         .texts(3)
                         .text("A01")
                         .text("洗剪吹")
                         .u32(5)
                         .texts(3)
                         .real4(3800.0f)  // fen
                         .text("")
                         .u32(0)
                         .u32(0)
                         .u8(1)
                         .get();
    QueryConsumeItemsReply reply;
    int count = 100;
    ASSERT_EQ(parseBody(one, reply, count), kCodecOk);
    ASSERT_EQ(count, 1);
    const ServiceItem& item = reply.items.items[0];
    EXPECT_EQ(item.itemKey, "IK1");
    EXPECT_EQ(item.itemCode, "A01");
    EXPECT_EQ(item.itemName, "洗剪吹");
    EXPECT_EQ(item.retailPrice, 3800.0f);
    EXPECT_EQ(item.fromStock, 1);

    // The copy differs only in quantity. Packing it gives the same bytes as the original row,
    // which proves quantity is not part of the wire layout.
    ServiceItem onBill = item;
    onBill.quantity = 3;  // the bill's quantity never travels
    QueryConsumeItemsReply again;
    again.items.items = {onBill};
    EXPECT_EQ(packBody(again), one);

    QueryConsumeItemsReply many;
    // 200 rows parsed against a capacity of 100 keep 100 rows, while wireCount still reports the
    // 200 that were sent.
    many.items.items.assign(200, item);
    count = 100;
    ASSERT_EQ(parseBody(packBody(many), reply, count), kCodecOk);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(reply.items.wireCount, 200);
}

TEST(ServiceMessages, ItemDiscountPagesByRowAndReportsTheTotal) {
    QueryItemDiscountRequest request;
    request.merchantCode = "M01";
    request.shopCode = "S1";
    request.firstRow = 100;
    request.lastRow = 200;
    // firstRow and lastRow go out as two u32s after the "*" filter, in that order.
    EXPECT_EQ(packBody(request), Bytes().text("M01").text("S1").text("*").u32(100).u32(200).get());

    // After the u16 row count comes a u32 header total, 150, which is larger than the one row in
    // this page. The row follows as four texts and the discount as a 4-byte real.
    const auto body = Bytes().u16(1).u32(150).text("").text("金卡").text("").text("IK1").real4(8.5f).get();
    QueryItemDiscountReply reply;
    int count = 100;
    ASSERT_EQ(parseBody(body, reply, count), kCodecOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(reply.discounts.header.totalCount, 150u);
    EXPECT_EQ(reply.discounts.items[0].cardName, "金卡");
    EXPECT_EQ(reply.discounts.items[0].itemKey, "IK1");
    EXPECT_EQ(reply.discounts.items[0].discount, 8.5f);
}

TEST(ServiceMessages, SmallRequestsLayout) {
    // The card-names request is the merchant code alone. The categories request adds a "*" text
    // after it.
    EXPECT_EQ(packBody(GetCardNamesRequest{"M01"}), Bytes().text("M01").get());
    EXPECT_EQ(packBody(QueryItemCategoriesRequest{"M01"}), Bytes().text("M01").text("*").get());
}
