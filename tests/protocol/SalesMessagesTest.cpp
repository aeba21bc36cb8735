// Front-desk and store message bodies: known byte layouts, list capacities, conditional tails and the
// STOCK_OUT size limit.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "common/Gbk.h"
#include "protocol/Packet.h"
#include "protocol/messages/SalesMessages.h"
#include "tests/protocol/BodyBytes.h"

using namespace Protocol;
using namespace ProtocolTest;

namespace {


// Records differ only in key and product code, so each n gives a record that can be told apart
// after a round trip.
ProductRecord sampleProduct(int n) {
    ProductRecord p;
    p.productKey = "K" + std::to_string(n);
    p.categoryId = "C1";
    p.categoryName = "饮料";
    p.productCode = "690" + std::to_string(n);
    p.productName = "矿泉水";
    p.spec = "550ml";
    p.stockQuantity = 12;
    p.unit = "瓶";
    p.retailPrice = 150;
    p.memberPrice = 120;
    return p;
}

}  // namespace

// Only codeFilter is set, so every other text slot goes out as "*". After the texts come a fixed
// byte and then the two row bounds as u32.
TEST(SalesMessages, QueryProductRequestLayout) {
    QueryProductRequest request;
    request.merchantCode = "M01";
    request.shopCode = "S1";
    request.codeFilter = "6901234";
    request.firstRow = 0;
    request.endRow = 1;
    const auto expected = Bytes()
                              .text("M01")
                              .text("S1")
                              .text("*")
                              .text("*")
                              .text("*")
                              .text("6901234")
                              .text("*")
                              .text("*")
                              .u8(255)
                              .u32(0)
                              .u32(1)
                              .get();
    EXPECT_EQ(packBody(request), expected);
}

TEST(SalesMessages, StockOutRequestWithTwoLinesLayout) {
    StockOutRequest request;
    request.merchantCode = "M01";
    request.shopCode = "S1";
    request.memberId = "000000";
    request.operatorName = "张三";
    request.serialNumber = "SN42";
    // Each line is a key followed by four 4-byte floats, written in field order.
    request.lines.items = {{"K1", 2.0f, 1.0f, 150.0f, 300.0f}, {"K2", 0.5f, 1.0f, 1000.0f, 500.0f}};
    // The line count is a u32 followed directly by the lines.
    const auto expected = Bytes()
                              .text("M01")
                              .text("S1")
                              .text("000000")
                              .text("张三")
                              .text("")
                              .text("SN42")
                              .u32(2)
                              .text("K1")
                              .real4(2.0f)
                              .real4(1.0f)
                              .real4(150.0f)
                              .real4(300.0f)
                              .text("K2")
                              .real4(0.5f)
                              .real4(1.0f)
                              .real4(1000.0f)
                              .real4(500.0f)
                              .get();
    EXPECT_EQ(packBody(request), expected);
    // The 1.0 in the second float of each line above is this default.
    EXPECT_EQ(StockOutLine{}.real1, 1.0f);
}

TEST(SalesMessages, StockOutRequestOf200LinesAtTheSendBufferLimit) {
    // Headers 18, texts "M01" "S1" "000000" "op" "" "SN" 21, line count 4: 43 bytes before the lines.
    // Each line is its key + NUL + 16 bytes; 200 lines must share the remaining 10197 bytes.
    constexpr size_t kFixed = 43;
    // Three-byte and six-byte texts take 4 and 7 bytes with their NUL, so the six texts take 21
    // bytes. Adding the 18 header bytes and the 4-byte count gives 43 bytes before the lines.
    constexpr size_t kLineBudget = kSendBufferSize - kFixed;
    // Lines of 50 bytes (33-character keys), and as many 51-byte lines as the remainder asks for.
    const size_t baseLine = kLineBudget / kStockOutMaxLines;
    const size_t longer = kLineBudget - baseLine * kStockOutMaxLines;
    StockOutRequest request{"M01", "S1", "000000", "op", "", "SN", {}};
    for (size_t i = 0; i < kStockOutMaxLines; ++i) {
        // The 17 taken off is the key's NUL plus the four 16 bytes of floats, so a 50-byte line
        // has a 33-character key.
        std::string key(baseLine - 17 + (i < longer ? 1 : 0), 'k');
        request.lines.items.push_back({key, 1.0f, 1.0f, 100.0f, 100.0f});
    }
    std::vector<uint8_t> buffer(kSendBufferSize);
    size_t length = buffer.size();
    // The length is in and out: the buffer capacity goes in, and the packet length comes back. The
    // count of 1 is one message.
    ASSERT_EQ(PackMessage(OuterHeader{}, InnerHeader{}, &request, 1, buffer.data(), length), kCodecOk);
    EXPECT_EQ(length, kSendBufferSize);

    // One byte more no longer fits: the packer refuses and reports no packet length.
    request.lines.items.back().productKey += "k";
    length = buffer.size();
    EXPECT_EQ(PackMessage(OuterHeader{}, InnerHeader{}, &request, 1, buffer.data(), length),
              kCodecBufferTooSmall);
    // On failure the length still holds the capacity that was passed in, not a packet size.
    EXPECT_EQ(length, kSendBufferSize);

    // The 200-line bound is the sender's: with short keys a 201st line still packs.
    StockOutRequest many{"M01", "S1", "000000", "op", "", "SN", {}};
    // 201 lines of 18 bytes each add up to 3618 bytes, well under the buffer, so the packer itself
    // sets no line-count limit.
    many.lines.items.assign(kStockOutMaxLines + 1, StockOutLine{"k", 1.0f, 1.0f, 1.0f, 1.0f});
    length = buffer.size();
    EXPECT_EQ(PackMessage(OuterHeader{}, InnerHeader{}, &many, 1, buffer.data(), length), kCodecOk);
}

TEST(SalesMessages, QueryProductReplyKnownBytesKeepFenAndSkipClientFields) {
    // A u16 record count and a u32 total come first, then one record with its fields in wire
    // order. The values 7, 8, 9 and "x" are not checked on reading.
    const auto body = Bytes()
                          .u16(1)
                          .u32(57)
                          .text("PK1")
                          .texts(2)
                          .text("C01")
                          .text("饮料")
                          .text("6901234")
                          .text("")
                          .text("PID9")
                          .text("矿泉水")
                          .text("550ml")
                          .real4(24.0f)
                          .text("瓶")
                          .real4(90.0f)
                          .real4(150.0f)
                          .real4(140.0f)
                          .real4(120.0f)
                          .u32(7)
                          .u32(8)
                          .u8(9)
                          .real4(2.5f)
                          .text("x")
                          .text("y")
                          .get();
    QueryProductReply reply;
    // On input the count is how many records the caller can take; on output it is how many were
    // filled.
    int count = 1;
    ASSERT_EQ(parseBody(body, reply, count), kCodecOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(reply.products.header.totalCount, 57u);
    const ProductRecord& p = reply.products.items[0];
    EXPECT_EQ(p.productKey, "PK1");
    EXPECT_EQ(p.categoryId, "C01");
    EXPECT_EQ(p.categoryName, "饮料");
    EXPECT_EQ(p.productCode, "6901234");
    EXPECT_EQ(p.productId, "PID9");
    EXPECT_EQ(p.productName, "矿泉水");
    EXPECT_EQ(p.spec, "550ml");
    EXPECT_EQ(p.stockQuantity, 24.0f);
    EXPECT_EQ(p.unit, "瓶");
    EXPECT_EQ(p.purchasePrice, 90.0f);
    EXPECT_EQ(p.retailPrice, 150.0f);
    EXPECT_EQ(p.thirdPrice, 140.0f);
    EXPECT_EQ(p.memberPrice, 120.0f);
    EXPECT_EQ(p.real1, 2.5f);
    EXPECT_EQ(p.text5, "y");

    // The counter's own fields never travel.
    ProductRecord withClientFields = p;
    withClientFields.saleQuantity = 3;
    withClientFields.supplierCode = "SUP";
    withClientFields.stockInAmount = 99;
    withClientFields.handlerName = "李四";
    QueryProductReply again;
    again.products.header.totalCount = 57;
    again.products.items = {withClientFields};
    // Repacking gives the original bytes, so every wire value, including the unchecked 7, 8, 9 and
    // "x", was kept in the parsed record. The four fields set above play no part in the bytes.
    EXPECT_EQ(packBody(again), body);
}

TEST(SalesMessages, QueryProductReplyReadAtCapacityOneAndTwenty) {
    QueryProductReply sent;
    sent.products.header.totalCount = 45;
    // Twenty-five records are sent with a total of 45, so the wire count, the total and the
    // capacity all differ.
    for (int i = 0; i < 25; ++i) sent.products.items.push_back(sampleProduct(i));
    const auto body = packBody(sent);
    ASSERT_FALSE(body.empty());

    struct Case {
        int capacity;
        size_t filled;
    };
    for (const Case c : {Case{1, 1}, Case{20, 20}}) {
        QueryProductReply reply;
        int count = c.capacity;
        ASSERT_EQ(parseBody(body, reply, count), kCodecOk) << c.capacity;
        EXPECT_EQ(size_t(count), c.filled);
        EXPECT_EQ(reply.products.wireCount, 25);
        EXPECT_EQ(reply.products.header.totalCount, 45u);
        ASSERT_EQ(reply.products.items.size(), c.filled);
        // The last filled record matches the sent record at the same index, so records are taken
        // from the front in order.
        EXPECT_EQ(reply.products.items.back(), sent.products.items[c.filled - 1]);
    }

    // Records past the capacity are never read, so a body cut inside the second record still gives the first.
    const size_t firstRecordEnd = packBody(QueryProductReply{{{45}, {sampleProduct(0)}, 0}}).size();
    // The cut body keeps the header saying 25 records but ends 5 bytes into the second one.
    const std::vector<uint8_t> cut(body.begin(), body.begin() + firstRecordEnd + 5);
    QueryProductReply one;
    int count = 1;
    ASSERT_EQ(parseBody(cut, one, count), kCodecOk);
    EXPECT_EQ(one.products.items, std::vector<ProductRecord>{sampleProduct(0)});
    count = 20;
    // With room for 20, the parser tries the second record and runs out of bytes.
    EXPECT_EQ(parseBody(cut, one, count), kCodecLengthMismatch);

    // No product: the count is 0 and nothing is filled.
    const auto none = Bytes().u16(0).u32(0).get();
    count = 1;
    ASSERT_EQ(parseBody(none, one, count), kCodecOk);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(one.products.items.empty());
}

namespace {

// A booking reply: the result byte, then a text only when the result is 0.
template <class Reply, std::string Reply::*Tail>
void expectTextOnlyOnSuccess() {
    struct Case {
        std::vector<uint8_t> body;
        int expected;
        uint8_t result;
        std::string tail;
    };
    const Case cases[] = {
        {{0, 'N', '7', 0}, kCodecOk, 0, "N7"},
        {{3}, kCodecOk, 3, ""},
        {{3, 0}, kCodecLengthMismatch, 0, ""},  // a refusal carries nothing after its result
        {{0}, kCodecLengthMismatch, 0, ""},     // success without its text
        {{0, 'N', '7'}, kCodecLengthMismatch, 0, ""},
        {{0, 'N', 0, 0}, kCodecLengthMismatch, 0, ""},  // bytes after the text
        {{}, kCodecLengthMismatch, 0, ""},
    };
    for (const Case& c : cases) {
        Reply reply;
        int count = 1;
        ASSERT_EQ(parseBody(c.body, reply, count), c.expected) << c.body.size();
        // After a failed parse the reply's contents are not checked.
        if (c.expected != kCodecOk) continue;
        EXPECT_EQ(reply.result, c.result);
        EXPECT_EQ(reply.*Tail, c.tail);
        EXPECT_EQ(packBody(reply), c.body);
    }
}

}  // namespace

TEST(SalesMessages, BookingRepliesCarryTheirTextOnlyOnSuccess) {
    expectTextOnlyOnSuccess<StockOutReply, &StockOutReply::serialNumber>();
    expectTextOnlyOnSuccess<AddProductReply, &AddProductReply::productId>();
    expectTextOnlyOnSuccess<StockInReply, &StockInReply::stockInNumber>();

    CancelStockInReply cancel;
    int count = 1;
    // CancelStockInReply is the result byte alone, so even result 0 followed by a byte is
    // rejected.
    EXPECT_EQ(parseBody(std::vector<uint8_t>{2}, cancel, count), kCodecOk);
    EXPECT_EQ(cancel.result, 2);
    EXPECT_EQ(parseBody(std::vector<uint8_t>{0, 0}, cancel, count), kCodecLengthMismatch);
}

TEST(SalesMessages, StockRequestsSendPricesInTheirOwnUnits) {
    AddProductRequest add;
    add.merchantCode = "M01";
    add.shopCode = "S1";
    add.productName = "毛巾";
    add.unit = "条";
    add.categoryId = "C2";
    add.productCode = "123";
    add.purchasePrice = 5.5f;  // yuan
    add.retailPrice = 9.9f;
    add.memberPrice = 8.8f;
    add.operatorCode = "op";
    // The float prices are written as given, with no change of unit. The third and fifth floats
    // are fields left at zero.
    EXPECT_EQ(packBody(add), Bytes()
                                 .text("M01")
                                 .text("S1")
                                 .text("毛巾")
                                 .text("条")
                                 .text("C2")
                                 .text("123")
                                 .text("")
                                 .real4(5.5f)
                                 .real4(9.9f)
                                 .real4(0)
                                 .real4(8.8f)
                                 .real4(0)
                                 .text("op")
                                 .texts(2)
                                 .u32(0)
                                 .get());

    StockInRequest in;
    in.merchantCode = "M01";
    in.shopCode = "S1";
    in.productId = "PID9";
    in.supplierCode = "SUP1";
    in.productCode = "123";
    in.spec = "大";
    in.purchasePrice = 550;  // fen
    in.quantity = 10;
    in.stockInAmount = 5500;
    in.retailPrice = 990;
    in.memberPrice = 880;
    in.handlerName = "王五";
    in.operatorCode = "op";
    EXPECT_EQ(packBody(in), Bytes()
                                .text("M01")
                                .text("S1")
                                .text("PID9")
                                .text("SUP1")
                                .text("123")
                                .text("")
                                .text("大")
                                .real4(550)
                                .real4(10)
                                .real4(1.0f)
                                .real4(5500)
                                .real4(990)
                                .real4(0)
                                .real4(880)
                                .text("王五")
                                .text("")
                                .text("op")
                                .get());
}

TEST(SalesMessages, ListRepliesWithAndWithoutAHeaderValue) {
    // Categories and departments: the u16 count is followed directly by the records.
    const auto categories = Bytes()
                                .u16(2)
                                .text("C1")
                                .text("饮料")
                                .text("")
                                .texts(2)
                                .u32(0)
                                .text("C11")
                                .text("果汁")
                                .text("C1")
                                .texts(2)
                                .u32(0)
                                .get();
    QueryProductCategoriesReply categoryReply;
    // A capacity larger than the list, so the count comes back as the number of records sent.
    int count = 256;
    ASSERT_EQ(parseBody(categories, categoryReply, count), kCodecOk);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(categoryReply.categories.items[1].categoryId, "C11");
    EXPECT_EQ(categoryReply.categories.items[1].categoryName, "果汁");
    EXPECT_EQ(categoryReply.categories.items[1].parentId, "C1");

    // A department record is fourteen texts, with its id, name and parent in texts 3 to 5.
    const auto departments = Bytes().u16(1).texts(2).text("D7").text("美发部").text("D1").texts(9).get();
    GetDepartmentsReply departmentReply;
    count = 256;
    ASSERT_EQ(parseBody(departments, departmentReply, count), kCodecOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(departmentReply.departments.items[0].departmentId, "D7");
    EXPECT_EQ(departmentReply.departments.items[0].departmentName, "美发部");
    EXPECT_EQ(departmentReply.departments.items[0].parentId, "D1");
    // Thirteen texts are one short of a department.
    const auto shortDepartment = Bytes().u16(1).texts(13).get();
    // The capacity here is the 1 written back by the parse above.
    EXPECT_EQ(parseBody(shortDepartment, departmentReply, count), kCodecLengthMismatch);

    // Suppliers: a u32 that is not interpreted sits between the count and the records.
    const auto suppliers =
        Bytes().u16(1).u32(0xDEADBEEF).text("SUP1").text("红星批发").text("").u32(1).u32(2).get();
    QuerySuppliersReply supplierReply;
    count = 256;
    ASSERT_EQ(parseBody(suppliers, supplierReply, count), kCodecOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(supplierReply.suppliers.items[0].supplierCode, "SUP1");
    EXPECT_EQ(supplierReply.suppliers.items[0].supplierName, "红星批发");
}

TEST(SalesMessages, ListRepliesKeepAtMostTheOfferedCapacity) {
    QueryProductCategoriesReply categories;
    // Three hundred records are sent against a capacity of 256: the count is cut to 256 while
    // wireCount keeps 300.
    categories.categories.items.assign(300, CategoryRecord{"C", "类", "", "", "", 0});
    QueryProductCategoriesReply categoriesBack;
    int count = 256;
    ASSERT_EQ(parseBody(packBody(categories), categoriesBack, count), kCodecOk);
    EXPECT_EQ(count, 256);
    EXPECT_EQ(categoriesBack.categories.wireCount, 300);

    GetSalesAdvisersReply advisers;
    // The total of 300 is set apart from the 260 records sent, and it is read back unchanged at
    // both capacities.
    advisers.advisers.header.totalCount = 300;
    advisers.advisers.items.assign(260, SalesAdviser{});
    const auto body = packBody(advisers);
    for (int capacity : {200, 256}) {
        GetSalesAdvisersReply back;
        count = capacity;
        ASSERT_EQ(parseBody(body, back, count), kCodecOk);
        EXPECT_EQ(count, capacity);
        EXPECT_EQ(back.advisers.header.totalCount, 300u);
    }
}

TEST(SalesMessages, SalesAdvisersOneRequestShapeForStaffListAndRegistration) {
    GetSalesAdvisersRequest registration;
    registration.merchantCode = "M01";
    registration.shopCode = "S1";
    registration.endRow = 100;
    // The request opens with a fixed "*". Unset department and name filters are "*", and they are
    // followed by a zero byte and the row bounds.
    EXPECT_EQ(packBody(registration),
              Bytes().text("*").text("M01").text("S1").text("*").text("*").u8(0).u32(0).u32(100).get());

    GetSalesAdvisersRequest staffPage2 = registration;
    staffPage2.departmentFilter = "D7";
    staffPage2.nameFilter = "张";
    staffPage2.firstRow = 20;
    staffPage2.endRow = 40;
    EXPECT_EQ(packBody(staffPage2),
              Bytes().text("*").text("M01").text("S1").text("D7").text("张").u8(0).u32(20).u32(40).get());

    // The header value is the total; the staff list reads texts 1, 4, 5, 8 and 10.
    const auto reply = Bytes()
                           .u16(1)
                           .u32(33)
                           .text("E01")
                           .texts(2)
                           .text("张三")
                           .text("13800000000")
                           .texts(2)
                           .u32(1)
                           .u32(2)
                           .u32(3)
                           .text("发型师")
                           .text("")
                           .text("美发部")
                           .u32(4)
                           .u32(5)
                           .u32(6)
                           .u32(7)
                           .u8(8)
                           .get();
    GetSalesAdvisersReply back;
    int count = 200;
    ASSERT_EQ(parseBody(reply, back, count), kCodecOk);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(back.advisers.header.totalCount, 33u);
    const SalesAdviser& a = back.advisers.items[0];
    EXPECT_EQ(a.adviserKey, "E01");
    EXPECT_EQ(a.name, "张三");
    EXPECT_EQ(a.mobile, "13800000000");
    EXPECT_EQ(a.post, "发型师");
    EXPECT_EQ(a.department, "美发部");
    EXPECT_EQ(a.byte1, 8);
}
