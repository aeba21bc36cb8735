// Receipts on a counter printer: a member checkout receipt sent over TCP and over a serial line (a pseudo
// terminal) and read back by the test's own decoder, line for line against the PDF copy; the printer's
// trouble put to the cashier with "重试" and "取消"; the cash drawer; the day's receipts reprinted with the
// "重打" mark; the printer settings and the test page of the settings dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "EscPosDecoder.h"
#include "FakeCounterPrinter.h"
#include "ReceiptFixtures.h"
#include "common/IniProfile.h"
#include "member/CounterReceipts.h"
#include "sales/CReprintDlg.h"
#include "sales/CSysConfig.h"
#include "sales/SaleReceipt.h"
#include "testkit/common/PseudoTerminal.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "widgets/ControlIds.h"
#include "widgets/MessageBoxRecorder.h"

using namespace SalesTests;
using Item = SalesTests::EscPosItem;
using Platform::PrinterKind;
using TestSupport::utf8;
using ::testing::HasSubstr;

namespace {

// 2023-11-14 22:13:20 UTC, which is 2023-11-15 06:13:20 at UTC+8.
constexpr std::time_t kSaleTime = 1700000000;

Protocol::SessionInfo shop() {
    // The shop from the receipt fixtures, with this footer text, which the printed lines must
    // contain.
    return receiptShop("谢谢惠顾，欢迎再次光临");
}

const auto product = receiptProduct;

const std::vector<Protocol::ProductRecord> kLines = {
    product("冰爽可乐330ml", 2, 3.0f, 2.5f),
    product("散装大米", 1.5f, 6.8f, 6.4f),
    product("进口特级初榨橄榄油礼盒装五百毫升两瓶组合装赠品", 1, 98.0f, 88.0f),  // 46 GBK bytes
};

// 2 × 2.50 + 1.5 × 6.40 + 88.00 = 102.60, the amount due. In these tests payment method 0 opens
// the cash drawer and method 2 does not.
Sales::SaleReceiptData memberCheckout(int paymentMethod, const std::string& serial = "XS20231115001") {
    Sales::SaleReceiptData data;
    data.lines = kLines;
    data.memberSale = true;
    data.memberName = "张三";
    data.serialNumber = serial;
    data.amountDue = 102.6;
    data.balanceAfter = 397.4;
    data.pointsAfter = 102;
    data.paymentMethod = paymentMethod;
    return data;
}

// The text of lines as a reader sees it: runs of spaces made one, rules and empty lines left out.
std::vector<std::string> readable(const std::vector<std::string>& lines) {
    std::vector<std::string> result;
    for (const std::string& line : lines) {
        std::string squeezed;
        for (char c : line) {
            // Form feeds are dropped entirely.
            if (c == '\f') continue;
            // A space is kept only after a non-space, so leading spaces go and each run becomes
            // one: "a   b" becomes "a b".
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
        }
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        // Empty lines and lines made only of '-' (the rules) are left out.
        if (!squeezed.empty() && squeezed.find_first_not_of('-') != std::string::npos) result.push_back(squeezed);
    }
    return result;
}

std::vector<std::string> pdfLines(const std::string& path) {
    // Relies on the pdftotext tool; -layout keeps columns on one line, and "-" writes the text to
    // standard output.
    std::istringstream text(TestSupport::CommandOutput("pdftotext -layout '" + path + "' -"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return readable(lines);
}

// Every line's text with its spaces removed, joined: the same words however the width cut them.
std::string wordsOf(const std::vector<std::string>& lines) {
    std::string words;
    for (const std::string& line : lines)
        for (char c : line)
            if (c != ' ') words += c;
    return words;
}

class CounterPrinterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestSupport::EnsureWidgetApplication(); }

    // Receipt PDFs go into the test's temporary folder, the cash drawer is switched on, and the
    // paper is 58 mm unless stated.
    WexoCommon::PelgoSettings settings(PrinterKind kind, const std::string& target, int paper = 58) const {
        WexoCommon::PelgoSettings s;
        s.receiptPdfDir = m_folder.filePath("receipts").toStdString();
        s.printerKind = int(kind);
        s.printerTarget = target;
        s.paperWidth = paper;
        s.cashDrawer = 1;
        return s;
    }
    Receipts::ReceiptOutput output(const WexoCommon::PelgoSettings& s, std::time_t at = kSaleTime) {
        // The message box recorder answers the printer's questions. The fixed clock makes every
        // printed time predictable.
        Receipts::ReceiptOutput o = Member::counterReceiptOutput(s, m_boxes, nullptr);
        o.clock = [at] { return at; };
        return o;
    }

    QTemporaryDir m_folder;
    WexoWidgets::MessageBoxRecorder m_boxes;
};

struct LineCase {
    const char* what;
    PrinterKind kind;
    int paper;
    // The characters a line holds at this paper width: 58 mm gives 32 and 80 mm gives 48.
    int columns;
    int paymentMethod;
    int drawerPulses;
};

class CounterPrinterLineTest : public CounterPrinterTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CounterPrinterLineTest, MemberCheckoutReceiptReadsBackAsItsPdfCopy) {
    const LineCase& c = GetParam();
    FakeCounterPrinter printer;
    TestSupport::PseudoTerminal terminal;
    std::string target;
    // The network case prints to the fake's TCP address. The serial case gives the application the
    // slave side of a pseudo terminal while the fake reads the master side.
    if (c.kind == PrinterKind::Network) {
        target = printer.listen();
    } else {
        ASSERT_TRUE(terminal.ok());
        target = terminal.slave();
        printer.serve(terminal.master());
    }
    const Receipts::ReceiptResult result = Sales::printSaleReceipt(
        shop(), "收银员甲", memberCheckout(c.paymentMethod), output(settings(c.kind, target, c.paper)));
    ASSERT_TRUE(result.printed) << result.trouble;
    ASSERT_TRUE(result.pdfPath);
    ASSERT_TRUE(printer.waitForConnections(1));
    const std::string sent = printer.connections().at(0);
    // The leading bytes are compared exactly; withoutQuestions strips them before decoding.
    EXPECT_EQ(sent.substr(0, 9), std::string("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9))
        << "the status is asked before anything is printed";

    const std::vector<Item> items = DecodeEscPos(FakeCounterPrinter::withoutQuestions(sent));
    EXPECT_EQ(CountOf(items, Item::Kind::Unknown), 0);
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].kind, Item::Kind::Initialise);
    EXPECT_EQ(items[1].kind, Item::Kind::ChineseMode);
    // The drawer pulse comes straight after the setup commands, and only for the cash case.
    EXPECT_EQ(CountOf(items, Item::Kind::DrawerPulse), c.drawerPulses);
    if (c.drawerPulses) {
        EXPECT_EQ(items[2].kind, Item::Kind::DrawerPulse) << "the drawer opens at once";
    }
    // There are two stubs, each ending in a cut, and the job ends with a feed and then a cut.
    EXPECT_EQ(CountOf(items, Item::Kind::PartialCut), 2) << "one cut after each stub";
    EXPECT_EQ(items.back().kind, Item::Kind::PartialCut);
    EXPECT_EQ(items[items.size() - 2].kind, Item::Kind::Feed);
    for (const Item& item : items) {
        if (item.kind != Item::Kind::Line) continue;
        // Line width is counted in GBK bytes, so a Chinese character uses two columns.
        EXPECT_LE(item.gbkBytes, c.columns) << item.text;
        EXPECT_FALSE(item.bold || item.doubleHeight) << "a receipt prints in one font: " << item.text;
    }

    // Line for line the texts of the layout, spaces as they stand.
    const std::vector<std::string> lines = PrintedLines(items);
    // Every text in this list must appear, spaces exact, in the output of each paper width.
    for (const char* expected : {"会员存根", "商户：鸿运超市", "流水号：XS20231115001", "收银员：收银员甲",
                                 "会员：张三", "名称   数量   单价  合计", "名称  数量  单价 合计",
                                 "1.5 ￥6.40 ￥9.60", "消费金额：￥102.60", "时间：2023-11-15 06:13",
                                 "时间：2023-11-15 06:13:20", "谢谢惠顾，欢迎再次光临", "商户存根", "持卡人签名："})
        EXPECT_THAT(lines, ::testing::Contains(std::string(expected)));
    // A rule is exactly one line of '-' across the paper, so 32 or 48 characters.
    EXPECT_THAT(lines, ::testing::Contains(std::string(size_t(c.columns), '-'))) << "a rule spans the paper";
    // The same words in the same order as the PDF copy, however each width cut the long name.
    EXPECT_EQ(wordsOf(readable(lines)), wordsOf(pdfLines(*result.pdfPath)));
    EXPECT_TRUE(m_boxes.boxes().empty());
}

// Each case's what field names its run.
INSTANTIATE_TEST_SUITE_P(
    Lines, CounterPrinterLineTest,
    ::testing::Values(LineCase{"tcp_58mm_cash", PrinterKind::Network, 58, 32, 0, 1},
                      LineCase{"serial_80mm_card_balance", PrinterKind::SerialPort, 80, 48, 2, 0}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.what); });

struct TroubleCase {
    const char* what;
    // The statuses the fake printer reports, one per connection in order.
    std::vector<PrinterStatus> script;
    WexoWidgets::MessageAnswer answer;
    const char* message;
    bool printed;
};

class PrinterTroubleTest : public CounterPrinterTest, public ::testing::WithParamInterface<TroubleCase> {};

TEST_P(PrinterTroubleTest, TheFaultIsNamedAndRetryPrintsOnce) {
    // The first connection finds the fault and prints nothing. After one question the recorded
    // answer decides: Yes retries on a second connection. The drawer is pulsed there in both
    // cases, but lines and cuts are printed only when the printer is ready again.
    const TroubleCase& c = GetParam();
    FakeCounterPrinter printer(c.script);
    const std::string target = printer.listen();
    m_boxes.scriptAnswers({c.answer});
    const Receipts::ReceiptResult result = Sales::printSaleReceipt(
        shop(), "收银员甲", memberCheckout(0), output(settings(PrinterKind::Network, target)));
    EXPECT_EQ(result.printed, c.printed);
    ASSERT_TRUE(result.pdfPath) << "the receipt is kept whatever the printer does";
    EXPECT_TRUE(std::filesystem::is_regular_file(*result.pdfPath));

    ASSERT_EQ(m_boxes.boxes().size(), 1u);
    const auto& box = m_boxes.boxes()[0];
    EXPECT_THAT(box.text.toStdString(), HasSubstr(c.message));
    EXPECT_THAT(box.text.toStdString(), HasSubstr(*result.pdfPath));
    EXPECT_EQ(box.yesText, utf8("重试"));
    EXPECT_EQ(box.noText, utf8("取消"));

    ASSERT_TRUE(printer.waitForConnections(2));
    const std::vector<std::string> sent = printer.connections();
    EXPECT_EQ(FakeCounterPrinter::withoutQuestions(sent[0]), "") << "nothing is printed on a printer at fault";
    const std::vector<Item> second = DecodeEscPos(FakeCounterPrinter::withoutQuestions(sent[1]));
    EXPECT_EQ(CountOf(second, Item::Kind::DrawerPulse), 1) << "the change is due either way";
    EXPECT_EQ(CountOf(second, Item::Kind::PartialCut), c.printed ? 2 : 0);
    EXPECT_EQ(PrintedLines(second).empty(), !c.printed);
    // No third connection within 300 ms, so a successful retry prints the receipt once.
    EXPECT_FALSE(printer.waitForConnections(3, 300)) << "printed once";
}

INSTANTIATE_TEST_SUITE_P(
    Trouble, PrinterTroubleTest,
    ::testing::Values(
        TroubleCase{"paper_out_then_back", {PrinterStatus::paperOut(), PrinterStatus::ready()},
                    WexoWidgets::MessageAnswer::Yes, "小票打印机缺纸", true},
        TroubleCase{"cover_open_given_up", {PrinterStatus::coverOpen()}, WexoWidgets::MessageAnswer::No,
                    "纸仓盖没有合上", false}),
    [](const ::testing::TestParamInfo<TroubleCase>& info) { return std::string(info.param.what); });

TEST_F(CounterPrinterTest, APrinterThatCannotBeReachedIsNamed) {
    std::string target;
    {
        // The fake listens and is destroyed at the end of this block, so its address no longer
        // accepts connections.
        FakeCounterPrinter closed;
        target = closed.listen();
    }
    const Receipts::ReceiptResult result = Sales::printSaleReceipt(
        shop(), "收银员甲", memberCheckout(2), output(settings(PrinterKind::Network, target)));
    EXPECT_FALSE(result.printed);
    ASSERT_EQ(m_boxes.boxes().size(), 1u) << "cancelled once";
    // The single message names the unreachable address.
    EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr("无法连接小票打印机（" + target));
}

TEST_F(CounterPrinterTest, WithoutTheReceiptOptionACashPaymentStillOpensTheDrawer) {
    FakeCounterPrinter printer;
    const std::string target = printer.listen();
    Receipts::ReceiptJob job = Sales::makeSaleReceiptJob(shop(), "收银员甲", memberCheckout(0));
    // With the last argument false the call returns false and prints no lines, yet cash still
    // pulses the drawer without asking the printer's status.
    EXPECT_FALSE(Receipts::printPaidReceipt(job, output(settings(PrinterKind::Network, target)), "sale", false));
    ASSERT_TRUE(printer.waitForConnections(1));
    const std::vector<Item> items = DecodeEscPos(printer.connections()[0]);
    EXPECT_EQ(CountOf(items, Item::Kind::DrawerPulse), 1);
    EXPECT_TRUE(PrintedLines(items).empty());
    EXPECT_EQ(CountOf(items, Item::Kind::StatusQuery), 0) << "the drawer opens whatever the paper";

    job = Sales::makeSaleReceiptJob(shop(), "收银员甲", memberCheckout(2));
    // Payment method 2 is not cash, so nothing is sent at all.
    EXPECT_FALSE(Receipts::printPaidReceipt(job, output(settings(PrinterKind::Network, target)), "sale", false));
    EXPECT_FALSE(printer.waitForConnections(2, 300)) << "no cash, no drawer";
}

TEST_F(CounterPrinterTest, ReprintBySerialFindsTheDaysReceiptAndMarksIt) {
    FakeCounterPrinter printer;
    const WexoCommon::PelgoSettings s = settings(PrinterKind::Network, printer.listen());
    ASSERT_TRUE(Sales::printSaleReceipt(shop(), "收银员甲", memberCheckout(0, "XS001"), output(s)).printed);
    // A line torn by a crash costs only itself.
    std::ofstream(s.receiptPdfDir + "/receipts-20231115.jsonl", std::ios::app) << "{\"kind\":\"sa";
    ASSERT_TRUE(
        Sales::printSaleReceipt(shop(), "收银员甲", memberCheckout(0, "XS002"), output(s, kSaleTime + 60)).printed);
    ASSERT_TRUE(printer.waitForConnections(2));

    // The clock an hour later is still the same day as both sales.
    Sales::CReprintDlg dialog(m_boxes, s, nullptr, [] { return kSaleTime + 3600; });
    ASSERT_EQ(dialog.receiptList().topLevelItemCount(), 2);
    EXPECT_EQ(dialog.receiptList().topLevelItem(0)->text(1), "XS002") << "newest first";
    EXPECT_EQ(dialog.receiptList().topLevelItem(1)->text(0), "06:13:20");
    EXPECT_EQ(dialog.receiptList().topLevelItem(1)->text(3), utf8("销售"));

    // A serial not in the day's log is refused by name.
    dialog.serialBox().setText("XS009");
    dialog.reprintSerial();
    EXPECT_EQ(m_boxes.lastText(), utf8("今天的小票中没有这个流水号：XS009"));
    dialog.show();
    // Picking a row copies its serial into the box the button reprints from.
    dialog.receiptList().setCurrentItem(dialog.receiptList().topLevelItem(1));
    EXPECT_EQ(dialog.serialBox().text(), "XS001") << "picking a row names its serial";
    QApplication::processEvents();
    // The screenshot folder is set by the build; mkpath makes it if missing.
    const QString shots = QStringLiteral(WEXO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(shots));
    EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/reprint-dialog.png")));

    // The reprint is the third connection. It pulses no drawer and keeps the first print's time,
    // not the reprint's.
    QTest::mouseClick(WexoWidgets::findControl<QPushButton>(dialog, Sales::CReprintDlg::kSerialButton),
                      Qt::LeftButton);
    ASSERT_TRUE(dialog.lastResult() && dialog.lastResult()->printed);
    EXPECT_EQ(m_boxes.lastText(), utf8("小票已重打。"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_TRUE(printer.waitForConnections(3));
    const std::vector<Item> items = DecodeEscPos(FakeCounterPrinter::withoutQuestions(printer.connections()[2]));
    EXPECT_EQ(CountOf(items, Item::Kind::DrawerPulse), 0) << "a reprint takes no money";
    std::vector<Item> lines;
    for (const Item& item : items)
        if (item.kind == Item::Kind::Line) lines.push_back(item);
    const std::vector<std::string> texts = PrintedLines(items);
    EXPECT_THAT(texts, ::testing::Contains("流水号：XS001"));
    EXPECT_THAT(texts, ::testing::Not(::testing::Contains("流水号：XS002")));
    EXPECT_THAT(texts, ::testing::Contains("时间：2023-11-15 06:13")) << "the receipt as it was first printed";
    ASSERT_GE(lines.size(), 2u);
    // The mark comes first, bold and double height; the stub heading after it is plain, and the
    // mark appears once on each stub.
    EXPECT_EQ(lines[0].text, "重打");
    EXPECT_TRUE(lines[0].bold && lines[0].doubleHeight) << "the mark is drawn larger";
    EXPECT_EQ(lines[1].text, "会员存根");
    EXPECT_FALSE(lines[1].bold || lines[1].doubleHeight);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "重打"), 2) << "on both stubs";

    // 86400 seconds later is the next day, whose log is empty, so reprinting the last receipt is
    // refused.
    Sales::CReprintDlg nextDay(m_boxes, s, nullptr, [] { return kSaleTime + 86400; });
    EXPECT_EQ(nextDay.receiptList().topLevelItemCount(), 0);
    nextDay.reprintLast();
    EXPECT_EQ(m_boxes.lastText(), utf8("今天还没有打印过小票!"));
}

TEST_F(CounterPrinterTest, SettingsDialogChecksWritesAndTestPrintsTheCounterPrinter) {
    FakeCounterPrinter printer;
    const std::string target = printer.listen();
    WexoCommon::PelgoSettings application;
    const std::string folder = m_folder.path().toStdString();
    // The folder is where pelgo.ini is written; the last argument is a path that does not exist,
    // passed to the dialog.
    Sales::CSysConfig dialog(m_boxes, folder, application, nullptr, folder + "/no-tty");
    // The address box is disabled for the kind at index 0 and enabled once Network is chosen,
    // while the baud list stays disabled.
    EXPECT_FALSE(dialog.box(Sales::CSysConfig::kPrinterTargetBox).isEnabled()) << "the system printer has no address";
    dialog.list(Sales::CSysConfig::kPrinterKindList).setCurrentIndex(int(PrinterKind::Network));
    EXPECT_TRUE(dialog.box(Sales::CSysConfig::kPrinterTargetBox).isEnabled());
    EXPECT_FALSE(dialog.list(Sales::CSysConfig::kBaudList).isEnabled()) << "a baud rate is for a serial port";

    const std::pair<const char*, const char*> refused[] = {{"", "请填写小票打印机的地址!"},
                                                          {"192.168.1.50", "网络打印机的地址应为"}};
    // An empty address and a bare IP with no port are both refused, and the dialog is not
    // accepted.
    for (const auto& [address, message] : refused) {
        dialog.box(Sales::CSysConfig::kPrinterTargetBox).setText(address);
        dialog.onOk();
        EXPECT_THAT(m_boxes.lastText().toStdString(), HasSubstr(message));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    dialog.box(Sales::CSysConfig::kPrinterTargetBox).setText(QString::fromStdString(target));
    // Index 1 is the 80 mm paper, as the saved width 80 shows.
    dialog.list(Sales::CSysConfig::kPaperList).setCurrentIndex(1);
    dialog.checkBox(Sales::CSysConfig::kDrawerCheck).setChecked(true);

    m_boxes.clear();
    // The test page uses the dialog's unsaved values: one 48-digit line for 80 mm paper and one
    // cut. The application's settings stay untouched.
    QTest::mouseClick(WexoWidgets::findControl<QPushButton>(dialog, Sales::CSysConfig::kTestPrintButton),
                      Qt::LeftButton);
    EXPECT_EQ(m_boxes.texts(), QStringList{utf8("测试页已送到打印机。")});
    ASSERT_TRUE(printer.waitForConnections(1));
    const std::vector<Item> page = DecodeEscPos(FakeCounterPrinter::withoutQuestions(printer.connections()[0]));
    EXPECT_THAT(PrintedLines(page), ::testing::Contains("123456789012345678901234567890123456789012345678"))
        << "80 mm paper: 48 characters a line";
    EXPECT_EQ(CountOf(page, Item::Kind::PartialCut), 1);
    EXPECT_EQ(application.printerKind, 0) << "a test print saves nothing";

    dialog.show();
    QApplication::processEvents();
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(WEXO_SCREENSHOT_DIR) + QStringLiteral("/settings-dialog-printer.png")));
    // OK writes pelgo.ini and updates the application's settings in step. The chosen kind is saved
    // as 3 and the baud defaults to 9600.
    dialog.onOk();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const std::string ini = folder + "/pelgo.ini";
    const WexoCommon::PelgoSettings saved = WexoCommon::ReadPelgoSettings(ini);
    EXPECT_EQ(saved.printerKind, 3);
    EXPECT_EQ(saved.printerTarget, target);
    EXPECT_EQ(saved.paperWidth, 80);
    EXPECT_EQ(saved.cashDrawer, 1);
    EXPECT_EQ(saved.printerBaud, 9600);
    EXPECT_EQ(application.printerTarget, target) << "the application's copy changes with the file";
    EXPECT_EQ(application.paperWidth, 80);

    // A new dialog reads the same file back into its controls.
    Sales::CSysConfig reopened(m_boxes, folder, application, nullptr, folder + "/no-tty");
    EXPECT_EQ(reopened.list(Sales::CSysConfig::kPrinterKindList).currentIndex(), 3);
    EXPECT_EQ(reopened.box(Sales::CSysConfig::kPrinterTargetBox).text().toStdString(), target);
    EXPECT_EQ(reopened.list(Sales::CSysConfig::kPaperList).currentIndex(), 1);
    EXPECT_TRUE(reopened.checkBox(Sales::CSysConfig::kDrawerCheck).isChecked());
}

}  // namespace
