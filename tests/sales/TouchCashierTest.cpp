// The inventory touch cashier driven through its real widgets on the offscreen platform: the tile grids as
// category and product replies fill them, touches and scans that merge into the sale lines, each product
// reply answering its own query, the splitters, and the grids filled by the reference back office.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "sales/CStorageTouchDlg.h"
#include "sales/SaleLines.h"
#include "testkit/protocol/ReplyPackets.h"
#include "testkit/widgets/MemberTestKit.h"
#include "tests/sales/LiveCheckoutKit.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

using namespace Sales;
using MemberTests::utf8;
using Protocol::Command;
using Protocol::ProductRecord;
using TestSupport::ReplyPacket;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr uint16_t kQueryProductCode = Protocol::CommandTraits<Command::QueryProduct>::code;

// Product n of a made-up catalogue, prices in fen as on the wire.
ProductRecord Product(int n) {
    ProductRecord product;
    // Key, code and name all follow from n, so product 3 is SP1003 with code 10003, and its retail
    // price of 453 fen shows as 4.53. The scan tests type these codes.
    product.productKey = "SP" + std::to_string(1000 + n);
    product.productCode = std::to_string(10000 + n);
    product.productName = "商品" + std::to_string(n);
    product.retailPrice = 450 + n;
    product.memberPrice = 400 + n;
    product.stockQuantity = 50;
    return product;
}

// Only the id and name are set. The grid shows the name, and a touch on the tile sends the id as
// the product query's category filter.
Protocol::CategoryRecord Category(const std::string& id, const std::string& name) {
    Protocol::CategoryRecord category;
    category.categoryId = id;
    category.categoryName = name;
    return category;
}

// Each test gets its own temporary working folder and a session whose operator is "001". Requests
// go to the recorder m_sink instead of a connection, and replies reach the window only when a test
// feeds them through m_dispatcher.
class TouchCashierTest : public ::testing::Test {
protected:
    // Widgets need an application object before any window is built, so it is made once for the
    // whole suite.
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        // The folder is made current so that the pelgo.ini the scale-label tests write, and
        // anything else written by relative path, stays inside it and goes with it.
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        m_session = MemberTests::demoSession();
        // This operator code is what the operator label, control 1024, shows in the opening test.
        m_session.operatorCode = "001";
    }
    void TearDown() override {
        // The window is destroyed before the old folder is restored, so whatever it does while
        // going still happens inside the test's folder.
        m_window.reset();
        QDir::setCurrent(m_previousFolder);
    }

    // The window at `width` × 700, shown (which sends its opening queries).
    CStorageTouchDlg& open(int width = 1280) {
        m_window.reset();  // a window unregisters its replies when it goes
        // The services hand the window the fixture's sender, dispatcher, box recorder and
        // settings. Whatever it sends lands in m_sink, and each question it asks is answered from
        // the script in m_boxes.
        m_window = std::make_unique<CStorageTouchDlg>(
            SalesWindowServices{m_session, m_sender, m_dispatcher, m_boxes, m_terminal});
        // Failure boxes raised by the sender get this window as their owner.
        m_reporter.setOwner(m_window.get());
        // A new window starts maximised, as the opening test checks. Without this the width asked
        // for would not hold, and the number of tiles per row depends on that width.
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(width, 700);
        m_window->show();
        return *m_window;
    }
    // Hands a raw packet to the dispatcher as if it had come off the connection. The tests check
    // the window straight after this call, with no event loop in between.
    void deliver(const std::vector<uint8_t>& packet) { m_dispatcher.dispatch(packet.data(), packet.size()); }
    void deliverProducts(const std::vector<ProductRecord>& products) {
        Protocol::QueryProductReply reply;
        reply.products.items = products;
        // The count is the number of records sent, even when the window keeps fewer of them: 25
        // are sent and 20 kept.
        reply.products.header.totalCount = static_cast<uint32_t>(products.size());
        // Selector 3 is the one productQueries expects on every product query sent; category
        // replies go out under 2.
        deliver(ReplyPacket<Command::QueryProduct>(reply, 3));
    }
    void deliverCategories(const std::vector<Protocol::CategoryRecord>& categories) {
        Protocol::QueryProductCategoriesReply reply;
        reply.categories.items = categories;
        deliver(ReplyPacket<Command::QueryProductCategories>(reply, 2));
    }
    std::vector<Protocol::QueryProductRequest> productQueries() const {
        std::vector<Protocol::QueryProductRequest> queries;
        // Each recorded packet of the product command is decoded, and the selector is checked per
        // packet. A wrong selector fails the test wherever queries are read.
        for (const auto& sent : MemberTests::sentRequests<Protocol::QueryProductRequest>(m_sink, kQueryProductCode)) {
            EXPECT_EQ(sent.inner.selector, 3u);
            queries.push_back(sent.body);
        }
        return queries;
    }
    static void touch(WexoWidgets::CListCtrlCl& grid, int row, int column) {
        // Scrolling first puts the cell inside the viewport. The visual rect of a cell out of view
        // would place the click outside the visible area.
        grid.scrollTo(grid.model()->index(row, column));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(grid.model()->index(row, column)).center());
    }
    void scan(const std::string& code) {
        // Text followed by Return is the path a scanner takes. The box empties itself afterwards,
        // as the scan test checks.
        m_window->codeBox().setText(QString::fromStdString(code));
        QTest::keyClick(&m_window->codeBox(), Qt::Key_Return);
    }
    // The first four columns of a sale line, as the expected rows show: name, retail price, member
    // price, quantity.
    QStringList saleRow(int row) const {
        QStringList texts;
        for (int column = 0; column < 4; ++column) texts << m_window->saleList().itemText(row, column);
        return texts;
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session;
    WexoCommon::PelgoSettings m_terminal;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    // Member order matters here: m_sender holds references to m_sink, m_codec and m_reporter,
    // which are declared above it and so built before it.
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Protocol::ReplyDispatcher m_dispatcher;
    // Members are destroyed in reverse order, so the window goes before the dispatcher and sender
    // it refers to, even without TearDown.
    std::unique_ptr<CStorageTouchDlg> m_window;
};

TEST_F(TouchCashierTest, OpeningAsksForTheCategoriesAndTheFirstProductsOfAllCategories) {
    CStorageTouchDlg& window = open();
    EXPECT_EQ(window.windowTitle(), utf8("Velmarindo收银客户端"));
    // Each listed control id must be found in the window; the matcher's output names any that are
    // not.
    EXPECT_THAT(WexoWidgets::missingControls(
                    window, {1003, 1020, 1023, 1024, 1072, 1094, 1096, 1235, 1236, 1240, 1241, 1242, 1243}),
                IsEmpty());
    EXPECT_EQ(WexoWidgets::findControl<QLabel>(window, 1023)->text(), utf8("一号店收银客户端"));
    EXPECT_EQ(WexoWidgets::findControl<QLabel>(window, 1024)->text(), "001");
    EXPECT_EQ(window.totalBox().text(), "0.00");
    const auto categories = MemberTests::sentRequests<Protocol::QueryProductCategoriesRequest>(m_sink, 102);
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0].inner.selector, 2u);
    // Exactly one product query goes out on opening. Its three filters are all "*" and it asks for
    // rows 0 to 100, so it covers every category.
    const std::vector<Protocol::QueryProductRequest> queries = productQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].categoryFilter, "*");
    EXPECT_EQ(queries[0].codeFilter, "*");
    EXPECT_EQ(queries[0].nameFilter, "*");
    EXPECT_EQ(queries[0].firstRow, 0u);
    EXPECT_EQ(queries[0].endRow, 100u);
    // This window is built without open(), so it shows the default state, which is maximised.
    EXPECT_TRUE(CStorageTouchDlg(SalesWindowServices{m_session, m_sender, m_dispatcher, m_boxes, m_terminal})
                    .windowState()
                    .testFlag(Qt::WindowMaximized));
}

TEST_F(TouchCashierTest, AThousandPixelGridHasFiveTilesARowAndSixCategoriesFillTwoRows) {
    // The three widths pin the rounding. Exactly 1000 pixels gives five columns, one pixel fewer
    // drops to four, and a 150-pixel grid still gets one.
    EXPECT_EQ(CStorageTouchDlg::columnsFor(1000), 5);
    EXPECT_EQ(CStorageTouchDlg::columnsFor(999), 4);
    EXPECT_EQ(CStorageTouchDlg::columnsFor(150), 1);
    // A window whose category grid is 1000 pixels wide inside when it opens.
    CStorageTouchDlg& probe = open(1600);
    // This is the width the window spends outside the grid's viewport at 1600 pixels. Adding it to
    // 1000 should give a grid 1000 pixels wide inside, and the assert below checks that it does.
    const int outside = 1600 - probe.categoryGrid().viewport()->width();
    CStorageTouchDlg& window = open(1000 + outside);
    ASSERT_EQ(window.categoryGrid().viewport()->width(), 1000);
    EXPECT_EQ(window.columns(), 5);
    EXPECT_EQ(window.productGrid().columnCount(), 5);
    EXPECT_EQ(window.categoryGrid().horizontalHeaderItem(4)->text(), utf8("商品类别"));
    EXPECT_EQ(window.productGrid().horizontalHeaderItem(0)->text(), utf8("商品名称"));

    // Five categories plus the leading all-categories tile make six tiles: five on row 0 and one
    // on row 1. So (1,0) holds the fifth category, and (1,1) is empty, with no text and no
    // background.
    deliverCategories({Category("01", "食品"), Category("02", "酒水饮料"), Category("03", "生鲜称重"),
                       Category("04", "日用百货"), Category("05", "美发护理用品")});
    WexoWidgets::CListCtrlCl& grid = window.categoryGrid();
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.itemText(0, 0), utf8("全部"));
    EXPECT_EQ(grid.itemText(0, 4), utf8("日用百货"));
    EXPECT_EQ(grid.itemText(1, 0), utf8("美发护理用品"));
    EXPECT_EQ(grid.itemText(1, 1), "");
    EXPECT_EQ(grid.rowHeight(0), 65);
    EXPECT_EQ(grid.cellRules().cellBackground(1, 0), qRgb(102, 205, 0));
    EXPECT_FALSE(grid.cellRules().cellBackground(1, 1).has_value());
    // The leading tile's id is "*", the same wildcard the opening query sends as its category
    // filter.
    EXPECT_EQ(window.categories().front().categoryId, "*");
    // 1000 pixels over 5 columns gives each tile 200.
    EXPECT_EQ(grid.columnWidth(0), 200);

    // A cut packet cannot be parsed. The window reports the failure and keeps the category grid it
    // already had.
    deliver(TestSupport::CutReplyPacket<Command::QueryProductCategories>({}, 2, 1));
    EXPECT_EQ(m_boxes.lastText(), utf8("库存类别获取包解析失败!"));
    EXPECT_EQ(grid.rowCount(), 2);
}

TEST_F(TouchCashierTest, TouchingACategoryShowsItsFirstTwentyProducts) {
    CStorageTouchDlg& window = open();
    // At least two columns are needed so that tile (0,1), right after the all-categories tile, is
    // the first real category.
    ASSERT_GE(window.columns(), 2);
    // One tile more than a row holds: the second row has empty tiles.
    std::vector<Protocol::CategoryRecord> categories = {Category("0101", "休闲零食")};
    while (static_cast<int>(categories.size()) < window.columns()) categories.push_back(Category("09", "其他"));
    deliverCategories(categories);
    // The opening query is answered here, so the 25 products delivered below answer the category
    // touch.
    deliverProducts({Product(1)});
    // The recorder is emptied so that the touch's query is the only one read back.
    m_sink.packets.clear();
    touch(window.categoryGrid(), 0, 1);
    EXPECT_EQ(window.categoryGrid().colours().currentColumn, 1);
    const std::vector<Protocol::QueryProductRequest> queries = productQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].categoryFilter, "0101");
    EXPECT_EQ(queries[0].codeFilter, "*");
    EXPECT_EQ(queries[0].nameFilter, "*");

    std::vector<ProductRecord> many;
    for (int n = 0; n < 25; ++n) many.push_back(Product(n));
    deliverProducts(many);
    // Of 25 records only 20 are kept. Index 3 is product 3, whose 453 fen read as 4.53.
    ASSERT_EQ(window.products().size(), 20u);
    EXPECT_FLOAT_EQ(window.products()[3].retailPrice, 4.53f);
    WexoWidgets::CListCtrlCl& grid = window.productGrid();
    const int columns = window.columns();
    // The row count rounds up. With 6 columns, 20 tiles fill 4 rows and the last row has 2 tiles.
    EXPECT_EQ(grid.rowCount(), (20 + columns - 1) / columns);
    EXPECT_EQ(grid.itemText(0, 1), utf8("商品1\n编号:10001\n零售价：￥4.51\n会员价：￥4.01"));
    EXPECT_EQ(grid.cellRules().cellBackground(0, 1), qRgb(255, 215, 0));
    EXPECT_EQ(grid.rowHeight(0), 100);
    EXPECT_THAT(window.saleLines(), IsEmpty()) << "browsing adds nothing to the sale";

    // An empty tile holds nothing: the highlight goes, nothing is sent or added.
    m_sink.packets.clear();
    touch(window.categoryGrid(), 1, window.columns() - 1);
    EXPECT_EQ(window.categoryGrid().colours().currentColumn, -1);
    EXPECT_THAT(m_sink.packets, IsEmpty());
    // Only when 20 is not a multiple of the column count does the last row have empty cells.
    // Touching one must add no line.
    if (20 % columns != 0) {
        touch(grid, grid.rowCount() - 1, columns - 1);
        EXPECT_THAT(window.saleLines(), IsEmpty());
    }
}

TEST_F(TouchCashierTest, ThreeTapsOnATileGiveOneLineOfThreeAndTouchingALineRemovesIt) {
    CStorageTouchDlg& window = open();
    deliverProducts({Product(1), Product(2)});
    // Three taps on the same tile merge into one line of quantity 3.0, not three lines.
    for (int tap = 0; tap < 3; ++tap) touch(window.productGrid(), 0, 0);
    touch(window.productGrid(), 0, 1);
    ASSERT_EQ(window.saleLines().size(), 2u);
    EXPECT_EQ(saleRow(0), QStringList({utf8("商品1"), "4.51", "4.01", "3.0"}));
    EXPECT_EQ(saleRow(1), QStringList({utf8("商品2"), "4.52", "4.02", "1.0"}));
    EXPECT_FLOAT_EQ(window.saleLines()[0].saleQuantity, 3);
    EXPECT_EQ(window.productGrid().colours().currentColumn, 1);
    // The total is charged at retail price: 3 × 4.51 + 4.52 = 13.53 + 4.52 = 18.05.
    EXPECT_EQ(window.totalBox().text(), "18.05");

    // A touch on any cell of a line, here column 2, removes the whole line at once, without a
    // question.
    touch(window.saleList(), 0, 2);
    ASSERT_EQ(window.saleLines().size(), 1u);
    EXPECT_EQ(window.saleLines()[0].productKey, "SP1002");
    EXPECT_EQ(window.totalBox().text(), "4.52");
    EXPECT_THAT(m_boxes.texts(), IsEmpty()) << "no question";
}

TEST_F(TouchCashierTest, AScannedCodeJoinsItsProductsLineAndScaleLabelsGiveTheWeight) {
    // Scale labels are switched on with the weight layout (CODE_TYPE 1, as the case table below
    // notes).
    std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
        << "[SYS_CHECK]\nBALANCE=1\n[BALANCE_TYPE]\nCODE_TYPE=1\nCODE_FLAG=2\nCODE_STORAGE=5\nCODE_WEIGHT=4\n"
           "CODE_MONEY=5\n";
    CStorageTouchDlg& window = open();
    deliverProducts({Product(1)});
    // Product 1 is touched first, so the scan of its code below raises that line rather than
    // adding one.
    touch(window.productGrid(), 0, 0);
    m_sink.packets.clear();

    // The surrounding spaces are trimmed, so the query carries exactly "10001" and no category
    // filter.
    scan(" 10001 ");
    EXPECT_EQ(window.codeBox().text(), "");
    const std::vector<Protocol::QueryProductRequest> queries = productQueries();
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].codeFilter, "10001");
    EXPECT_EQ(queries[0].categoryFilter, "*");
    // The line changes only when the reply arrives; the scan by itself only sends a query.
    deliverProducts({Product(1)});
    ASSERT_EQ(window.saleLines().size(), 1u) << "the scanned product raises its line";
    EXPECT_EQ(saleRow(0)[3], "2.0");

    scan("2100020150999");  // a weight label: product 10002, 1.50 kg
    // Only the product code taken from the label is queried, never the whole label.
    EXPECT_EQ(productQueries().back().codeFilter, "10002");
    deliverProducts({Product(2)});
    ASSERT_EQ(window.saleLines().size(), 2u);
    // A weighed quantity shows two decimals, 1.50, while counted quantities show one, 1.0.
    EXPECT_EQ(saleRow(1), QStringList({utf8("商品2"), "4.52", "4.02", "1.50"}));
    EXPECT_FLOAT_EQ(window.saleLines()[1].saleQuantity, 1.5f);
    // The offscreen platform may not activate the window, and then focus cannot be checked, so an
    // inactive window also passes.
    EXPECT_TRUE(window.codeBox().hasFocus() || !window.isActiveWindow());

    scan("99999");
    // An empty reply to a scan brings up the product-not-found message and adds no line.
    deliverProducts({});
    EXPECT_EQ(m_boxes.lastText(), utf8("商品不存在"));
    deliver(TestSupport::CutReplyPacket<Command::QueryProduct>({}, 3, 2));
    // No query is outstanding at this point, so even a cut packet is not taken up by this window.
    EXPECT_EQ(window.saleLines().size(), 2u) << "a reply that answers no query is not this window's";
    scan("10001");
    // With the 10001 scan outstanding, the cut packet is taken as its answer and reported as a
    // parse failure.
    deliver(TestSupport::CutReplyPacket<Command::QueryProduct>({}, 3, 2));
    EXPECT_EQ(m_boxes.lastText(), utf8("商品获取包解析失败!"));
    EXPECT_EQ(window.saleLines().size(), 2u);
    scan("");
    // The queries since the recorder was emptied are 10001, 10002, 99999 and 10001, which makes
    // four; the empty code adds none.
    EXPECT_TRUE(productQueries().size() == 4u) << "an empty code sends nothing";
}

// Scale labels over a product already on the sale (a tile of product 1 or 2 touched first): the lines, and
// the total charged for them.
TEST_F(TouchCashierTest, AmountLabelsKeepLinesOfTheirOwnAndWeightsCountInFull) {
    const struct {
        const char* name;
        int layout;  // CODE_TYPE: 0 amount, 1 weight
        int product;
        std::vector<std::string> labels;
        std::vector<QStringList> rows;
        const char* total;
    } cases[] = {
        {"two amount labels", 0, 1, {"2100010123400", "2100010085000"},
         {{"4.51", "4.01", "1.0"}, {"12.34", "12.34", "1"}, {"8.50", "8.50", "1"}}, "25.35"},
        {"the same amount twice", 0, 1, {"2100010085000", "2100010085000"},
         {{"4.51", "4.01", "1.0"}, {"8.50", "8.50", "2.0"}}, "21.51"},
        {"a weight of 1.25 kg", 1, 2, {"2100020125999"}, {{"4.52", "4.02", "2.25"}}, "10.17"},
    };
    // Each case writes its layout before open() builds a new window. That window replaces the
    // previous case's window and its lines.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
            << "[SYS_CHECK]\nBALANCE=1\n[BALANCE_TYPE]\nCODE_TYPE=" << c.layout
            << "\nCODE_FLAG=2\nCODE_STORAGE=5\nCODE_WEIGHT=4\nCODE_MONEY=5\n";
        CStorageTouchDlg& window = open();
        deliverProducts({Product(1), Product(2)});
        // The tile is touched first, so the product is already on the sale when its labels arrive.
        touch(window.productGrid(), 0, c.product - 1);
        for (const std::string& label : c.labels) {
            scan(label);
            deliverProducts({Product(c.product)});
        }
        // Amount labels each keep a line of their own: 4.51 + 12.34 + 8.50 = 25.35. The same
        // amount twice merges into one line, 4.51 + 2 × 8.50 = 21.51. A weight joins the tile's
        // line: (1 + 1.25) × 4.52 = 10.17.
        ASSERT_EQ(window.saleList().rowCount(), static_cast<int>(c.rows.size()));
        for (size_t row = 0; row < c.rows.size(); ++row)
            EXPECT_EQ(saleRow(static_cast<int>(row)).mid(1), c.rows[row]) << row;
        EXPECT_EQ(window.totalBox().text(), c.total);
        // The total box must agree with the sum the checkout charges.
        EXPECT_EQ(FormatAmount(SaleTotal(window.saleLines())), c.total) << "what checkout charges";
    }
}

TEST_F(TouchCashierTest, ClosingTheWindowEndsTheSaleAndTilesUseThirtyPixelFonts) {
    CStorageTouchDlg& window = open();
    EXPECT_EQ(window.productGrid().font().pixelSize(), 30);
    EXPECT_EQ(window.categoryGrid().font().pixelSize(), 30);
    deliverProducts({Product(1), Product(2)});
    touch(window.productGrid(), 0, 0);
    touch(window.productGrid(), 0, 1);
    // The sale id is kept so the close below can be shown to start a new sale.
    const uint64_t sale = window.saleId();

    // The first close is answered Cancel and the second OK.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel, WexoWidgets::MessageAnswer::Ok});
    window.reject();
    EXPECT_EQ(window.saleLines().size(), 2u) << "staying open keeps the sale";
    window.reject();
    ASSERT_FALSE(window.isVisible());
    EXPECT_THAT(window.saleLines(), IsEmpty());
    EXPECT_EQ(window.saleList().rowCount(), 0);
    EXPECT_EQ(window.totalBox().text(), "0.00");
    EXPECT_NE(window.saleId(), sale);
    // Showing the window again does not bring the old lines back.
    window.show();
    EXPECT_THAT(window.saleLines(), IsEmpty());
}

TEST_F(TouchCashierTest, EachProductReplyAnswersTheQueryItWasSentFor) {
    CStorageTouchDlg& window = open();
    // Three product queries go out in this order: the opening one, the 0101 category touch, and
    // the 10009 scan. The replies below answer them in that same order.
    deliverCategories({Category("0101", "休闲零食")});
    deliverProducts({Product(1), Product(2)});
    touch(window.categoryGrid(), 0, 1);  // browsing ...
    scan("10009");                       // ... and a scan before the category's answer
    // This reply answers the category, so it fills the grid and adds nothing to the sale.
    deliverProducts({Product(5), Product(6), Product(7)});
    EXPECT_THAT(window.saleLines(), IsEmpty()) << "the category's answer fills the grid";
    EXPECT_EQ(window.products().size(), 3u);
    // This reply answers the scan, so it adds a line and leaves the grid's three products alone.
    deliverProducts({Product(9)});
    ASSERT_EQ(window.saleLines().size(), 1u);
    EXPECT_EQ(window.saleLines()[0].productKey, "SP1009");
    EXPECT_EQ(window.products().size(), 3u);

    // A lost connection takes the answers of the queries still out with it.
    scan("10001");
    // The scan's query is still out when the connection goes. Its reply, delivered next, adds
    // nothing.
    window.onConnectionLost();
    deliverProducts({Product(1)});
    EXPECT_EQ(window.saleLines().size(), 1u);
    // A query that could not be sent waits for no answer.
    m_sink.accept = false;
    scan("10001");
    EXPECT_EQ(m_boxes.lastText(), utf8("查询商品包发送失败!"));
    m_sink.accept = true;
    // The all-categories tile sends a fresh query. Its one-product answer fills the grid and adds
    // no line, which shows the failed scan left nothing waiting.
    touch(window.categoryGrid(), 0, 0);
    deliverProducts({Product(3)});
    EXPECT_EQ(window.saleLines().size(), 1u);
    EXPECT_EQ(window.products().size(), 1u);
}

TEST_F(TouchCashierTest, TheSplittersMoveTheBoundariesAndSpreadTheColumnsAgain) {
    CStorageTouchDlg& window = open();
    // Pending layout events are run first so that viewport widths are final before columns are
    // measured.
    QApplication::processEvents();
    EXPECT_THAT(window.saleColumnPercents(), ElementsAre(40, 20, 20, 20));
    const int saleClient = window.saleList().viewport()->width();
    // Column 0 takes 40 percent of the list's client width.
    EXPECT_EQ(window.saleList().columnWidth(0), saleClient * 40 / 100);

    // Each event is made just before it is sent: events of one device share its point.
    const auto drag = [](QWidget& bar, QPoint by) {
        // Press, move and release all use the local point (2,2) inside the bar; only the global
        // position moves, by `by`.
        const QPointF local(2, 2), start = bar.mapToGlobal(local);
        const auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
            QApplication::sendEvent(&bar, &event);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(by), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(by), Qt::LeftButton, Qt::NoButton);
    };
    const QRect saleBefore = window.saleList().geometry(), gridBefore = window.categoryGrid().geometry();
    // Dragging the splitter between the sale list and the grids 60 pixels right widens the list by
    // 60. The grids' left edge moves with it, while their right edge stays.
    drag(*WexoWidgets::findControl(window, CStorageTouchDlg::kColumnSplitter), QPoint(60, 0));
    EXPECT_EQ(window.saleList().width(), saleBefore.width() + 60);
    EXPECT_EQ(window.categoryGrid().x(), gridBefore.x() + 60);
    EXPECT_EQ(window.categoryGrid().geometry().right(), gridBefore.right());
    // The sale columns are spread again over the new width, and the grid columns are re-divided
    // evenly among the tiles.
    EXPECT_THAT(window.saleColumnPercents(), ElementsAre(40, 23, 23, 14));
    EXPECT_EQ(window.saleList().columnWidth(3), window.saleList().viewport()->width() * 14 / 100);
    const int gridClient = window.categoryGrid().viewport()->width();
    EXPECT_EQ(window.categoryGrid().columnWidth(0), gridClient / window.columns());

    const QRect productBefore = window.productGrid().geometry();
    // Dragging the splitter between the two grids 40 pixels down grows the category grid by 40.
    // The product grid's top moves with it, while its bottom stays.
    drag(*WexoWidgets::findControl(window, CStorageTouchDlg::kGridSplitter), QPoint(0, 40));
    EXPECT_EQ(window.categoryGrid().height(), gridBefore.height() + 40);
    EXPECT_EQ(window.productGrid().y(), productBefore.y() + 40);
    EXPECT_EQ(window.productGrid().geometry().bottom(), productBefore.bottom());
}

TEST_F(TouchCashierTest, EnterFocusesTheCodeBoxOkTheCheckoutTileAndCancelAsksFirst) {
    CStorageTouchDlg& window = open();
    QApplication::setActiveWindow(&window);
    // Focus can only be checked on an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.checkoutTile().setFocus();
    // Return on the checkout tile moves focus to the code box; it does not start a checkout.
    QTest::keyClick(&window.checkoutTile(), Qt::Key_Return);
    EXPECT_TRUE(window.codeBox().hasFocus());
    // accept() does not close the window here; it puts focus on the checkout tile.
    window.accept();
    EXPECT_TRUE(window.checkoutTile().hasFocus());

    // Cancel on the exit question keeps the window open, and OK on the second close hides it.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel, WexoWidgets::MessageAnswer::Ok});
    window.reject();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(m_boxes.boxes().back().caption, utf8("确定要退出"));
    EXPECT_EQ(m_boxes.lastText(), utf8("您确定要退出吗？"));
    window.reject();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TouchCashierTest, TheMemberMenuKeepsWhatTheRightsAllow) {
    m_session.menuRights = 0x20 | 0x1;  // recharge and card opening
    CStorageTouchDlg& window = open();
    QStringList captions;
    // The captions are read in menu order. The expected list is what these rights leave in the
    // menu.
    for (QAction* action : window.memberMenu().actions()) captions << action->text();
    EXPECT_EQ(captions, QStringList({utf8("会员开卡"), utf8("会员充值"), utf8("重打小票"), utf8("后台管理"),
                                     utf8("系统设置"), utf8("退出系统")}));
}

// --- Against the reference back office ---

TEST(LiveTouchCashierTest, TheDemoCatalogueFillsTheGridsAndTilesSell) {
    MemberTests::ensureApplication();
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    WexoWidgets::MessageBoxRecorder boxes;
    // The session logs in to the reference back office; the messages it raises are recorded in
    // boxes.
    E2E::LiveWindowSession live(boxes);
    ASSERT_TRUE(live.loggedIn());
    WexoCommon::PelgoSettings terminal;
    {
        CStorageTouchDlg window(SalesWindowServices{live.session, *live.sender, live.dispatcher, boxes, terminal});
        live.setMessageOwner(&window);
        window.setWindowState(Qt::WindowNoState);
        window.resize(1366, 768);
        window.show();
        // The wait lasts up to 10 s, until the categories hold more than the "*" tile and the
        // opening reply has filled 20 products.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window.categories().size() > 1 && window.products().size() == 20; }, 10000));
        // The opening grid shows the first products of all categories, which are 休闲零食's; 粮油调味 first,
        // then 休闲零食, which has 25 products: the grid shows the first 20.
        const auto touchCategory = [&](const std::string& id) {
            // The categories list includes "*" at index 0, as the grid does, so a list index maps
            // straight to a tile. With 5 columns, index 7 is row 1, column 2.
            const auto found = std::find_if(window.categories().begin(), window.categories().end(),
                                            [&](const Protocol::CategoryRecord& c) { return c.categoryId == id; });
            ASSERT_NE(found, window.categories().end());
            const int index = static_cast<int>(found - window.categories().begin());
            const QModelIndex tile = window.categoryGrid().model()->index(index / window.columns(),
                                                                          index % window.columns());
            QTest::mouseClick(window.categoryGrid().viewport(), Qt::LeftButton, {},
                              window.categoryGrid().visualRect(tile).center());
            // The wait ends once the first product shown belongs to the touched category.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !window.products().empty() && window.products()[0].categoryId == id; }, 10000));
        };
        // The opening grid already shows 0101's products. Touching 0102 first makes the wait after
        // touching 0101 see a real change.
        touchCategory("0102");
        touchCategory("0101");
        ASSERT_EQ(window.products().size(), 20u);
        for (const ProductRecord& product : window.products()) EXPECT_EQ(product.categoryId, "0101");
        // Two taps and then a scan of the same product's code add up to one line of 3.0.
        for (int tap = 0; tap < 2; ++tap)
            QTest::mouseClick(window.productGrid().viewport(), Qt::LeftButton, {},
                              window.productGrid().visualRect(window.productGrid().model()->index(0, 0)).center());
        window.codeBox().setText(QString::fromStdString(window.products()[0].productCode));
        QTest::keyClick(&window.codeBox(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.saleList().itemText(0, 3) == "3.0"; }, 10000));
        EXPECT_EQ(window.saleLines().size(), 1u);
        // The total is three times the retail price, formatted the same way checkout formats it.
        EXPECT_EQ(window.totalBox().text().toStdString(),
                  FormatAmount(3 * double(window.products()[0].retailPrice)));

        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        const QString shots = QStringLiteral(WEXO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(shots));
        ASSERT_TRUE(image.save(shots + QStringLiteral("/touch-cashier.png")));
        const QRect tile = window.productGrid().visualRect(window.productGrid().model()->index(0, 1));
        // A point 3 pixels inside tile (0,1), mapped into window coordinates, must carry the gold
        // that the offscreen test expects of product tiles.
        const QPoint inTile = window.productGrid().viewport()->mapTo(&window, tile.topLeft() + QPoint(3, 3));
        EXPECT_EQ(QColor(image.pixel(inTile)), QColor(255, 215, 0));
        EXPECT_THAT(boxes.texts(), IsEmpty());
    }
    // The folder is restored only after the window's scope has closed and the window is gone.
    QDir::setCurrent(previous);
}

// Checkout from the touch cashier against the back office: the demo member pays tiles from the card balance.
class LiveTouchCheckoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        // The kit gives the window its services and drives the member checkout dialog against the
        // back office.
        m_kit = std::make_unique<SalesTests::LiveCheckoutKit>(2);
        ASSERT_TRUE(m_kit->ready());
        m_window = std::make_unique<CStorageTouchDlg>(m_kit->services(m_kit->hooks()));
        m_kit->live->setMessageOwner(m_window.get());
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1280, 800);
        m_window->show();
        // Tests start from the opening grid of 20 products.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->products().size() == 20; }, 10000));
    }
    void TearDown() override {
        // The window goes before the kit whose services it was built from.
        m_window.reset();
        m_kit.reset();
    }

    void tapTile(int index) {
        WexoWidgets::CListCtrlCl& grid = m_window->productGrid();
        // Tiles fill rows left to right, so index / columns is the row and index % columns the
        // column.
        const QModelIndex tile = grid.model()->index(index / m_window->columns(), index % m_window->columns());
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(tile).center());
    }
    // The amount a member pays for the current lines, in fen, worked out by the kit.
    long long memberDueFen() const { return SalesTests::LiveCheckoutKit::memberDueFen(m_window->saleLines()); }

    std::unique_ptr<SalesTests::LiveCheckoutKit> m_kit;
    std::unique_ptr<CStorageTouchDlg> m_window;
};

TEST_F(LiveTouchCheckoutTest, AMemberPaysThreeTilesOnceAndTheReceiptShowsBothStubs) {
    tapTile(0);
    tapTile(1);
    tapTile(1);
    ASSERT_EQ(m_window->saleLines().size(), 2u);
    const std::string first = m_window->saleLines()[0].productCode, second = m_window->saleLines()[1].productCode;
    // The amount due and the balance are taken before checkout, so the payment can be checked
    // against them afterwards.
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = m_kit->balanceFen();
    ASSERT_TRUE(balanceBefore);
    const double firstBefore = m_kit->stockOf(first), secondBefore = m_kit->stockOf(second);

    std::vector<TestSupport::ModalSteps::Step> steps = m_kit->findMemberSteps();
    steps.push_back(m_kit->pressOk());
    TestSupport::ModalSteps cashier(steps);
    // The click opens the checkout dialog modally. The scripted steps find the member and press OK
    // from inside its event loop.
    m_window->checkoutTile().click();
    EXPECT_TRUE(cashier.finished());
    EXPECT_THAT(m_kit->boxes.texts(), IsEmpty());

    EXPECT_THAT(m_window->saleLines(), IsEmpty());
    EXPECT_EQ(m_window->totalBox().text(), "0.00");
    // The balance drops by the due amount exactly once.
    EXPECT_EQ(m_kit->balanceFen(), *balanceBefore - dueFen) << "one payment";
    EXPECT_NEAR(m_kit->stockOf(first), firstBefore - 1, 1e-3);
    EXPECT_NEAR(m_kit->stockOf(second), secondBefore - 2, 1e-3);

    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    const std::string text = SalesTests::LiveCheckoutKit::pdfText(*m_window->lastReceipt()->pdfPath);
    // The text from the member stub up to the merchant stub is one stub, and the rest is the
    // other. Both stubs must show the same facts.
    const size_t memberStub = text.find("会员存根"), merchantStub = text.find("商户存根");
    ASSERT_NE(memberStub, std::string::npos) << text;
    ASSERT_NE(merchantStub, std::string::npos) << text;
    char due[64];
    // The due amount is written in yuan with two decimals, so 1353 fen becomes 13.53.
    std::snprintf(due, sizeof due, "消费金额：￥%0.2f", double(dueFen) / 100);
    for (const std::string& stub : {text.substr(memberStub, merchantStub - memberStub), text.substr(merchantStub)}) {
        EXPECT_THAT(stub, HasSubstr("会员：张伟"));
        EXPECT_THAT(stub, HasSubstr(due));
        // This is the quantity of the line tapped twice.
        EXPECT_THAT(stub, HasSubstr("2.0 ￥"));
        EXPECT_THAT(stub, HasSubstr("卡金支付"));
    }
}

TEST_F(LiveTouchCheckoutTest, APaidSaleWhoseGoodsAreNotOutDoesNotChangeUntilCheckoutTakesThemOut) {
    tapTile(0);
    tapTile(2);
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = m_kit->balanceFen();
    // The back office refuses the stock-out, and the scripted Cancel keeps the paid sale for
    // later.
    ASSERT_TRUE(m_kit->live->server.injectFault("STOCK_OUT", "result=3"));
    // Refused for want of stock; Cancel asks whether to abandon the paid sale: not yet.
    m_kit->boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel});
    std::vector<TestSupport::ModalSteps::Step> steps = m_kit->findMemberSteps();
    steps.push_back(m_kit->pressOk());
    // The script waits until a message has come and OK is usable again before pressing Cancel.
    steps.push_back([this] { return !m_kit->boxes.texts().isEmpty() && m_kit->okButton().isEnabled(); });
    steps.push_back(m_kit->pressCancel());
    TestSupport::ModalSteps refused(steps);
    m_window->onCheckout();
    ASSERT_TRUE(refused.finished());
    // Two messages come up: the stock shortage first, then the question about abandoning the paid
    // sale.
    ASSERT_EQ(m_kit->boxes.texts().size(), 2);
    EXPECT_EQ(m_kit->boxes.texts()[0], utf8("库存不足!"));
    ASSERT_TRUE(m_window->saleHeld());

    // The paid sale keeps its lines: a tile, a scan and a touch on a line are refused, saying why.
    m_kit->boxes.clear();
    tapTile(3);
    m_window->codeBox().setText("10001");
    m_window->onCodeEntered();
    QTest::mouseClick(m_window->saleList().viewport(), Qt::LeftButton, {},
                      m_window->saleList().visualItemRect(m_window->saleList().item(0, 0)).center());
    EXPECT_EQ(m_window->saleLines().size(), 2u);
    // The tile, the scan and the line touch are each refused with the same held-sale message.
    EXPECT_EQ(m_kit->boxes.texts(), QStringList(3, utf8(CStorageTouchDlg::kSaleHeld)));

    // Closing the window leaves a sale being paid for its booking to close.
    m_kit->boxes.scriptAnswers({WexoWidgets::MessageAnswer::Ok});
    // The exit question is answered OK. The window hides, but the held sale keeps its lines.
    m_window->reject();
    ASSERT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->saleLines().size(), 2u);
    m_window->show();

    // Checkout again sends the same STOCK_OUT, never a second CONSUME.
    m_kit->boxes.clear();
    // The member is already settled from the first attempt, so only OK is pressed this time.
    TestSupport::ModalSteps again({
        [this] { return m_kit->checkout->isVisible(); },
        m_kit->pressOk(),
    });
    m_window->onCheckout();
    EXPECT_TRUE(again.finished());
    EXPECT_THAT(m_kit->boxes.texts(), IsEmpty());
    EXPECT_THAT(m_window->saleLines(), IsEmpty());
    EXPECT_FALSE(m_window->saleHeld());
    // One payment, one consumption row and one stock-out row across both attempts.
    EXPECT_EQ(m_kit->balanceFen(), *balanceBefore - dueFen);
    EXPECT_EQ(m_kit->consumeRows(), 1);
    EXPECT_EQ(m_kit->stockOutRows(), 1);
}

TEST_F(LiveTouchCheckoutTest, AStockOutAnsweredAfterCancelCompletesItsOwnSaleOnce) {
    tapTile(0);
    tapTile(1);
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = m_kit->balanceFen();
    const std::string code = m_window->saleLines()[0].productCode;
    const double stockBefore = m_kit->stockOf(code);
    ASSERT_TRUE(m_kit->live->server.injectFault("STOCK_OUT", "delay=1500"));

    // The payment is booked and the goods are on their way out: Cancel.
    std::vector<TestSupport::ModalSteps::Step> steps = m_kit->findMemberSteps();
    steps.push_back(m_kit->pressOk());
    // Cancel is pressed while the stock-out is still out, after the payment is booked.
    steps.push_back([this] { return m_kit->checkout->stockOutPending(); });
    steps.push_back(m_kit->pressCancel());
    TestSupport::ModalSteps cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    ASSERT_TRUE(m_window->saleHeld());
    tapTile(2);
    EXPECT_EQ(m_window->saleLines().size(), 2u) << "a sale being paid does not change";

    // The answer completes the sale it belongs to: receipt once, lines cleared, the cashier told.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->saleLines().empty(); }, 10000));
    const std::string due = SalesTests::LiveCheckoutKit::yuan(dueFen);
    ASSERT_EQ(m_kit->boxes.texts().size(), 2) << m_kit->boxes.texts().join("|").toStdString();
    EXPECT_EQ(m_kit->boxes.texts()[0], utf8(CStorageTouchDlg::kSaleHeld));
    EXPECT_THAT(m_kit->boxes.texts()[1].toStdString(), HasSubstr("金额：￥" + due));
    EXPECT_EQ(m_window->totalBox().text(), "0.00");
    // Exactly one receipt file is written.
    EXPECT_EQ(QDir(m_kit->folder.filePath("receipts")).entryList({"*.pdf"}, QDir::Files).size(), 1);
    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(SalesTests::LiveCheckoutKit::pdfText(*m_window->lastReceipt()->pdfPath),
                HasSubstr("消费金额：￥" + due));
    EXPECT_EQ(m_kit->balanceFen(), *balanceBefore - dueFen);
    EXPECT_NEAR(m_kit->stockOf(code), stockBefore - 1, 1e-3);
    EXPECT_EQ(m_kit->consumeRows(), 1);
    EXPECT_EQ(m_kit->stockOutRows(), 1);
    EXPECT_EQ(m_kit->journal(),
              (std::vector<std::string>{"CONSUME:sent", "CONSUME:booked", "STOCK_OUT:sent", "STOCK_OUT:completed"}));
}

TEST_F(LiveTouchCheckoutTest, AConsumeAnswerDroppedAfterTheCommitIsPutToTheCashierAndNotSentAgain) {
    tapTile(0);
    tapTile(0);
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = m_kit->balanceFen();
    ASSERT_TRUE(m_kit->live->server.injectFault("CONSUME", "drop-after-commit"));
    // The scripted answer is given to the question about whether the money was taken.
    m_kit->boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});  // "已扣款"

    std::vector<TestSupport::ModalSteps::Step> steps = m_kit->findMemberSteps();
    steps.push_back(m_kit->pressOk());
    // The script waits until the dropped answer has cost the session its connection.
    steps.push_back([this] { return m_kit->live->losses() > 0; });
    // What the window's connection supervisor does: the loss, the reconnect question answered OK, the
    // connection back.
    steps.push_back(TestSupport::ModalSteps::press([this] {
        m_window->onConnectionLost();
        m_kit->checkout->onConnectionLost();
        EXPECT_TRUE(m_window->saleHeld());
        // After a loss the OK button stays disabled, so the payment cannot be sent a second time
        // without the cashier.
        EXPECT_FALSE(m_kit->okButton().isEnabled()) << "no silent second payment";
        ASSERT_TRUE(m_kit->live->reconnect());
        m_kit->checkout->onConnectionBack();
    }));
    TestSupport::ModalSteps cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());

    // The first box is the question put to the cashier, and it must name the amount that was sent.
    const QString question = m_kit->boxes.boxes().empty() ? QString() : m_kit->boxes.boxes().front().text;
    EXPECT_THAT(question.toStdString(), HasSubstr("发送的金额：￥" + SalesTests::LiveCheckoutKit::yuan(dueFen)));
    EXPECT_THAT(m_window->saleLines(), IsEmpty());
    EXPECT_FALSE(m_window->saleHeld());
    EXPECT_FALSE(m_window->lastReceipt()) << "the goods did not go out";
    // A paid-but-not-out slip is written instead of a receipt; there is no stock-out row.
    EXPECT_THAT(m_kit->newestPdf("slip"), HasSubstr("已付款未出库"));
    EXPECT_EQ(m_kit->consumeRows(), 1);
    EXPECT_EQ(m_kit->stockOutRows(), 0);
    EXPECT_EQ(m_kit->balanceFen(), *balanceBefore - dueFen);
    EXPECT_EQ(m_kit->journal(), (std::vector<std::string>{"CONSUME:sent", "CONSUME:unknown", ":paid"}));
}

TEST_F(LiveTouchCheckoutTest, ACodeStillBeingLookedUpJoinsTheSaleBeforeItIsPaid) {
    tapTile(0);
    // The second tile's code is scanned while the first tile is already on the sale.
    const std::string scanned = m_window->products()[1].productCode;
    ASSERT_TRUE(m_kit->live->server.injectFault("QUERY_PRODUCT", "delay=1500"));
    m_window->codeBox().setText(QString::fromStdString(scanned));
    m_window->onCodeEntered();
    m_window->onCheckout();  // "结账" while the scanned line is on its way
    // Checkout waits for the scan's delayed reply, so the dialog does not open yet.
    EXPECT_FALSE(m_kit->checkout->isVisible());

    std::vector<TestSupport::ModalSteps::Step> steps = m_kit->findMemberSteps();
    // The script first waits for the dialog to open, once the reply has come.
    steps.insert(steps.begin(), [this] { return m_kit->checkout->isVisible(); });
    steps.push_back(m_kit->pressOk());
    TestSupport::ModalSteps cashier(steps);
    long long dueFen = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The due amount is read while both lines are on the sale, before checkout clears
            // them.
            if (m_window->saleLines().size() == 2) dueFen = memberDueFen();
            return cashier.finished() && m_window->saleLines().empty();
        },
        20000));
    // Both lines went out, the scanned one included.
    EXPECT_EQ(m_kit->sql("SELECT COUNT(*) FROM stock_out_lines"), 2);
    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(SalesTests::LiveCheckoutKit::pdfText(*m_window->lastReceipt()->pdfPath),
                HasSubstr("消费金额：￥" + SalesTests::LiveCheckoutKit::yuan(dueFen)));
    EXPECT_EQ(m_kit->consumeRows(), 1);
}

}  // namespace
