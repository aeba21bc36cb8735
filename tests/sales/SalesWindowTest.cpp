// The sales window driven through its real widgets on the offscreen platform: keys and boxes, the
// QUERY_PRODUCT request it sends, reply packets routed to it by the reply dispatcher, message boxes
// answered by the recorder, the customer display on a pseudo terminal, and one sale against the
// reference back office.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Md5.h"
#include "common/WexoSock.h"
#include "protocol/PackProtocol.h"
#include "protocol/Packet.h"
#include "sales/CModifyStorageDlg.h"
#include "sales/CVelmarindoDlg.h"
#include "sales/SaleLines.h"
#include "testkit/common/PseudoTerminal.h"
#include "testkit/protocol/PacketRecorder.h"
#include "testkit/widgets/LiveWindowSession.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "widgets/ControlIds.h"
#include "widgets/FontAliases.h"
#include "widgets/MessageBoxFailureReporter.h"
#include "widgets/MessageBoxRecorder.h"
#include "widgets/WindowThreadRelay.h"

using namespace Sales;
using Protocol::ProductRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using WexoWidgets::MessageAnswer;

namespace {

using TestSupport::PseudoTerminal;

using TestSupport::PacketRecorder;

using TestSupport::utf8;

// One QUERY_PRODUCT request as sentQueries reads it back from a recorded packet. It keeps both
// headers and the decoded body, so tests can check the service, command, selector and body fields
// one by one.
struct SentQuery {
    Protocol::OuterHeader outer;
    Protocol::InnerHeader inner;
    Protocol::QueryProductRequest body;
};

// A product as the server sends it, with prices in fen: 1250 is shown as 12.50 and 1100 as 11.00,
// which is why the row checks expect those texts. Its stock of 40 and its purchase price are set
// but do not appear in any list column.
ProductRecord water() {
    ProductRecord product;
    product.productKey = "SP00000001";
    product.productCode = "6901234567892";
    product.productName = "矿泉水";
    product.spec = "550ml";
    product.stockQuantity = 40;
    product.retailPrice = 1250;  // fen, as on the wire
    product.memberPrice = 1100;
    product.purchasePrice = 900;
    return product;
}

// Second product. It sets no stock quantity, so the line editor later shows its stock as 0.00. Its
// retail price of 680 fen gives the 6.80 seen in totals such as 25.00 + 6.80 = 31.80.
ProductRecord bread() {
    ProductRecord product;
    product.productKey = "SP00000002";
    product.productCode = "6909876543210";
    product.productName = "全麦面包";
    product.spec = "400g";
    product.retailPrice = 680;
    product.memberPrice = 600;
    return product;
}

// Builds each window from one set of services: a packet recorder as sink, a codec and sender, a
// dispatcher that tests feed replies into, and a message box recorder that answers boxes as
// scripted. The members are declared in the order they depend on each other.
class SalesWindowTest : public ::testing::Test {
protected:
    // The widget application is made once for the whole suite, since every test here creates
    // widgets.
    static void SetUpTestSuite() { TestSupport::EnsureWidgetApplication(); }

    // Each test runs with its own temporary folder as the current directory. So the pelgo.ini
    // written by writePelgo is the one the window reads when it is built, and no test sees
    // another's settings. Service 301 is what the sent query's outer header must carry.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        m_session.merchantCode = "M0001";
        m_session.shopCode = "S01";
        m_session.shopName = "一号店";
        m_session.operatorCode = "cashier";
        m_session.storeService = 301;
        m_session.memberService = 101;
    }

    // The window goes first, while the folder and the services it uses still exist. The
    // environment variable set by the display tests is removed so that no later test opens a port
    // through it.
    void TearDown() override {
        m_window.reset();
        QDir::setCurrent(m_previousFolder);
        ::unsetenv("VELMARINDO_COM1");
    }

    // Overwrites the counter settings file in the test folder. It must run before open, because
    // the window loads its settings when it is built.
    void writePelgo(const std::string& text) {
        std::ofstream(m_folder.filePath(QStringLiteral("pelgo.ini")).toStdString()) << text;
    }

    // Builds the window over the fixture's services and points the failure reporter at it. It is
    // shown at a fixed 1024 × 768 in the normal state, because the window otherwise starts
    // maximised. Making it the active window lets focus checks and QTest key clicks reach the code
    // box. Any earlier window is destroyed by the reset.
    CVelmarindoDlg& open(SalesWindowHooks hooks = {}) {
        m_window = std::make_unique<CVelmarindoDlg>(
            SalesWindowServices{m_session, m_sender, m_dispatcher, m_boxes, m_terminal, std::move(hooks)});
        m_reporter.setOwner(m_window.get());
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1024, 768);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        return *m_window;
    }

    // Decodes every packet the sink recorded, in send order. The outer header is at offset zero,
    // the inner header follows kOuterHeaderSize, and exactly one message follows kHeadersSize. A
    // packet shorter than both headers, or a body that fails to decode, fails the test, but the
    // query is still returned.
    std::vector<SentQuery> sentQueries() const {
        std::vector<SentQuery> queries;
        for (const auto& packet : m_sink.packets) {
            SentQuery query;
            EXPECT_GE(packet.size(), Protocol::kHeadersSize);
            Protocol::ReadOuterHeader(packet.data(), query.outer);
            Protocol::ReadInnerHeader(packet.data() + Protocol::kOuterHeaderSize, query.inner);
            int count = 1;
            EXPECT_EQ(Protocol::ParseMessage(packet.data() + Protocol::kHeadersSize,
                                             packet.size() - Protocol::kHeadersSize, &query.body, count),
                      Protocol::kCodecOk);
            queries.push_back(query);
        }
        return queries;
    }

    // A QUERY_PRODUCT reply as it comes from the server, routed by the dispatcher.
    std::vector<uint8_t> replyPacket(const std::vector<ProductRecord>& products,
                                     uint32_t selector = 0) const {
        // The reply carries storeService in its outer header and command 97 in its inner one, as
        // the sent query does. Selector 0 reaches the sales window; RepliesThatAddNothingSayWhy
        // shows that selector 1 does not. totalCount matches the number of items given.
        Protocol::QueryProductReply reply;
        reply.products.items = products;
        reply.products.header.totalCount = static_cast<uint32_t>(products.size());
        const Protocol::OuterHeader outer{0, m_session.storeService};
        const Protocol::InnerHeader inner{0, selector, Protocol::kVersion, 97};
        // PackMessage gets the whole send buffer size in length and leaves the packed size there.
        // The vector is then cut to exactly the bytes a server would send.
        std::vector<uint8_t> packet(Protocol::kSendBufferSize);
        size_t length = packet.size();
        EXPECT_EQ(Protocol::PackMessage(outer, inner, &reply, 1, packet.data(), length), Protocol::kCodecOk);
        packet.resize(length);
        return packet;
    }
    // Routes the reply through the dispatcher, the same path a server reply takes. This exercises
    // the selector routing, not just the window's handler.
    void deliver(const std::vector<ProductRecord>& products) {
        const std::vector<uint8_t> packet = replyPacket(products);
        m_dispatcher.dispatch(packet.data(), packet.size());
    }

    // Types a code (and a quantity first, when given) and presses Enter in the code box.
    void scan(const QString& code, const std::optional<QString>& quantity = std::nullopt) {
        // The quantity box holds 1 by default, so it is cleared first. Typing alone would append,
        // turning "2" into "12".
        if (quantity) {
            m_window->quantityBox().clear();
            QTest::keyClicks(&m_window->quantityBox(), *quantity);
        }
        // Return in the code box is what sends the lookup; the window reads the quantity box at
        // that moment.
        QTest::keyClicks(&m_window->codeBox(), code);
        QTest::keyClick(&m_window->codeBox(), Qt::Key_Return);
    }
    // The sale line appears only after the reply is delivered, because the scan alone only sends
    // the request.
    void sell(const ProductRecord& product, const std::optional<QString>& quantity = std::nullopt) {
        scan(QString::fromStdString(product.productCode), quantity);
        deliver({product});
    }

    // Texts of one list row. The columns run code, name, retail price, member price, quantity and
    // spec, as the row expectations below lay them out.
    QStringList row(int index) const {
        QStringList texts;
        for (int column = 0; column < 6; ++column) texts << m_window->list().itemText(index, column);
        return texts;
    }
    QString total() const { return m_window->totalBox().text(); }
    void select(int index) { m_window->list().selectRow(index); }

    // Becomes the current directory for each test and is removed with its contents when the
    // fixture is destroyed.
    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session;
    // Counter settings that the window's constructor fills from pelgo.ini and the tests then read.
    WexoCommon::PelgoSettings m_terminal;
    // Records every packet the sender hands over. Clearing its accept flag makes sends fail.
    PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    // Reports send failures as boxes through the recorder. Its owner stays null until open sets it
    // to the window.
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    // Declared after the sink, codec and reporter it refers to, since members are built in
    // declaration order.
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Protocol::ReplyDispatcher m_dispatcher;
    // Declared last so it is destroyed first, before every service it holds references to.
    std::unique_ptr<CVelmarindoDlg> m_window;
};

// --- Numbers ---

TEST(SaleLinesTest, AmountsAreWrittenAndReadInTheCLocaleWay) {
    // Amounts always get two decimals. A negative that rounds to zero prints without a sign, and
    // 1234567.125 shows as 1234567.12.
    EXPECT_EQ(FormatAmount(12.5), "12.50");
    EXPECT_EQ(FormatAmount(0), "0.00");
    EXPECT_EQ(FormatAmount(-0.001), "0.00");
    EXPECT_EQ(FormatAmount(1234567.125), "1234567.12");
    // ParseAmount reads the leading number and ignores what follows it. "1.2.3" gives 1.2 and "
    // 7kg" gives 7 despite the space. Text with no number, NaN or infinity gives 0.
    EXPECT_EQ(ParseAmount(""), 0);
    EXPECT_EQ(ParseAmount("abc"), 0);
    EXPECT_EQ(ParseAmount("1.2.3"), 1.2);
    EXPECT_EQ(ParseAmount(".5"), 0.5);
    EXPECT_EQ(ParseAmount("3."), 3);
    EXPECT_EQ(ParseAmount(" 7kg"), 7);
    EXPECT_EQ(ParseAmount("nan"), 0) << "no finite number";
    EXPECT_EQ(ParseAmount("inf"), 0);
    // Merged quantities keep at least one decimal, so 3 becomes "3.0". A float sum such as 2.5f +
    // 1.2f, which is not exactly 3.7, still shows as "3.7".
    EXPECT_EQ(MergedQuantityText(3), "3.0");
    EXPECT_EQ(MergedQuantityText(2.25), "2.25");
    EXPECT_EQ(MergedQuantityText(2.5f + 1.2f), "3.7") << "a float sum is shown as the tenths it holds";
}

TEST(SaleLinesTest, TotalIsRetailTimesQuantityInDoublePrecision) {
    std::vector<ProductRecord> lines(3);
    lines[0].retailPrice = 12.5f, lines[0].memberPrice = 1, lines[0].saleQuantity = 2;
    lines[1].retailPrice = 0.1f, lines[1].saleQuantity = 3;
    lines[2].retailPrice = 99, lines[2].saleQuantity = 0;
    // The float price is widened to double before multiplying. Since 0.1f is slightly above 0.1,
    // the expected sum uses the same widened value rather than 25.3.
    EXPECT_DOUBLE_EQ(SaleTotal(lines), 25.0 + 3 * static_cast<double>(0.1f));
    EXPECT_EQ(SaleTotal({}), 0);
}

// --- Window ---

TEST_F(SalesWindowTest, OpensWithTheSessionsTextsAndTheControlsOfItsForm) {
    CVelmarindoDlg& window = open();
    // Every listed control id must exist on the form; a failure prints the id that is missing.
    for (int id : {1003, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1024, 1025, 1085, 1100}) {
        EXPECT_NE(WexoWidgets::findControl(window, id), nullptr) << id;
    }
    EXPECT_EQ(window.windowTitle(), utf8("Velmarindo收银客户端"));
    // The shop caption is built from the session's shop name plus a suffix. The operator label
    // shows the operator code as given.
    EXPECT_EQ(WexoWidgets::findControl<QLabel>(window, 1023)->text(), utf8("一号店收银系统"));
    EXPECT_EQ(WexoWidgets::findControl<QLabel>(window, 1024)->text(), utf8("cashier"));
    EXPECT_TRUE(WexoWidgets::findControl<QLabel>(window, 1016)
                    ->text()
                    .endsWith(utf8("技术支持：Velmarindo会员系统 400-000-0000")));
    // A freshly opened window has quantity 1, a read-only total of 0.00, focus in the code box,
    // and six columns with the quantity header at index 4.
    EXPECT_EQ(window.quantityBox().text(), "1");
    EXPECT_EQ(total(), "0.00");
    EXPECT_TRUE(window.totalBox().isReadOnly());
    EXPECT_TRUE(window.codeBox().hasFocus());
    EXPECT_EQ(window.list().columnCount(), 6);
    EXPECT_EQ(window.list().horizontalHeaderItem(4)->text(), utf8("出货数量"));
}

TEST_F(SalesWindowTest, StartsMaximisedAndLoadsTheCounterSettings) {
    writePelgo(
        "[SYS_CHECK]\nBALANCE=1\nSCREEN=0\n[BALANCE_TYPE]\nCODE_TYPE=1\nCODE_FLAG=2\nCODE_STORAGE=5\n");
    // This window is built but never shown, so the maximised state comes from the constructor
    // itself. The settings written before it land in m_terminal, with CODE_FLAG kept as text and
    // the other keys as numbers.
    CVelmarindoDlg window(SalesWindowServices{m_session, m_sender, m_dispatcher, m_boxes, m_terminal});
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(m_terminal.balance, 1);
    EXPECT_EQ(m_terminal.codeType, 1);
    EXPECT_EQ(m_terminal.codeFlag, "2");
    EXPECT_EQ(m_terminal.codeStorage, 5);
}

TEST_F(SalesWindowTest, LayoutFollowsTheWindowsOuterSize) {
    // At 1024 × 768 the areas tile the window. Caption and list span 1004 = 1024 − 20, and the
    // bottom row starts at 648 = 50 + 598. The code box follows its label at 131 = 10 + 121 and
    // the query button sits at 293 = 131 + 162. The operator label ends at 1014 = 899 + 115, the
    // width the two buttons below split as 57 + 58.
    const SalesWindowLayout layout = CVelmarindoDlg::layoutFor(1024, 768);  // u = 121, v = 162
    EXPECT_EQ(layout.shopCaption, QRect(10, 5, 1004, 45));
    EXPECT_EQ(layout.list, QRect(10, 50, 1004, 598));
    EXPECT_EQ(layout.codeLabel, QRect(10, 648, 121, 50));
    EXPECT_EQ(layout.codeBox, QRect(131, 648, 162, 50));
    EXPECT_EQ(layout.queryButton, QRect(293, 648, 40, 50));
    EXPECT_EQ(layout.totalBox, QRect(737, 648, 162, 50));
    EXPECT_EQ(layout.operatorLabel, QRect(899, 648, 115, 50));
    EXPECT_EQ(layout.helpLabel, QRect(10, 698, 889, 25));
    EXPECT_EQ(layout.stockInButton, QRect(899, 698, 57, 25));
    EXPECT_EQ(layout.memberButton, QRect(956, 698, 58, 25));

    CVelmarindoDlg& window = open();
    window.resize(1280, 800);
    QApplication::processEvents();
    // layoutFor takes the outer frame size. So after the resize, the expected rectangles come from
    // frameGeometry, not from the client size passed to resize.
    const QSize outer = window.frameGeometry().size();
    const SalesWindowLayout now = CVelmarindoDlg::layoutFor(outer.width(), outer.height());
    EXPECT_EQ(window.list().geometry(), now.list);
    EXPECT_EQ(window.totalBox().geometry(), now.totalBox);
    // The six column widths fill the list exactly, leaving out its frame on both sides.
    int columns = 0;
    for (int column = 0; column < 6; ++column) columns += window.list().columnWidth(column);
    EXPECT_EQ(columns, now.list.width() - 2 * window.list().frameWidth());
}

TEST_F(SalesWindowTest, EnterInAnEmptyCodeBoxSendsNothing) {
    CVelmarindoDlg& window = open();
    // Both Return and keypad Enter are tried. With no code, neither sends a packet, locks the box
    // or shows a message.
    QTest::keyClick(&window.codeBox(), Qt::Key_Return);
    QTest::keyClick(&window.codeBox(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_THAT(m_sink.packets, IsEmpty());
    EXPECT_FALSE(window.codeBox().isReadOnly());
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(SalesWindowTest, ScanSendsOneLookupAndKeepsTheCodeBoxReadOnlyUntilTheReply) {
    CVelmarindoDlg& window = open();
    scan("6901234567892");

    const std::vector<SentQuery> queries = sentQueries();
    ASSERT_EQ(queries.size(), 1u);
    // The request goes to the session's store service with command 97 and selector 0, the selector
    // the sales window's replies use.
    EXPECT_EQ(queries[0].outer.service, 301);
    EXPECT_EQ(queries[0].inner.command, 97);
    EXPECT_EQ(queries[0].inner.selector, 0u);
    EXPECT_EQ(queries[0].inner.version, 0x0100);
    // The body asks for one row (firstRow 0, endRow 1) of this merchant and shop, filtered by the
    // scanned code.
    Protocol::QueryProductRequest expected;
    expected.merchantCode = "M0001";
    expected.shopCode = "S01";
    expected.codeFilter = "6901234567892";
    expected.firstRow = 0;
    expected.endRow = 1;
    EXPECT_EQ(queries[0].body, expected);
    // Right after sending, the code box is emptied and read-only, the quantity resets to 1 and
    // focus stays in the code box.
    EXPECT_EQ(window.codeBox().text(), "");
    EXPECT_EQ(window.quantityBox().text(), "1");
    EXPECT_TRUE(window.codeBox().isReadOnly());
    EXPECT_TRUE(window.codeBox().hasFocus());

    // While the lookup is out, nothing else goes: typed characters are refused and Enter sends nothing.
    scan("6909876543210");
    // Setting the text directly and calling the handler gets past the read-only box. The unchanged
    // packet count shows the handler itself refuses while a lookup is outstanding.
    window.codeBox().setText("6909876543210");
    window.onCodeEntered();
    EXPECT_EQ(m_sink.packets.size(), 1u);

    // The reply releases the lock, so the next scan sends a second packet.
    deliver({water()});
    EXPECT_FALSE(window.codeBox().isReadOnly());
    EXPECT_FALSE(window.lookupInFlight());
    ASSERT_EQ(window.list().rowCount(), 1);
    scan("6909876543210");
    EXPECT_EQ(m_sink.packets.size(), 2u);
}

TEST_F(SalesWindowTest, ReplyAddsALineInRetailPricesAndTheSameCodeTwiceGivesTwoLines) {
    CVelmarindoDlg& window = open();
    // The first line costs retail 12.50 × 2 = 25.00. The member price of 11.00 is shown but not
    // used in the total.
    sell(water(), "2");
    ASSERT_EQ(window.list().rowCount(), 1);
    EXPECT_EQ(row(0), QStringList({"6901234567892", utf8("矿泉水"), "12.50", "11.00", "2", "550ml"}));
    EXPECT_EQ(total(), "25.00");  // retail 12.50 × 2, not the member price

    // Scanning the same code again adds a separate line rather than merging quantities.
    sell(water());
    sell(bread(), "0.5");
    ASSERT_EQ(window.saleLines().size(), 3u);
    EXPECT_EQ(row(1), QStringList({"6901234567892", utf8("矿泉水"), "12.50", "11.00", "1", "550ml"}));
    // The stored line keeps the product key, with prices held as floats in yuan rather than the
    // fen the reply carried.
    EXPECT_EQ(window.saleLines()[1].productKey, "SP00000001");
    EXPECT_FLOAT_EQ(window.saleLines()[1].retailPrice, 12.5f);
    EXPECT_FLOAT_EQ(window.saleLines()[1].memberPrice, 11.0f);
    EXPECT_FLOAT_EQ(window.saleLines()[1].saleQuantity, 1.0f);
    EXPECT_EQ(total(), "40.90");  // 25.00 + 12.50 + 6.80 × 0.5
    // displayText follows the latest total.
    EXPECT_EQ(window.displayText(), "40.90");
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(SalesWindowTest, TheQuantityTypedBeforeTheScanIsTheOneUsed) {
    CVelmarindoDlg& window = open();
    // Quantity 3 is taken when Enter is pressed, and the box goes back to 1. The 5 typed while
    // waiting (making "15") is not what the reply uses, so the line costs 12.50 × 3 = 37.50.
    scan("6901234567892", "3");
    EXPECT_EQ(window.quantityBox().text(), "1");
    QTest::keyClicks(&window.quantityBox(), "5");  // typed for the next scan, before the reply comes
    deliver({water()});
    ASSERT_EQ(window.list().rowCount(), 1);
    EXPECT_EQ(window.list().itemText(0, 4), "3");
    EXPECT_FLOAT_EQ(window.saleLines()[0].saleQuantity, 3.0f);
    EXPECT_EQ(total(), "37.50");
}

TEST_F(SalesWindowTest, AnEmptyQuantityAddsTheLineWithQuantityZero) {
    CVelmarindoDlg& window = open();
    // The empty quantity is read as 0. The line is still added with an empty quantity cell and
    // adds nothing to the 25.00.
    sell(water(), "2");
    sell(bread(), "");
    ASSERT_EQ(window.list().rowCount(), 2);
    EXPECT_EQ(window.list().itemText(1, 4), "");
    EXPECT_FLOAT_EQ(window.saleLines()[1].saleQuantity, 0.0f);
    EXPECT_EQ(total(), "25.00");
}

TEST_F(SalesWindowTest, BoxesKeepOnlyTheirCharacters) {
    CVelmarindoDlg& window = open();
    // The code box keeps only letters and digits. From "69-01 a/B." the dash, spaces, slash and
    // dot are dropped, and from the committed input method text only 7 survives, giving "6901aB7".
    QTest::keyClicks(&window.codeBox(), "69-01 a/B.");
    QInputMethodEvent chinese;  // what an input method commits
    chinese.setCommitString(utf8("号7"));
    QApplication::sendEvent(&window.codeBox(), &chinese);
    EXPECT_EQ(window.codeBox().text(), "6901aB7");
    // The quantity box keeps digits and the dot, so "1.5kg" becomes "1.5".
    window.quantityBox().clear();
    QTest::keyClicks(&window.quantityBox(), "1.5kg");
    EXPECT_EQ(window.quantityBox().text(), "1.5");
}

TEST_F(SalesWindowTest, RepliesThatAddNothingSayWhy) {
    CVelmarindoDlg& window = open();
    // An empty reply shows the not-found message once and unlocks the code box.
    scan("6900000000000");
    deliver({});
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("商品不存在!")));
    EXPECT_FALSE(window.codeBox().isReadOnly());

    scan("6901234567892");
    // Cutting three bytes off the end makes the body fail to decode. Handing that body straight to
    // the reply handler shows the parse failure message, unlocks the box and adds no line.
    std::vector<uint8_t> truncated = replyPacket({water()});
    truncated.resize(truncated.size() - 3);
    window.onQueryProductReply(truncated.data() + Protocol::kHeadersSize,
                               truncated.size() - Protocol::kHeadersSize);
    EXPECT_EQ(m_boxes.lastText(), utf8("商品获取包解析失败!"));
    EXPECT_FALSE(window.codeBox().isReadOnly());
    EXPECT_EQ(window.list().rowCount(), 0);
    EXPECT_EQ(total(), "0.00");

    // Replies of other selectors belong to other windows.
    scan("6901234567892");
    // A reply packed with selector 1 does not reach this window. Its own lookup stays outstanding,
    // so the box stays locked.
    const std::vector<uint8_t> forQueryWindow = replyPacket({water()}, 1);
    m_dispatcher.dispatch(forQueryWindow.data(), forQueryWindow.size());
    EXPECT_EQ(window.list().rowCount(), 0);
    EXPECT_TRUE(window.codeBox().isReadOnly());
}

TEST_F(SalesWindowTest, AFailedSendFreesTheCodeBox) {
    CVelmarindoDlg& window = open();
    // With the sink refusing, the send fails and the reporter shows the send failure box. The
    // window unlocks but does not keep the typed code.
    m_sink.accept = false;
    scan("6901234567892");
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("查询商品包发送失败!")));
    EXPECT_FALSE(window.codeBox().isReadOnly());
    EXPECT_EQ(window.codeBox().text(), "");  // the typed code is gone
    m_sink.accept = true;
    // Only the accepted send is recorded, so the count is one.
    scan("6901234567892");
    EXPECT_EQ(m_sink.packets.size(), 1u);
}

TEST_F(SalesWindowTest, ALostConnectionFreesTheCodeBoxOfAnOutstandingLookup) {
    CVelmarindoDlg& window = open();
    scan("6901234567892");
    ASSERT_TRUE(window.codeBox().isReadOnly());
    // The lost connection ends the outstanding lookup. Otherwise the box would stay locked waiting
    // for a reply that cannot come.
    window.onConnectionLost();
    EXPECT_FALSE(window.codeBox().isReadOnly());
    scan("6909876543210");
    EXPECT_EQ(m_sink.packets.size(), 2u);
}

TEST_F(SalesWindowTest, AWeightLabelIsLookedUpByItsProductCodeAndSoldByItsWeight) {
    // With CODE_FLAG=2, CODE_STORAGE=5 and CODE_WEIGHT=4, a label is read as flag digit, five code
    // digits and four weight digits.
    writePelgo(
        "[SYS_CHECK]\nBALANCE=1\n[BALANCE_TYPE]\nCODE_TYPE=1\nCODE_FLAG=2\nCODE_STORAGE=5\nCODE_WEIGHT=4\n");
    CVelmarindoDlg& window = open();
    // In "2123450150999" the leading 2 matches the flag and 12345 becomes the filter. The digits
    // 0150 give the quantity 1.50, which replaces the typed 4, so 12.50 × 1.5 = 18.75.
    scan("2123450150999", "4");
    ASSERT_EQ(sentQueries().size(), 1u);
    EXPECT_EQ(sentQueries()[0].body.codeFilter, "12345");
    ProductRecord apples = water();
    apples.productCode = "12345";
    deliver({apples});
    ASSERT_EQ(window.list().rowCount(), 1);
    EXPECT_EQ(row(0), QStringList({"12345", utf8("矿泉水"), "12.50", "11.00", "1.50", "550ml"}));
    EXPECT_EQ(total(), "18.75");
}

TEST_F(SalesWindowTest, DeleteAsksAndRemovesTheSelectedLine) {
    CVelmarindoDlg& window = open();
    // Delete with no line selected, here on an empty list, asks the cashier to select a product
    // first.
    QTest::keyClick(&window.codeBox(), Qt::Key_Delete);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("请选择商品！")));

    sell(water(), "2");
    sell(bread());
    m_boxes.clear();
    // With lines present but none selected, the same message comes and nothing is removed.
    QTest::keyClick(&window.codeBox(), Qt::Key_Delete);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("请选择商品！")));
    EXPECT_EQ(window.list().rowCount(), 2);

    select(0);
    // Each question takes the next scripted answer. Cancel keeps both lines and the total of 25.00
    // + 6.80.
    m_boxes.scriptAnswers({MessageAnswer::Cancel});
    QTest::keyClick(&window.list(), Qt::Key_Delete);
    EXPECT_EQ(window.list().rowCount(), 2);
    EXPECT_EQ(total(), "31.80");

    // Ok removes the selected first line, the water, leaving only the bread at 6.80.
    m_boxes.scriptAnswers({MessageAnswer::Ok});
    QTest::keyClick(&window.list(), Qt::Key_Delete);
    ASSERT_EQ(window.list().rowCount(), 1);
    ASSERT_EQ(window.saleLines().size(), 1u);
    EXPECT_EQ(window.saleLines()[0].productKey, "SP00000002");
    EXPECT_EQ(window.list().itemText(0, 1), utf8("全麦面包"));
    EXPECT_EQ(total(), "6.80");

    // Three boxes in all: the no-selection message, then two OK/Cancel questions with the same
    // text and caption.
    ASSERT_EQ(m_boxes.boxes().size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(m_boxes.boxes()[i].isQuestion);
        EXPECT_EQ(m_boxes.boxes()[i].text, utf8("您确定删除该条商品吗？"));
        EXPECT_EQ(m_boxes.boxes()[i].caption, utf8("确定要删除"));
        EXPECT_EQ(m_boxes.boxes()[i].buttons, WexoWidgets::MessageButtons::OkCancel);
    }
}

TEST_F(SalesWindowTest, ClearAsksAndEmptiesTheSale) {
    CVelmarindoDlg& window = open();
    sell(water(), "2");
    sell(bread());

    m_boxes.scriptAnswers({MessageAnswer::Cancel});
    // F5 asks before clearing, and Cancel keeps both lines.
    QTest::keyClick(&window.codeBox(), Qt::Key_F5);
    EXPECT_EQ(window.list().rowCount(), 2);
    EXPECT_EQ(total(), "31.80");

    m_boxes.scriptAnswers({MessageAnswer::Ok});
    // Ok empties the list and the stored lines and sets the total to 0.00. The second box recorded
    // is the clear question.
    QTest::keyClick(&window.codeBox(), Qt::Key_F5);
    EXPECT_EQ(window.list().rowCount(), 0);
    EXPECT_THAT(window.saleLines(), IsEmpty());
    EXPECT_EQ(total(), "0.00");
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[1].text, utf8("您确定全清商品吗？"));
    EXPECT_EQ(m_boxes.boxes()[1].caption, utf8("确定要全清"));

    // A new sale starts from zero: 6.80 × 3 = 20.40.
    sell(bread(), "3");
    EXPECT_EQ(total(), "20.40");
}

TEST_F(SalesWindowTest, TheCustomerDisplayShowsEachNewTotalButNotAClear) {
    // The test reads the pseudo terminal's master side through received, so it sees what the
    // window writes to the slave path.
    PseudoTerminal line;
    ASSERT_FALSE(line.slave().empty());
    ::setenv("VELMARINDO_COM1", line.slave().c_str(), 1);
    // SCREEN=1 turns the display on. Together with the environment variable set above, COM=0 sends
    // display output to the pseudo terminal, as the received texts show.
    writePelgo("[SYS_CHECK]\nSCREEN=1\n[CLIENT_SCREEN]\nCOM=0\n");
    CVelmarindoDlg& window = open();

    sell(water(), "2");
    // Each new total arrives as its two-decimal text alone.
    EXPECT_EQ(line.received(), "25.00");
    m_boxes.scriptAnswers({MessageAnswer::Ok});
    // Clearing writes nothing to the port, and displayText keeps the last total written.
    QTest::keyClick(&window.codeBox(), Qt::Key_F5);
    EXPECT_EQ(total(), "0.00");
    EXPECT_EQ(line.received(), "");  // still shows 25.00
    EXPECT_EQ(window.displayText(), "25.00");
    sell(bread());
    // The next sale writes its own total, 6.80, with nothing carried over from before the clear.
    EXPECT_EQ(line.received(), "6.80");
    // The only box is the clear question, so the port opened without an error.
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("您确定全清商品吗？")));
}

TEST_F(SalesWindowTest, ADisabledDisplayIsNeverOpened) {
    PseudoTerminal line;
    ::setenv("VELMARINDO_COM1", line.slave().c_str(), 1);
    // SCREEN=0 keeps the port closed even though a device is available, so nothing arrives and no
    // error shows.
    writePelgo("[SYS_CHECK]\nSCREEN=0\n[CLIENT_SCREEN]\nCOM=0\n");
    open();
    sell(water());
    EXPECT_EQ(line.received(), "");
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(SalesWindowTest, ADisplayThatCannotBeOpenedSaysSoAndTheSaleGoesOn) {
    // COM=2 names a port that cannot be opened here. The error box appears, but the line and the
    // total are still added.
    writePelgo("[SYS_CHECK]\nSCREEN=1\n[CLIENT_SCREEN]\nCOM=2\n");
    CVelmarindoDlg& window = open();
    sell(water());
    EXPECT_EQ(window.list().rowCount(), 1);
    EXPECT_EQ(total(), "12.50");
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("顾客屏幕串口打开错误!")));
}

TEST_F(SalesWindowTest, TheLineEditorValidatesAndRewritesTheLine) {
    CVelmarindoDlg& window = open();
    // F7 with no selection gives the select-product message and opens no editor.
    QTest::keyClick(&window.codeBox(), Qt::Key_F7);
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("请选择商品！")));
    m_boxes.clear();

    sell(water(), "2");
    sell(bread());
    select(1);
    QStringList shown;
    QStringList messages;
    bool stayedOpen = false;
    // The editor runs modally inside the F7 key click. Its checks are queued with a zero timer so
    // they run from within the editor's event loop; the click returns only once the editor has
    // closed.
    QTimer::singleShot(0, [&] {
        // Collects the title and stock box, then the retail, member and quantity boxes, in the
        // order the check after the editor closes expects.
        CModifyStorageDlg& editor = window.lineEditor();
        for (int id : {CModifyStorageDlg::kTitleLabel, CModifyStorageDlg::kStockBox})
            shown << (id == CModifyStorageDlg::kTitleLabel
                          ? WexoWidgets::findControl<QLabel>(editor, id)->text()
                          : editor.box(id).text());
        for (int id :
             {CModifyStorageDlg::kRetailBox, CModifyStorageDlg::kMemberBox, CModifyStorageDlg::kQuantityBox})
            shown << editor.box(id).text();
        // Focus starts in the retail price box.
        EXPECT_EQ(editor.focusWidget(), &editor.box(CModifyStorageDlg::kRetailBox));
        // Every box empty: the quantity is checked first, then the member price, then the retail price.
        for (int id :
             {CModifyStorageDlg::kRetailBox, CModifyStorageDlg::kMemberBox, CModifyStorageDlg::kQuantityBox})
            editor.box(id).setText(" ");
        // Each OK with an empty box shows one message and leaves the editor open. Filling the box
        // it complained about moves the check on to the next box.
        editor.onOk();
        editor.box(CModifyStorageDlg::kQuantityBox).setText("3");
        editor.onOk();
        editor.box(CModifyStorageDlg::kMemberBox).setText("6");
        editor.onOk();
        stayedOpen = editor.isVisible();
        messages = m_boxes.texts();
        editor.box(CModifyStorageDlg::kRetailBox).clear();
        // The retail box drops the typed x, so "7.2x5" becomes 7.25, and Return accepts the
        // editor.
        QTest::keyClicks(&editor.box(CModifyStorageDlg::kRetailBox), "7.2x5");
        QTest::keyClick(&editor.box(CModifyStorageDlg::kRetailBox), Qt::Key_Return);
    });
    QTest::keyClick(&window.list(), Qt::Key_F7);

    // Bread has no stock, so its stock shows 0.00. Prices and quantity show two decimals.
    EXPECT_EQ(shown, QStringList({utf8("全麦面包"), "0.00", "6.80", "6.00", "1.00"}));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages, QStringList({utf8("出货数量不能为空！"), utf8("会员价格不能为空！"),
                                     utf8("零售价格不能为空！")}));
    EXPECT_FALSE(window.lineEditor().isVisible());
    // The rewritten row shows its quantity as "3.00" and keeps the code, name and spec.
    EXPECT_EQ(row(1), QStringList({"6909876543210", utf8("全麦面包"), "7.25", "6.00", "3.00", "400g"}));
    EXPECT_FLOAT_EQ(window.saleLines()[1].retailPrice, 7.25f);
    EXPECT_FLOAT_EQ(window.saleLines()[1].memberPrice, 6.0f);
    EXPECT_FLOAT_EQ(window.saleLines()[1].saleQuantity, 3.0f);
    EXPECT_EQ(total(), "46.75");  // 25.00 + 7.25 × 3

    // Cancel changes nothing.
    QTimer::singleShot(0, [&] {
        // Changes the quantity, then rejects the editor. onEditLine, called directly, opens the
        // editor for the row that is still selected.
        window.lineEditor().box(CModifyStorageDlg::kQuantityBox).setText("9");
        window.lineEditor().reject();
    });
    window.onEditLine();
    // The quantity and total are unchanged after the rejection.
    EXPECT_EQ(window.list().itemText(1, 4), "3.00");
    EXPECT_EQ(total(), "46.75");
}

TEST_F(SalesWindowTest, KeysOfTheKeyTable) {
    CVelmarindoDlg& window = open();
    QTest::keyClicks(&window.codeBox(), "690");
    // Slash moves focus to the quantity box without typing into either box.
    QTest::keyClick(&window.codeBox(), Qt::Key_Slash);
    EXPECT_TRUE(window.quantityBox().hasFocus());
    EXPECT_EQ(window.codeBox().text(), "690");
    EXPECT_EQ(window.quantityBox().text(), "1");

    // Left in the quantity box moves focus to the list, and Return there moves it back to the code
    // box.
    QTest::keyClick(&window.quantityBox(), Qt::Key_Left);
    EXPECT_TRUE(window.list().hasFocus());
    QTest::keyClick(&window.list(), Qt::Key_Return);
    EXPECT_TRUE(window.codeBox().hasFocus());
    EXPECT_THAT(m_sink.packets, IsEmpty());  // Enter outside the code box looks nothing up

    // Checkout is not part of this window yet: "+" and "=" say so and type nothing.
    QTest::keyClick(&window.codeBox(), Qt::Key_Plus, Qt::KeypadModifier);
    // Three presses give three identical not-open boxes, and neither box gets the character.
    QTest::keyClick(&window.quantityBox(), Qt::Key_Plus);
    QTest::keyClick(&window.codeBox(), Qt::Key_Equal);
    EXPECT_EQ(window.quantityBox().text(), "1");
    EXPECT_EQ(window.codeBox().text(), "690");
    EXPECT_EQ(m_boxes.texts(), QStringList(3, utf8("该功能尚未开放")));

    // Enter is the dialog's OK, which never closes the window.
    window.accept();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(SalesWindowTest, ExitAsksFirst) {
    CVelmarindoDlg& window = open();
    // Escape and close both go through the exit question, and Cancel keeps the window shown.
    m_boxes.scriptAnswers({MessageAnswer::Cancel});
    QTest::keyClick(&window.codeBox(), Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());
    m_boxes.scriptAnswers({MessageAnswer::Cancel});
    window.close();
    EXPECT_TRUE(window.isVisible());
    // Each attempt asks once, so two questions are recorded.
    ASSERT_EQ(m_boxes.boxes().size(), 2u);
    EXPECT_EQ(m_boxes.boxes()[0].text, utf8("您确定要退出吗？"));
    EXPECT_EQ(m_boxes.boxes()[0].caption, utf8("确定要退出"));

    m_boxes.scriptAnswers({MessageAnswer::Ok});
    // The menu's exit command, answered Ok, hides the window with the Rejected result.
    window.onMemberCommand(CVelmarindoDlg::kExit);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

// One rights combination. It holds the two rights words and the function-code list to set on the
// session, plus the captions the member menu must show, in order.
struct MenuCase {
    const char* what;
    uint32_t menuRights;
    uint32_t menuRights2;
    const char* functionCodes;
    std::vector<const char*> items;
};

// Prints only the case name, so gtest output names the case instead of dumping the struct's bytes.
void PrintTo(const MenuCase& menu, std::ostream* out) {
    *out << menu.what;
}

// Reuses the window fixture, so each case gets its own folder and window.
class SalesMemberMenuTest : public SalesWindowTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(SalesMemberMenuTest, KeepsTheItemsTheRightsAllow) {
    const MenuCase& menu = GetParam();
    // The rights are set on the session before open, and the menu is read afterwards.
    m_session.menuRights = menu.menuRights;
    m_session.menuRights2 = menu.menuRights2;
    m_session.functionCodes = menu.functionCodes;
    CVelmarindoDlg& window = open();
    QStringList captions;
    // Captions are compared in menu order.
    for (QAction* action : window.memberMenu().actions()) captions << action->text();
    QStringList expected;
    for (const char* item : menu.items) expected << utf8(item);
    EXPECT_EQ(captions, expected);
}

// With no rights, only the last four items remain. All bits with both function codes keep all
// fourteen items. The mixed case keeps four member items plus the same last four. The name
// generator turns each case's what into its test name.
INSTANTIATE_TEST_SUITE_P(Rights, SalesMemberMenuTest,
                         ::testing::Values(MenuCase{"none", 0, 0, "", {"重打小票", "后台管理", "系统设置", "退出系统"}},
                                           MenuCase{
                                               "all",
                                               0xFFFFFFFF,
                                               0xFFFFFFFF,
                                               "101,112",
                                               {"会员开卡", "积分兑换", "会员充值", "赠送积分", "签入签退",
                                                "预定套餐", "套餐消费", "购买次数", "次卡消费", "课程消费",
                                                "重打小票", "后台管理", "系统设置", "退出系统"}},
                                           MenuCase{"some",
                                                    0x1 | 0x20 | 0x800000,
                                                    0x800,
                                                    "111",
                                                    {"会员开卡", "会员充值", "套餐消费", "次卡消费",
                                                     "重打小票", "后台管理", "系统设置", "退出系统"}}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(SalesWindowTest, MemberCommandsOpenTheApplicationsDialogs) {
    QDialog recharge;
    std::vector<Protocol::ReplyTarget> asked;
    SalesWindowHooks hooks;
    // The hook records every target asked for and returns a dialog only for recharge. A null
    // return is what makes the window show the not-open message.
    hooks.businessDialog = [&](Protocol::ReplyTarget target) -> QDialog* {
        asked.push_back(target);
        return target == Protocol::ReplyTarget::CInMoneyDlg ? &recharge : nullptr;
    };
    // These two bits keep the recharge and redeem items but not open card.
    m_session.menuRights = 0x20 | 0x10;
    CVelmarindoDlg& window = open(std::move(hooks));

    bool shownModally = false;
    // The command runs the dialog modally. A zero timer checks it from inside that loop and
    // accepts it so the command returns.
    QTimer::singleShot(0, [&] {
        shownModally = recharge.isVisible() && recharge.isModal();
        recharge.accept();
    });
    window.onMemberCommand(CVelmarindoDlg::kRecharge);
    EXPECT_TRUE(shownModally);
    window.onMemberCommand(CVelmarindoDlg::kRedeemPoints);  // not built: says so
    window.onMemberCommand(CVelmarindoDlg::kOpenCard);      // removed by the rights: nothing
    QTest::keyClick(&window.codeBox(), Qt::Key_F11);
    // Three targets are asked for: recharge, redeem and the one F11 leads to. Open card never
    // reaches the hook.
    EXPECT_THAT(asked, ElementsAre(Protocol::ReplyTarget::CInMoneyDlg, Protocol::ReplyTarget::CMemScoreDlg,
                                   Protocol::ReplyTarget::CStorageInDlg));
    // Two not-open messages appear, for redeem points and for F11, since the hook gave no dialog
    // for either.
    EXPECT_EQ(m_boxes.texts(), QStringList(2, utf8("该功能尚未开放")));
}

TEST_F(SalesWindowTest, QueryWindowLinesComeWithQuantityOneAndGoWithEveryLineOfTheirProduct) {
    CVelmarindoDlg& window = open();
    sell(water(), "2");
    sell(bread());
    // A line from the query window arrives with prices already in yuan and quantity 1, so the
    // total becomes 25.00 + 6.80 + 12.50 = 44.30.
    ProductRecord ticked = WithPricesInYuan(water());
    window.appendQueryLine(ticked);
    ASSERT_EQ(window.list().rowCount(), 3);
    EXPECT_EQ(row(2), QStringList({"6901234567892", utf8("矿泉水"), "12.50", "11.00", "1", "550ml"}));
    EXPECT_EQ(total(), "44.30");

    // Removing by product key takes every line of that product, both water lines, leaving bread at
    // 6.80.
    window.removeProductLines(ticked.productKey);
    ASSERT_EQ(window.list().rowCount(), 1);
    EXPECT_EQ(window.saleLines()[0].productKey, "SP00000002");
    EXPECT_EQ(row(0)[1], utf8("全麦面包"));
    EXPECT_EQ(total(), "6.80");
}

TEST_F(SalesWindowTest, Screenshot) {
    // These rights bits give the member menu a few items for the captured image.
    m_session.menuRights = 0x1 | 0x20 | 0x10;
    m_session.shopName = "Velmarindo 示范超市";
    CVelmarindoDlg& window = open();
    sell(water(), "2");
    sell(bread());
    // A third product sold by weight, 2.35 of it, so the image shows a fractional quantity.
    ProductRecord rice = bread();
    rice.productKey = "SP3";
    rice.productCode = "10023";
    rice.productName = "东北大米";
    rice.spec = "称重";
    rice.retailPrice = 590;
    rice.memberPrice = 560;
    sell(rice, "2.35");
    sell(water());
    // A selected row and a partly typed code appear in the image, taken at the larger size.
    select(1);
    QTest::keyClicks(&window.codeBox(), "69012");
    window.resize(1280, 800);
    QApplication::processEvents();

    // The window's own rendering, saved under the screenshot folder the build defines.
    const QImage image = window.grab().toImage();
    const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(image.save(folder + QStringLiteral("/sales-window.png")));
    // The client area grey, the list's first row tinted yellow, the total box red on near-white.
    EXPECT_EQ(QColor(image.pixel(3, 300)), QColor(133, 133, 133));
    // Picks a point 4 pixels inside the top-right of the first row's name cell, mapped from
    // viewport to window coordinates, where the row tint must show.
    const QRect firstRow = window.list().visualItemRect(window.list().item(0, 1));
    const QPoint inRow =
        window.list().viewport()->mapTo(&window, firstRow.topLeft() + QPoint(firstRow.width() - 4, 4));
    EXPECT_EQ(QColor(image.pixel(inRow)), QColor(255, 235, 139));
    // Four pixels inside the total box must show the near-white fill.
    EXPECT_EQ(QColor(image.pixel(window.totalBox().geometry().topLeft() + QPoint(4, 4))),
              QColor(250, 250, 250));

    QMenu& menu = window.memberMenu();
    // The menu is popped up so it has a laid-out size to grab, then hidden again.
    menu.popup(window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(menu.grab().save(folder + QStringLiteral("/sales-member-menu.png")));
    menu.hide();

    // The editor is filled with the weighed rice line and grabbed without being run.
    window.lineEditor().setLine(window.saleLines()[2]);
    ASSERT_TRUE(window.lineEditor().grab().save(folder + QStringLiteral("/sales-line-editor.png")));
}

// --- Against the reference back office ---

TEST_F(SalesWindowTest, AScaleLabelSoldAgainstTheBackOffice) {
    // Logs in to the back office using the same message recorder as the window. The test stops if
    // login fails.
    E2E::LiveWindowSession live(m_boxes);
    ASSERT_TRUE(live.loggedIn());

    // Weighed products carry the scale codes 10001 on; a weight label of 1.50 kg for the first of them.
    writePelgo(
        "[SYS_CHECK]\nBALANCE=1\n[BALANCE_TYPE]\nCODE_TYPE=1\nCODE_FLAG=2\nCODE_STORAGE=5\nCODE_WEIGHT=4\n");
    {
        // Built in its own scope so it is destroyed before the live session whose sender and
        // dispatcher it uses.
        CVelmarindoDlg window(
            SalesWindowServices{live.session, *live.sender, live.dispatcher, m_boxes, m_terminal});
        window.show();
        // The code is typed and the handler called directly, with no Enter. The label gives
        // product 10001 and the weight digits 0150, so the quantity is 1.50.
        QTest::keyClicks(&window.codeBox(), "2100010150999");
        window.onCodeEntered();
        // The reply comes back asynchronously, so the test waits up to ten seconds for the line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.list().rowCount() == 1; }, 10000));
        const ProductRecord& line = window.saleLines().at(0);
        EXPECT_EQ(line.productCode, "10001");
        EXPECT_EQ(line.spec, "称重");
        EXPECT_GT(line.retailPrice, 0);
        EXPECT_FLOAT_EQ(line.saleQuantity, 1.5f);
        EXPECT_EQ(window.list().itemText(0, 4), "1.50");
        // The expected total is computed the same way: the line's retail price times 1.5,
        // formatted.
        EXPECT_EQ(window.totalBox().text().toStdString(), FormatAmount(line.retailPrice * 1.5));
        EXPECT_FALSE(window.codeBox().isReadOnly());

        // A code the back office does not know. After the unlock, the list still has one line and
        // the not-found message is the only box.
        QTest::keyClicks(&window.codeBox(), "6900000000001");
        window.onCodeEntered();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.codeBox().isReadOnly(); }, 10000));
        EXPECT_EQ(window.list().rowCount(), 1);
        EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("商品不存在!")));
    }
}

}  // namespace
