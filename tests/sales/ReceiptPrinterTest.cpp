// Receipts: the line printer on a recording device with predictable metrics (every GBK byte 10 units wide,
// a font's line height its pixel height), the sale receipt's layout, the real PDF output read back with
// pdftotext, and the system printer's choice (default printer or print dialog).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinterInfo>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "common/Gbk.h"
#include "common/Settings.h"
#include "platform/PdfPrintDevice.h"
#include "platform/PrinterPrintDevice.h"
#include "platform/RecordingPrintDevice.h"
#include "ReceiptFixtures.h"
#include "receipt/ReceiptPrinter.h"
#include "sales/SaleReceipt.h"
#include "testkit/widgets/WidgetTestSupport.h"

using namespace Sales;
using namespace Receipts;
using Platform::PrintRecording;
using Platform::RecordingPrintDevice;

namespace {

constexpr int kDpi = 203;              // 6 pt -> 17 dots, 5 pt -> 14 dots
constexpr int kWidth = 463;            // 58 mm at 203 dpi; 458 units (45 GBK bytes) after the left margin
constexpr int kLineAdvance = 17 + 14;  // 6 pt line height + 5 pt spacing
// The marker rows() writes wherever a dotted rule was drawn.
constexpr char kSep[] = "<SEP>";
// 2023-11-14 22:13:20 UTC, which is 2023-11-15 06:13:20 at UTC+8.
constexpr std::time_t kSaleTime = 1700000000;

// The texts and rules of a recording in order, a rule shown as kSep.
std::vector<std::string> rows(const PrintRecording& recording) {
    // Keeps only text lines and rules, in drawing order. Paper sizes, page breaks and the end of
    // the document are skipped.
    std::vector<std::string> result;
    for (const PrintRecording::Event& e : recording.events) {
        if (e.kind == PrintRecording::Kind::Text) result.push_back(e.text);
        if (e.kind == PrintRecording::Kind::DottedLine) result.push_back(kSep);
    }
    return result;
}

const auto product = SalesTests::receiptProduct;
const auto session = SalesTests::receiptShop;

// 73 characters: at 45 bytes per line it breaks after "please ", the last space within the piece.
const std::string kLongFooter = "Thank you for shopping at our store, please keep this receipt for returns";
// At 45 bytes the first piece would end inside a character, so it keeps 44 bytes and "品" goes to
// the next line.
const std::string kLongName = "进口特级初榨橄榄油礼盒装五百毫升两瓶组合装赠品";  // 46 GBK bytes

const std::vector<Protocol::ProductRecord> kLines = {
    product("冰爽可乐330ml", 2, 3.0f, 2.5f),
    product("散装大米", 1.5f, 6.8f, 6.4f),
    product(kLongName, 1, 98.0f, 88.0f),
};

SaleReceiptData memberSale() {
    // The amount due matches the member prices: 2 × 2.50 + 1.5 × 6.40 + 1 × 88.00 = 102.60.
    // Payment method 2 prints "卡金支付".
    SaleReceiptData data;
    data.lines = kLines;
    data.memberSale = true;
    data.memberName = "张三";
    data.serialNumber = "XS20231115001";
    data.amountDue = 102.6;
    data.balanceAfter = 397.4;
    data.pointsAfter = 102;
    data.paymentMethod = 2;
    return data;
}

// Sets TZ for the object's lifetime. The destructor restores the earlier value, or unsets TZ when
// there was none, and calls tzset again either way.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // Remembers TZ only when it is set, so the destructor can tell "unset" from "empty".
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

class ReceiptTest : public ::testing::Test {
protected:
    // Every printer the receipt code asks for records into the same m_recording at 203 dpi. The
    // fixed clock keeps the time lines and PDF names the same on every run.
    ReceiptOutput recordingOutput(RecordingPrintDevice::Metrics metrics = {}) {
        metrics.dpi = kDpi;
        ReceiptOutput output;
        // The metrics are captured by value, so every printer made gets the same ones.
        output.makePrinter = [this, metrics] {
            return std::make_unique<RecordingPrintDevice>(m_recording, metrics);
        };
        output.clock = [] { return kSaleTime; };
        return output;
    }
    // A printer at 72 dpi (points are dots) with a 10-unit line height font and 2 units of spacing.
    std::unique_ptr<ReceiptPrinter> openPrinter(int printableHeight) {
        // 200 units wide with a left margin of 5, which leaves 195 for text. Text starts at y 3.
        RecordingPrintDevice::Metrics metrics;
        metrics.printableWidth = 200;
        metrics.printableHeight = printableHeight;
        auto printer =
            std::make_unique<ReceiptPrinter>(std::make_unique<RecordingPrintDevice>(m_recording, metrics));
        EXPECT_EQ(printer->registerFont("宋体", 10), 0);
        EXPECT_TRUE(printer->begin(false, 0, false));
        EXPECT_TRUE(printer->startDocument());
        printer->setMargins(5, 3, 0, 0);
        printer->setLineSpacing(2);
        return printer;
    }
    std::filesystem::path tempFolder() {
        // Named after the process and the test, and wiped first, so an earlier run leaves nothing
        // behind. TearDown removes every folder handed out.
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("receipt-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        m_folders.push_back(folder);
        return folder;
    }
    void TearDown() override {
        for (const auto& folder : m_folders) std::filesystem::remove_all(folder);
    }

    PrintRecording m_recording;
    std::vector<std::filesystem::path> m_folders;
};

}  // namespace

TEST(ReceiptPrinterPage, LengthGrowsWithTheLines) {
    // With both stubs a page is 2500 tenths of a mm plus 400 per line: 2500 + 200 × 400 = 82500.
    // With one stub it is 1100 plus 200 per line: 1100 + 3 × 200 = 1700.
    struct Case {
        int lines;
        bool oneStub;
        int tenthMm;
    };
    for (const Case& c : {Case{3, false, 3700}, Case{3, true, 1700}, Case{0, false, 2500},
                          Case{0, true, 1100}, Case{200, false, 82500}}) {
        EXPECT_EQ(ReceiptPrinter::pageLengthTenthMm(c.lines, c.oneStub), c.tenthMm) << c.lines << c.oneStub;
    }
}

TEST(ReceiptPrinterCut, PiecesFitTheWidthAndNeverSplitACharacter) {
    // Every GBK byte is 10 units wide, so `available` / 10 is the byte budget of a piece.
    const auto width = [](std::string_view s) { return int(WexoCommon::GbkLength(s)) * 10; };
    struct Case {
        std::string text;
        int available;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        // A cut by bytes would fall inside a character: the piece gives the half character back.
        {"商品名称很长", 45, {"商品", "名称", "很长"}},
        {"ab商品cd", 50, {"ab商", "品cd"}},
        // Exactly full pieces.
        {"abcdefgh", 40, {"abcd", "efgh"}},
        // A character wider than the paper still makes progress.
        {"商品", 15, {"商", "品"}},
        // The last space is 2 bytes before the piece's end: the piece ends after it.
        {"Thank you for shopping with us", 200, {"Thank you for ", "shopping with us"}},
        // The last space lies 29 bytes before the piece's end: the cut stays where the width put it.
        {"a " + std::string(40, 'x'), 300, {"a " + std::string(28, 'x'), std::string(12, 'x')}},
        // A space exactly 20 bytes before the end still counts; 21 does not.
        {"ab " + std::string(19, 'y') + "zzzzz", 220, {"ab ", std::string(19, 'y') + "zzz", "zz"}},
        {"a " + std::string(21, 'y') + "zzzzz", 230, {"a " + std::string(21, 'y'), "zzzzz"}},
        // GBK bytes, not characters: nine characters after the space are 18 bytes, 19 with the space.
        {"名称 一二三四五六七八九十后", 230, {"名称 ", "一二三四五六七八九十后"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReceiptPrinter::cutIntoPieces(c.text, c.available, width), c.pieces) << c.text;
    }
}

TEST_F(ReceiptTest, LinesWrapMoveDownAndBreakPagesWithTheCallback) {
    // Top margin 3, each line 10 + 2: a page of 40 holds three lines (the callback's and two more).
    std::unique_ptr<ReceiptPrinter> printer = openPrinter(40);
    // Each call of the page callback, with its edge and page number.
    std::vector<std::pair<PageEdge, int>> calls;
    printer->setPageCallback([&](ReceiptPrinter& p, PageEdge edge, int page) {
        calls.emplace_back(edge, page);
        // The callback's own empty line takes a line's place at the top of every page.
        if (edge == PageEdge::Start) p.printLine(0, "");
    });
    printer->printLine(0, "first");
    printer->printSeparator();
    printer->printLine(0, std::string(25, 'w'));  // 250 units: two pieces in the 195 available
    printer->printLine(0, "", LineAlignment::Left);
    EXPECT_TRUE(printer->endDocument());

    using K = PrintRecording::Kind;
    std::vector<std::tuple<K, int, int, std::string>> seen;
    for (const PrintRecording::Event& e : m_recording.events) {
        // Keeps only positioned output and page breaks.
        if (e.kind == K::Text || e.kind == K::DottedLine || e.kind == K::NewPage) {
            seen.emplace_back(e.kind, e.x, e.y, e.text);
        }
    }
    const std::vector<std::tuple<K, int, int, std::string>> expected = {
        {K::Text, 5, 3, ""},  // the callback's line on page 1
        {K::Text, 5, 15, "first"},
        {K::DottedLine, 5, 27, ""},  // then down by the spacing only
        {K::NewPage, 0, 0, ""},      // 29 + 12 passes 40
        {K::Text, 5, 3, ""},
        {K::Text, 5, 15, std::string(19, 'w')},
        {K::Text, 5, 27, std::string(6, 'w')},  // 39 still fits
        {K::NewPage, 0, 0, ""},
        {K::Text, 5, 3, ""},
        {K::Text, 5, 15, ""},
    };
    EXPECT_EQ(seen, expected);
    // Every page gets a Start and an End; endDocument closes the last page.
    const std::vector<std::pair<PageEdge, int>> expectedCalls = {{PageEdge::Start, 1}, {PageEdge::End, 1},
                                                                 {PageEdge::Start, 2}, {PageEdge::End, 2},
                                                                 {PageEdge::Start, 3}, {PageEdge::End, 3}};
    EXPECT_EQ(calls, expectedCalls);
    // The rule runs to the printable width.
    EXPECT_EQ(m_recording.of(K::DottedLine)[0].x2, 200);
}

TEST_F(ReceiptTest, APageTooShortForOneLineStillPrintsEveryLineOnceAndAlignsThem) {
    // At height 5 no line fits. Each line is still printed once, after the callback's header, and
    // each later line starts a new page.
    std::unique_ptr<ReceiptPrinter> printer = openPrinter(5);
    printer->setPageCallback([](ReceiptPrinter& p, PageEdge edge, int) {
        if (edge == PageEdge::Start) p.printLine(0, "head");
    });
    printer->printLine(0, "one", LineAlignment::Center);
    printer->printLine(0, "two", LineAlignment::Right);
    EXPECT_TRUE(printer->endDocument());
    EXPECT_EQ(m_recording.texts(), (std::vector<std::string>{"head", "one", "head", "two"}));
    EXPECT_EQ(m_recording.of(PrintRecording::Kind::NewPage).size(), 1u);
    const std::vector<PrintRecording::Event> texts = m_recording.of(PrintRecording::Kind::Text);
    // "one" is 3 bytes, 30 units, centred in the 195 units between the margins.
    EXPECT_EQ(texts[1].x, 5 + (195 - 30) / 2) << "centred in the width between the margins";
    EXPECT_EQ(texts[3].x, 200 - 30) << "flush with the right edge";
}

// Fonts are registered before begin and sized for the device's dpi. Up to kMaxFonts are kept, and
// the next is refused with -1.
TEST_F(ReceiptTest, FontsAreSizedForTheDeviceAndTheEleventhIsRefused) {
    RecordingPrintDevice::Metrics metrics;
    metrics.dpi = 300;
    ReceiptPrinter printer(std::make_unique<RecordingPrintDevice>(m_recording, metrics));
    // Ten fonts of 6 to 15 pt, at indices 0 to 9.
    for (int i = 0; i < ReceiptPrinter::kMaxFonts; ++i) EXPECT_EQ(printer.registerFont("宋体", 6 + i), i);
    EXPECT_EQ(printer.registerFont("宋体", 30), -1);
    // Before begin and startDocument no line is recorded.
    printer.printLine(0, "before begin");  // nothing: no document yet
    ASSERT_TRUE(printer.begin(true, 2, false));
    ASSERT_TRUE(printer.startDocument());
    // 6 pt at 300 dpi: 6 × 300 / 72 = 25 dots.
    printer.printLine(0, "six");    // 6 pt at 300 dpi: 25 dots
    printer.printLine(4, "ten");    // 10 pt: 41.67 -> 42 dots
    printer.printLine(10, "same");  // no such font: the last one stays
    EXPECT_TRUE(printer.endDocument());
    const std::vector<PrintRecording::Event> texts = m_recording.of(PrintRecording::Kind::Text);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].fontHeight, 25);
    EXPECT_EQ(texts[1].fontHeight, 42);
    EXPECT_EQ(texts[2].fontHeight, 42);
    // The device's first event is "ask", recorded on begin with true as its first argument.
    EXPECT_EQ(m_recording.events.front().text, "ask");
    // Begin was given 2: two lines with both stubs make 2500 + 2 × 400 = 3300 tenths of a mm.
    EXPECT_EQ(m_recording.of(PrintRecording::Kind::PaperSize)[0].y, 3300);
}

TEST_F(ReceiptTest, SaleReceiptPrintsBothStubsLineByLine) {
    const TimeZone newYork("America/New_York");  // the receipt keeps to UTC+8 all the same
    const SaleReceiptData data = memberSale();
    const ReceiptResult result = printSaleReceipt(session(kLongFooter), "cashier", data, recordingOutput());
    EXPECT_TRUE(result.printed);
    // recordingOutput sets no PDF folder, and no PDF path comes back.
    EXPECT_FALSE(result.pdfPath);

    const std::vector<PrintRecording::Event> paper = m_recording.of(PrintRecording::Kind::PaperSize);
    ASSERT_EQ(paper.size(), 1u);
    // Tenths of a mm: 58 mm paper.
    EXPECT_EQ(paper[0].x, 580);
    EXPECT_EQ(paper[0].y, 3700) << "3 lines with both stubs: 370.0 mm";

    // Both stubs print the same head, ending in a rule.
    const std::vector<std::string> head = {"商户：鸿运超市",
                                           "分店：中山路店",
                                           "流水号：XS20231115001",
                                           "收银员：cashier",
                                           "联系电话：0591-87654321",
                                           "会员：张三",
                                           kSep};
    // Both stubs print the same items. The long name's last character goes to a line of its own.
    const std::vector<std::string> items = {kSep,
                                            "冰爽可乐330ml",
                                            "2.0 ￥2.50 ￥5.00",
                                            "散装大米",
                                            "1.5 ￥6.40 ￥9.60",
                                            "进口特级初榨橄榄油礼盒装五百毫升两瓶组合装赠",
                                            "品",
                                            "1.0 ￥88.00 ￥88.00",
                                            kSep,
                                            "消费金额：￥102.60",
                                            "账户余额：￥397.40",
                                            "积分余额：102"};
    // The member stub begins with an empty line above its label.
    std::vector<std::string> expected = {"", "会员存根"};
    expected.insert(expected.end(), head.begin(), head.end());
    // The member stub's column heading has wider gaps than the merchant stub's.
    expected.push_back("名称   数量   单价  合计");
    expected.insert(expected.end(), items.begin(), items.end());
    // The member stub gives the time to the minute and ends with the footer and four empty lines.
    // Its merchant stub gives it to the second and ends with the signature line.
    for (const char* row : {"时间：2023-11-15 06:13", "支付方式：卡金支付", kSep,
                            "Thank you for shopping at our store, please ", "keep this receipt for returns",
                            "", "", "", "", "商户存根"}) {
        expected.push_back(row);
    }
    expected.insert(expected.end(), head.begin(), head.end());
    expected.push_back("名称  数量  单价 合计");
    expected.insert(expected.end(), items.begin(), items.end());
    for (const char* row : {"时间：2023-11-15 06:13:20", "支付方式：卡金支付", kSep, "持卡人签名："}) {
        expected.push_back(row);
    }
    EXPECT_EQ(rows(m_recording), expected);

    // Left margin 5, 6 pt lines 31 dots apart, a rule adds the 14-dot spacing only, every line in 6 pt.
    const std::vector<PrintRecording::Event> texts = m_recording.of(PrintRecording::Kind::Text);
    // The first line is at y 0. Eight text lines come before the first rule, so text 8 is at 8 ×
    // 31 plus the rule's 14.
    EXPECT_EQ(texts[0].y, 0);
    EXPECT_EQ(texts[7].y, 7 * kLineAdvance);
    EXPECT_EQ(texts[8].y, 8 * kLineAdvance + 14);
    for (const PrintRecording::Event& e : texts) {
        EXPECT_EQ(e.x, 5);
        EXPECT_EQ(e.fontHeight, 17);
    }
    const std::vector<PrintRecording::Event> rules = m_recording.of(PrintRecording::Kind::DottedLine);
    EXPECT_EQ(rules[0].x, 5);
    // The rule runs to the full 463-dot width.
    EXPECT_EQ(rules[0].x2, kWidth);
    // The whole receipt is one page sized to fit it.
    EXPECT_EQ(m_recording.of(PrintRecording::Kind::NewPage).size(), 0u);
    EXPECT_EQ(m_recording.events.back().kind, PrintRecording::Kind::EndDocument);
}

TEST_F(ReceiptTest, WalkInSaleWithOneStubAndAnEmptyFooter) {
    // A walk-in sale ignores the member name and prints "散客". Setting 0x2000 in both option words
    // leaves only the member stub.
    SaleReceiptData data = memberSale();
    data.memberSale = false;
    data.memberName = "ignored";
    data.paymentMethod = 0;
    Protocol::SessionInfo oneStub = session("");
    oneStub.merchantOptions |= 0x2000;
    oneStub.shopOptions |= 0x2000;
    ASSERT_TRUE(printSaleReceipt(oneStub, "cashier", data, recordingOutput()).printed);

    // One stub with three lines: 1100 + 3 × 200.
    EXPECT_EQ(m_recording.of(PrintRecording::Kind::PaperSize)[0].y, 1700) << "one stub: 170.0 mm";
    const std::vector<std::string> printed = rows(m_recording);
    const std::vector<std::string> tail = {
        "时间：2023-11-15 06:13", "支付方式：现金支付", kSep, "", "", "", "", ""};
    ASSERT_GE(printed.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(printed.end() - long(tail.size()), printed.end()), tail)
        << "the empty footer is one empty line, then the four empty lines end the receipt";
    const auto has = [&](const std::string& row) {
        return std::find(printed.begin(), printed.end(), row) != printed.end();
    };
    EXPECT_TRUE(has("会员：散客"));
    // A walk-in line is priced at retail: 2 × 3.00.
    EXPECT_TRUE(has("2.0 ￥3.00 ￥6.00")) << "a walk-in pays retail prices";
    EXPECT_TRUE(has("1.0 ￥98.00 ￥98.00"));
    EXPECT_FALSE(has("商户存根"));
    EXPECT_FALSE(has("持卡人签名："));
}

TEST_F(ReceiptTest, PaymentLineNamesEveryMethod) {
    // Methods 0, 1 and 2 have names; every other value prints as unknown.
    EXPECT_EQ(paymentLine(0), "支付方式：现金支付");
    EXPECT_EQ(paymentLine(1), "支付方式：银行卡支付");
    EXPECT_EQ(paymentLine(2), "支付方式：卡金支付");
    EXPECT_EQ(paymentLine(-1), "支付方式：未知支付方式");
    EXPECT_EQ(paymentLine(3), "支付方式：未知支付方式");
}

TEST_F(ReceiptTest, ReceiptAndOneStubOptionsNeedBothOptionWords) {
    // A receipt needs bit 0x1 in both words, and one stub needs 0x2000 in both. With 0x2001 and
    // 0x1 receipts are on but one stub is off; with 0x2001 and 0x2000 it is the other way round.
    Protocol::SessionInfo s;
    s.merchantOptions = 0x2001;
    s.shopOptions = 0x1;
    EXPECT_TRUE(receiptsEnabled(s));
    EXPECT_FALSE(oneStubOnly(s));
    s.shopOptions = 0x2000;
    EXPECT_FALSE(receiptsEnabled(s));
    EXPECT_TRUE(oneStubOnly(s));
}

TEST_F(ReceiptTest, WithoutAPrinterNothingIsPrintedButThePdfCopyIsWritten) {
    TestSupport::EnsureWidgetApplication();
    RecordingPrintDevice::Metrics noPrinter;
    noPrinter.openSucceeds = false;
    // The device refuses to open, so only the "ask" of begin is recorded.
    ReceiptOutput output = recordingOutput(noPrinter);
    output.showPrinterChoice = true;
    // The folder does not exist yet; writing the copy creates it.
    output.pdfFolder = (tempFolder() / "副本").string();  // made when missing
    const SaleReceiptData data = memberSale();

    const ReceiptResult result = printSaleReceipt(session("谢谢惠顾"), "cashier", data, output);
    EXPECT_FALSE(result.printed);
    ASSERT_EQ(m_recording.events.size(), 1u) << "begin failed: no paper size, no document, no line";
    EXPECT_EQ(m_recording.events[0].text, "ask");
    ASSERT_TRUE(result.pdfPath);
    // The name joins the fixed clock's time in UTC+8 with the serial number.
    EXPECT_EQ(std::filesystem::path(*result.pdfPath).filename(), "sale-20231115-061320-XS20231115001.pdf");
    EXPECT_TRUE(std::filesystem::is_regular_file(*result.pdfPath));

    // A second receipt in the same second gets a file of its own.
    const ReceiptResult again = printSaleReceipt(session("谢谢惠顾"), "cashier", data, output);
    ASSERT_TRUE(again.pdfPath);
    // The same name is taken, so "-2" is added before the extension.
    EXPECT_EQ(std::filesystem::path(*again.pdfPath).filename(), "sale-20231115-061320-XS20231115001-2.pdf");
}

TEST_F(ReceiptTest, SerialNumbersCannotLeaveThePdfFolder) {
    TestSupport::EnsureWidgetApplication();
    ReceiptOutput output = recordingOutput();
    const std::filesystem::path folder = tempFolder();
    output.pdfFolder = folder.string();
    SaleReceiptData data = memberSale();
    // The separators and dots are dropped from the name, leaving "etcx", so the file stays in the
    // PDF folder.
    data.serialNumber = "../../etc/x";
    const ReceiptResult result = printSaleReceipt(session(""), "cashier", data, output);
    ASSERT_TRUE(result.pdfPath);
    EXPECT_EQ(std::filesystem::path(*result.pdfPath).parent_path(), folder);
    EXPECT_EQ(std::filesystem::path(*result.pdfPath).filename(), "sale-20231115-061320-etcx.pdf");
}

// Reads the written PDF back with the pdfinfo, pdftotext and pdftoppm command-line tools.
TEST_F(ReceiptTest, SalePdfShowsEveryLineInOrderOnA58mmPage) {
    TestSupport::EnsureWidgetApplication();
    ReceiptOutput output = recordingOutput();
    output.pdfFolder = tempFolder().string();
    SaleReceiptData data = memberSale();
    const std::vector<Protocol::ProductRecord> lines = {kLines[0], kLines[1],
                                                        product("橄榄油礼盒", 1, 98, 88)};
    data.lines = lines;
    const ReceiptResult result =
        printSaleReceipt(session("谢谢惠顾，欢迎再次光临"), "收银员甲", data, output);
    ASSERT_TRUE(result.printed);
    ASSERT_TRUE(result.pdfPath);

    // The PDF's page is 58 x 370 mm, as near as whole points (the PDF's unit) come.
    const std::string info = TestSupport::CommandOutput("pdfinfo '" + *result.pdfPath + "'");
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    // pdfinfo gives the page size in points.
    double widthPt = 0, heightPt = 0;
    const size_t size = info.find("Page size:");
    ASSERT_NE(size, std::string::npos) << info;
    ASSERT_EQ(std::sscanf(info.c_str() + size, "Page size: %lf x %lf pts", &widthPt, &heightPt), 2) << info;
    // 0.36 mm is a little more than one point (25.4 / 72 ≈ 0.353 mm), the rounding a whole-point
    // page size allows.
    EXPECT_NEAR(widthPt * 25.4 / 72, 58.0, 0.36);
    EXPECT_NEAR(heightPt * 25.4 / 72, 370.0, 0.36);

    // The PDF's text, line by line, without empty lines and with runs of spaces made one.
    std::istringstream text(TestSupport::CommandOutput("pdftotext -layout '" + *result.pdfPath + "' -"));
    std::vector<std::string> pdfLines;
    for (std::string line; std::getline(text, line);) {
        std::string squeezed;
        // Form feeds are dropped, and spaces are kept only after a character that is not a space.
        // Leading spaces therefore vanish and runs of spaces become one.
        for (char c : line) {
            if (c == '\f') continue;
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
        }
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        // Empty lines are dropped, so the receipt's empty lines and rules leave no trace in the
        // text.
        if (!squeezed.empty()) pdfLines.push_back(squeezed);
    }
    const std::vector<std::string> head = {"商户：鸿运超市",          "分店：中山路店",
                                           "流水号：XS20231115001",   "收银员：收银员甲",
                                           "联系电话：0591-87654321", "会员：张三"};
    const std::vector<std::string> body = {"冰爽可乐330ml",      "2.0 ￥2.50 ￥5.00",  "散装大米",
                                           "1.5 ￥6.40 ￥9.60",  "橄榄油礼盒",         "1.0 ￥88.00 ￥88.00",
                                           "消费金额：￥102.60", "账户余额：￥397.40", "积分余额：102"};
    std::vector<std::string> expected = {"会员存根"};
    expected.insert(expected.end(), head.begin(), head.end());
    expected.push_back("名称 数量 单价 合计");
    expected.insert(expected.end(), body.begin(), body.end());
    // The whole footer fits on one line here and comes right after the payment line.
    expected.insert(expected.end(),
                    {"时间：2023-11-15 06:13", "支付方式：卡金支付", "谢谢惠顾，欢迎再次光临", "商户存根"});
    expected.insert(expected.end(), head.begin(), head.end());
    expected.push_back("名称 数量 单价 合计");
    expected.insert(expected.end(), body.begin(), body.end());
    expected.insert(expected.end(), {"时间：2023-11-15 06:13:20", "支付方式：卡金支付", "持卡人签名："});
    EXPECT_EQ(pdfLines, expected);

    // A picture of the receipt for people to look at.
    const std::filesystem::path shots =
        std::filesystem::path(WEXO_TEST_DATA_DIR).parent_path().parent_path() / "build" / "screenshots";
    // The PNG is written next to the build's other screenshots.
    std::filesystem::create_directories(shots);
    (void)TestSupport::CommandOutput("pdftoppm -png -r 200 -singlefile '" + *result.pdfPath + "' '" +
                                     (shots / "receipt-sale").string() + "'");
    EXPECT_TRUE(std::filesystem::is_regular_file(shots / "receipt-sale.png"));
}

TEST_F(ReceiptTest, PdfCopyGoesToTheReceiptsFolderUnlessTheSettingNamesAnother) {
    // With default settings the copy goes to "receipts" under the current directory, without a
    // printer choice, on the system printer.
    WexoCommon::PelgoSettings settings;
    EXPECT_EQ(ReceiptOutput::fromSettings(settings).pdfFolder,
              (std::filesystem::current_path() / "receipts").string());
    EXPECT_FALSE(ReceiptOutput::fromSettings(settings).showPrinterChoice);
    EXPECT_EQ(ReceiptOutput::fromSettings(settings).printer.kind, Platform::PrinterKind::System);
    settings.printerKind = 7;
    EXPECT_EQ(ReceiptOutput::fromSettings(settings).printer.kind, Platform::PrinterKind::System)
        << "an unknown kind is the system printer";
    // A print setting of 1 asks for the printer, and 2 does not. A set receiptPdfDir replaces the
    // default folder.
    settings.print = 1;
    settings.receiptPdfDir = "/srv/小票";
    const ReceiptOutput output = ReceiptOutput::fromSettings(settings);
    EXPECT_TRUE(output.showPrinterChoice);
    EXPECT_EQ(output.pdfFolder, "/srv/小票");
    settings.print = 2;
    EXPECT_FALSE(ReceiptOutput::fromSettings(settings).showPrinterChoice);
}

TEST(SystemPrinter, DefaultPrinterWithoutDialogAndCancelledDialogBothFail) {
    // Runs only on a machine without printers; elsewhere a printer could be found and the checks
    // would not hold.
    TestSupport::EnsureWidgetApplication();
    if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has printers";

    bool sawDialog = false;
    // Every 50 ms any modal dialog that is up is closed, which counts as cancelling it.
    const auto closeAnyDialog = [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            sawDialog = true;
            dialog->close();
        }
    };
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, closeAnyDialog);
    watcher.start(50);

    Platform::PrinterPrintDevice withoutDialog;
    EXPECT_FALSE(withoutDialog.open(false)) << "no default printer: nothing to print on";
    // Lets the watcher fire, so a dialog opened by open(false) would have been seen.
    QApplication::processEvents();
    EXPECT_FALSE(sawDialog) << "PRINT 0 never shows a dialog";

    Platform::PrinterPrintDevice withDialog;
    EXPECT_FALSE(withDialog.open(true)) << "the dialog was cancelled";
    EXPECT_TRUE(sawDialog);
}
