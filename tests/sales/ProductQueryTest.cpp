// The product query window driven through its real widgets on the offscreen platform, opened from the
// sales window with F8: the requests it sends, category and product replies routed to it by the reply
// dispatcher, the tick boxes that put products on the sale, and paging against the reference back office.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Md5.h"
#include "common/WexoSock.h"
#include "protocol/PackProtocol.h"
#include "protocol/Packet.h"
#include "sales/CQueryStorage.h"
#include "sales/CVelmarindoDlg.h"
#include "sales/SaleLines.h"
#include "testkit/protocol/LiveBackOffice.h"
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

namespace {

using TestSupport::PacketRecorder;

using TestSupport::utf8;

// One request as it went out.
struct SentRequest {
    // The inner header's command number; the tests send 97 for product queries and 102 for
    // category queries.
    uint16_t command = 0;
    // The selector the request carries. The tests expect 1 on product requests and 0 on category
    // requests.
    uint32_t selector = 0;
    // Only the encoded message: the bytes after both headers.
    std::vector<uint8_t> body;

    // Decodes the body as one `Body`. A decoding error fails the current test, but whatever was
    // filled in is still returned, so the caller's checks run on it.
    template <class Body>
    Body parsed() const {
        Body out;
        // One message is expected in the body.
        int count = 1;
        EXPECT_EQ(Protocol::ParseMessage(body.data(), body.size(), &out, count), Protocol::kCodecOk);
        return out;
    }
};

// Splits every packet the recorder caught, in sending order, into the command and selector of its
// inner header and the body that follows both headers.
std::vector<SentRequest> Requests(const PacketRecorder& sink) {
    std::vector<SentRequest> requests;
    for (const auto& packet : sink.packets) {
        // A packet shorter than both headers is reported as a failure of the test.
        EXPECT_GE(packet.size(), Protocol::kHeadersSize);
        Protocol::InnerHeader inner;
        // The inner header starts right after the outer header.
        Protocol::ReadInnerHeader(packet.data() + Protocol::kOuterHeaderSize, inner);
        requests.push_back({inner.command, inner.selector,
                            std::vector<uint8_t>(packet.begin() + Protocol::kHeadersSize, packet.end())});
    }
    return requests;
}

// A reply packet as the server sends it.
template <class Reply>
std::vector<uint8_t> ReplyPacket(const Reply& reply, uint16_t command, uint32_t selector) {
    // 301 is the same value the fixture gives the session's storeService.
    const Protocol::OuterHeader outer{0, 301};
    // The selector and command in the inner header are what the reply dispatcher routes on.
    const Protocol::InnerHeader inner{0, selector, Protocol::kVersion, command};
    // Packs into a full send buffer. PackMessage sets `length` to the bytes it wrote, and the
    // resize trims the rest.
    std::vector<uint8_t> packet(Protocol::kSendBufferSize);
    size_t length = packet.size();
    EXPECT_EQ(Protocol::PackMessage(outer, inner, &reply, 1, packet.data(), length), Protocol::kCodecOk);
    packet.resize(length);
    return packet;
}

// Product n of a made-up catalogue, prices in fen as on the wire.
ProductRecord Product(int n) {
    // Product 2, for example, has key SP1002 and code 6900000010002. Its 450 and 400 fen show as
    // ￥4.50 and ￥4.00, and results() holds 4.5 as yuan.
    ProductRecord product;
    product.productKey = "SP" + std::to_string(1000 + n);
    product.productCode = "69000000" + std::to_string(10000 + n);
    product.productName = "商品" + std::to_string(n);
    product.categoryId = "0101";
    product.categoryName = "休闲零食";
    product.unit = "袋";
    product.spec = "100g";
    // Shown in the list as "12.50(袋)", two decimals and the unit in brackets.
    product.stockQuantity = 12.5f;
    product.retailPrice = 450;
    product.memberPrice = 400;
    return product;
}

Protocol::CategoryRecord Category(const char* id, const char* name, const char* parent) {
    // An empty parent makes a top category, placed directly under the tree's root.
    Protocol::CategoryRecord category;
    category.categoryId = id;
    category.categoryName = name;
    category.parentId = parent;
    return category;
}

// The tree below `item` as "name(child,child(...))", children in order.
QString Shape(const QTreeWidgetItem* item) {
    // A leaf gives its text alone. A root with children A and B, where B has child C, gives
    // "root(A,B(C))".
    QString text = item->text(0);
    if (item->childCount() == 0) return text;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i) children << Shape(item->child(i));
    return text + "(" + children.join(",") + ")";
}

QTreeWidgetItem* FindItem(QTreeWidget& tree, const QString& text) {
    // Exact text, searched at every depth. Only the first match is returned, and nullptr when
    // there is none. Some callers dereference the result without checking.
    const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

void ClickTick(CQueryStorage& query, int row) {
    // Clicks the centre of the cell in column 0 of `row`, as a cashier would tick it.
    WexoWidgets::CListCtrlCl& list = query.list();
    QTableWidgetItem* cell = list.item(row, 0);
    // ASSERT in a void helper only leaves the helper; the calling test goes on.
    ASSERT_NE(cell, nullptr) << row;
    // The row is scrolled into view first, so that visualItemRect gives a point on the viewport.
    list.scrollToItem(cell);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(cell).center());
}

// Offscreen windows whose sender writes into a PacketRecorder instead of a socket. Requests are
// read back from it, and replies are handed to the dispatcher directly.
class ProductQueryTest : public ::testing::Test {
protected:
    // One widget application for the whole suite.
    static void SetUpTestSuite() { TestSupport::EnsureWidgetApplication(); }

    void SetUp() override {
        // The temporary folder becomes the current directory, so relative paths the windows use
        // land inside it.
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        // These codes are what expectedRequest puts into every expected request.
        m_session.merchantCode = "M0001";
        m_session.shopCode = "S01";
        m_session.shopName = "一号店";
        m_session.storeService = 301;
    }
    void TearDown() override {
        // The window goes first, while the temporary folder is still current.
        m_window.reset();
        QDir::setCurrent(m_previousFolder);
    }

    // The sales window, and its query window opened once with F8 (modal) and closed again.
    CQueryStorage& openQueryFromSalesWindow() {
        // The window talks to the recorder-backed sender and the local dispatcher, not to a back
        // office.
        m_window = std::make_unique<CVelmarindoDlg>(
            SalesWindowServices{m_session, m_sender, m_dispatcher, m_boxes, m_terminal});
        // Boxes the reporter raises get the sales window as their owner; until this call it has
        // none.
        m_reporter.setOwner(m_window.get());
        // A normal, fixed-size window, so the dialog geometry does not depend on the screen.
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1024, 768);
        m_window->show();
        bool shownModally = false;
        // F8 opens the dialog modally, so keyClick returns only after it closes. The zero timer
        // fires inside that modal loop, records that the dialog is visible and modal, and rejects
        // it to end the loop.
        QTimer::singleShot(0, [&] {
            auto* query = m_window->findChild<CQueryStorage*>();
            shownModally = query && query->isVisible() && query->isModal();
            if (query) query->reject();
        });
        QTest::keyClick(&m_window->codeBox(), Qt::Key_F8);
        EXPECT_TRUE(shownModally);
        // The rejected dialog stays a child of the sales window, so the returned reference lives
        // until m_window is reset.
        auto* query = m_window->findChild<CQueryStorage*>();
        EXPECT_NE(query, nullptr);
        return *query;
    }

    // Hands the bytes to the dispatcher as if they had come from the server.
    void deliver(const std::vector<uint8_t>& packet) { m_dispatcher.dispatch(packet.data(), packet.size()); }
    // Sends a product reply to the query window's selector. `total` is the header's total count:
    // 45 with 20 rows loaded reads "共45条/已加载20条".
    void deliverProducts(const std::vector<ProductRecord>& products, uint32_t total) {
        Protocol::QueryProductReply reply;
        reply.products.items = products;
        reply.products.header.totalCount = total;
        deliver(ReplyPacket(reply, 97, CQueryStorage::kProductSelector));
    }
    // Sends a category reply to the query window's category selector.
    void deliverCategories(const std::vector<Protocol::CategoryRecord>& categories) {
        Protocol::QueryProductCategoriesReply reply;
        reply.categories.items = categories;
        deliver(ReplyPacket(reply, 102, CQueryStorage::kCategorySelector));
    }
    // The product requests sent since the recorder was last cleared.
    std::vector<Protocol::QueryProductRequest> productRequests() const {
        // Only command 97 counts here, and each one must carry selector 1. Category requests are
        // skipped.
        std::vector<Protocol::QueryProductRequest> requests;
        for (const SentRequest& sent : Requests(m_sink)) {
            if (sent.command != 97) continue;
            EXPECT_EQ(sent.selector, 1u);
            requests.push_back(sent.parsed<Protocol::QueryProductRequest>());
        }
        return requests;
    }
    static Protocol::QueryProductRequest expectedRequest(const std::string& category, const std::string& code,
                                                         const std::string& name, uint32_t first) {
        // "*" in a filter means that field does not narrow the query, as in the request sent on
        // opening.
        Protocol::QueryProductRequest request;
        request.merchantCode = "M0001";
        request.shopCode = "S01";
        request.categoryFilter = category;
        request.codeFilter = code;
        request.nameFilter = name;
        request.firstRow = first;
        // Pages are 20 rows: a first row of 20 asks up to row 40.
        request.endRow = first + 20;
        return request;
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session;
    WexoCommon::PelgoSettings m_terminal;
    // Catches every packet the sender writes. Setting `accept` to false makes sending fail.
    PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    // The reporter takes m_boxes, so m_boxes must be declared before it.
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    // Declared after the recorder, the codec and the reporter it is built from, since members are
    // built in declaration order.
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Protocol::ReplyDispatcher m_dispatcher;
    std::unique_ptr<CVelmarindoDlg> m_window;
};

// The opening sends exactly two requests: the categories first, then the first 20 products with
// every filter "*".
TEST_F(ProductQueryTest, F8OpensItModallyAskingForTheCategoriesAndTheFirstTwentyOfAllProducts) {
    CQueryStorage& query = openQueryFromSalesWindow();
    EXPECT_EQ(query.windowTitle(), utf8("商品查询"));
    EXPECT_THAT(
        WexoWidgets::missingControls(query, {1090, 1091, 1092, 1093, 1094, 1095, 1096, 1097, 1098, 1241}),
        IsEmpty());
    const std::vector<SentRequest> sent = Requests(m_sink);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, 102);
    EXPECT_EQ(sent[0].selector, 0u);
    const auto categories = sent[0].parsed<Protocol::QueryProductCategoriesRequest>();
    EXPECT_EQ(categories.merchantCode, "M0001");
    EXPECT_EQ(categories.star, "*");
    EXPECT_THAT(productRequests(), ElementsAre(expectedRequest("*", "*", "*", 0)));

    // Each showing starts afresh: filters "*", an empty list, no ticks.
    deliverProducts({Product(1), Product(2)}, 2);
    // The tick adds one sale line to the sales window, which is checked at the end of the test.
    ClickTick(query, 0);
    query.nameBox().setText(utf8("商品"));
    // This search's request is then dropped from the recorder, so only the request of the fresh
    // showing is checked.
    query.onSearch();
    m_sink.packets.clear();
    // Showing again clears the list, the ticks and the count, puts every filter back to "*" and
    // asks again from row 0.
    query.show();
    EXPECT_EQ(query.list().rowCount(), 0);
    EXPECT_EQ(query.list().GetCheck(0, 0), 0);
    EXPECT_EQ(query.countText(), "");
    EXPECT_THAT(productRequests(), ElementsAre(expectedRequest("*", "*", "*", 0)));
    EXPECT_EQ(m_window->saleLines().size(), 1u) << "closing keeps the lines that were added";
}

TEST_F(ProductQueryTest, RowsShowTheProductsInYuanWithTheCountOfTheTotal) {
    CQueryStorage& query = openQueryFromSalesWindow();
    query.show();
    deliverProducts({Product(1), Product(2)}, 2);
    ASSERT_EQ(query.list().rowCount(), 2);
    QStringList row;
    // Columns are the 1-based row number, code, name, category, stock with unit, retail price and
    // member price.
    for (int column = 0; column < 7; ++column) row << query.list().itemText(1, column);
    EXPECT_EQ(row, QStringList({"2", "6900000010002", utf8("商品2"), utf8("休闲零食"), utf8("12.50(袋)"),
                                utf8("￥4.50"), utf8("￥4.00")}));
    EXPECT_EQ(query.countText(), utf8("共2条/已加载2条"));
    // The wire's 450 fen are kept as 4.5 yuan in results().
    EXPECT_FLOAT_EQ(query.results()[1].retailPrice, 4.5f);

    // Column widths are shares of the list's client width; rows are 30 pixels high.
    const int client = query.list().viewport()->width();
    EXPECT_EQ(query.list().columnWidth(0), client * 8 / 100);
    EXPECT_EQ(query.list().columnWidth(2), client * 20 / 100);
    EXPECT_EQ(query.list().rowHeight(0), 30);
}

TEST_F(ProductQueryTest, PagesAppendBelowUntilTheTotalIsLoaded) {
    // 45 products arrive as pages of 20, 20 and 5, each appended below the ones before.
    CQueryStorage& query = openQueryFromSalesWindow();
    query.show();
    std::vector<ProductRecord> all;
    for (int n = 0; n < 45; ++n) all.push_back(Product(n));
    const auto page = [&](int first, int end) {
        return std::vector<ProductRecord>(all.begin() + first, all.begin() + end);
    };
    deliverProducts(page(0, 20), 45);
    // Dropped so only the requests of the next-page clicks are checked.
    m_sink.packets.clear();
    QTest::mouseClick(&query.nextPageButton(), Qt::LeftButton);
    deliverProducts(page(20, 40), 45);
    EXPECT_EQ(query.countText(), utf8("共45条/已加载40条"));
    QTest::mouseClick(&query.nextPageButton(), Qt::LeftButton);
    deliverProducts(page(40, 45), 45);
    EXPECT_EQ(query.countText(), utf8("共45条/已加载45条"));
    ASSERT_EQ(query.list().rowCount(), 45);
    EXPECT_EQ(query.list().itemText(44, 0), "45");
    EXPECT_EQ(query.list().itemText(20, 1), QString::fromStdString(all[20].productCode));
    // Loading the last row does not disable the button yet; only the next click, which has nothing
    // left to ask for, does.
    EXPECT_TRUE(query.nextPageButton().isEnabled());

    QTest::mouseClick(&query.nextPageButton(), Qt::LeftButton);  // 60 >= 45: nothing more to load
    EXPECT_FALSE(query.nextPageButton().isEnabled());
    EXPECT_EQ(query.page(), 3);
    // Only the two next-page requests went out, from rows 20 and 40. The refused click sent
    // nothing.
    EXPECT_THAT(productRequests(),
                ElementsAre(expectedRequest("*", "*", "*", 20), expectedRequest("*", "*", "*", 40)));
}

// The tree is one root, "商品类别", which holds the top categories in reply order. A child may come
// before its parent in the reply and still lands under it. Categories that no chain of parents
// links to a top are left out. Among them are an unknown parent and a two-category loop.
TEST_F(ProductQueryTest, TheTreeHoldsTheCategoriesReachableFromTheTopInReplyOrder) {
    CQueryStorage& query = openQueryFromSalesWindow();
    query.show();
    deliverCategories({
        Category("02", "酒水饮料", ""),
        Category("0101", "休闲零食", "01"),
        Category("9901", "无主类别", "99"),  // its parent is no category
        Category("01", "食品", ""),
        Category("010101", "薯片", "0101"),
        Category("0201", "饮料", "02"),
        Category("0102", "粮油调味", "01"),
        Category("A", "甲", "B"),  // a loop without a top
        Category("B", "乙", "A"),
        Category("X", "自身", ""),  // an id used twice, once under itself
        Category("X", "自身下", "X"),
    });
    QTreeWidget& tree = query.tree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // The root shows its children without a click.
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(Shape(root), utf8("商品类别(酒水饮料(饮料),食品(休闲零食(薯片),粮油调味),自身(自身下))"));
    // Each item keeps its category id under Qt::UserRole; selecting it puts that id in the
    // request.
    EXPECT_EQ(FindItem(tree, utf8("薯片"))->data(0, Qt::UserRole).toString(), "010101");

    // An unreadable reply says so and leaves the tree as it was.
    Protocol::QueryProductCategoriesReply one;
    one.categories.items = {Category("01", "食品", "")};
    // Three bytes short, so the reply cannot be decoded.
    std::vector<uint8_t> cut = ReplyPacket(one, 102, 0);
    cut.resize(cut.size() - 3);
    deliver(cut);
    EXPECT_EQ(m_boxes.lastText(), utf8("库存类别获取包解析失败!"));
    // The three top categories of the earlier reply are still there.
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 3);
}

// Selecting a category queries it with the code and name boxes as the other filters. A selection
// that leaves the category filter unchanged sends nothing.
TEST_F(ProductQueryTest, SelectingACategoryQueriesItOnceWithTheBoxesFilters) {
    CQueryStorage& query = openQueryFromSalesWindow();
    query.show();
    deliverCategories({Category("01", "食品", ""), Category("0101", "休闲零食", "01")});
    deliverProducts({Product(1), Product(2)}, 2);
    ClickTick(query, 1);
    m_sink.packets.clear();
    QTreeWidget& tree = query.tree();

    // The root means "*", which the opening already used.
    tree.setCurrentItem(tree.topLevelItem(0));  // the root: every category, which is the filter already
    EXPECT_THAT(m_sink.packets, IsEmpty());

    // The code box's text becomes the code filter; the empty name box stays "*".
    query.codeBox().setText("6900");
    tree.setCurrentItem(FindItem(tree, utf8("休闲零食")));
    EXPECT_EQ(query.list().rowCount(), 0) << "a new query starts with an empty list";
    EXPECT_EQ(query.list().GetCheck(1, 0), 0) << "and without ticks";
    // Asking for the current category again sends nothing.
    query.onCategorySelected(FindItem(tree, utf8("休闲零食")));  // the same category again
    // The filter goes from 0101 back to "*", so this sends the second request.
    tree.setCurrentItem(tree.topLevelItem(0));
    EXPECT_THAT(productRequests(),
                ElementsAre(expectedRequest("0101", "6900", "*", 0), expectedRequest("*", "6900", "*", 0)));
}

// A search needs a name or a code. It drops the selected category, empties the list, and keeps the
// button disabled until a readable reply comes.
TEST_F(ProductQueryTest, SearchNeedsANameOrACodeAndWaitsForItsReply) {
    CQueryStorage& query = openQueryFromSalesWindow();
    query.show();
    deliverCategories({Category("01", "食品", "")});
    // Selecting 食品 sends a query, and the reply delivered next frees the search button.
    query.tree().setCurrentItem(FindItem(query.tree(), utf8("食品")));
    deliverProducts({Product(1)}, 1);
    m_sink.packets.clear();

    QTest::mouseClick(&query.searchButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.lastText(), utf8("请输入商品名称或商品编码"));
    EXPECT_THAT(m_sink.packets, IsEmpty());

    query.nameBox().setText(utf8("薯片"));
    QTest::mouseClick(&query.searchButton(), Qt::LeftButton);
    EXPECT_FALSE(query.searchButton().isEnabled());
    EXPECT_EQ(query.list().rowCount(), 0);
    EXPECT_THAT(productRequests(), ElementsAre(expectedRequest("*", "*", "薯片", 0)));
    // The search reset the filter to "*" although 食品 is still selected.
    EXPECT_EQ(query.categoryFilter(), "*");

    // An unreadable reply says so; the button waits for a reply that can be read.
    std::vector<uint8_t> cut = ReplyPacket(Protocol::QueryProductReply{}, 97, 1);
    cut.resize(cut.size() - 2);
    deliver(cut);
    EXPECT_EQ(m_boxes.lastText(), utf8("商品获取包解析失败!"));
    EXPECT_FALSE(query.searchButton().isEnabled());
    deliverProducts({Product(7)}, 1);
    EXPECT_TRUE(query.searchButton().isEnabled());
    EXPECT_EQ(query.countText(), utf8("共1条/已加载1条"));

    // A request that cannot be sent says so, and frees the button: no reply will come for it.
    m_sink.accept = false;
    QTest::mouseClick(&query.searchButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.lastText(), utf8("查询商品包发送失败!"));
    EXPECT_TRUE(query.searchButton().isEnabled());
}

// Each tick adds one sale line at the retail price. Un-ticking removes every line with that
// product's key, including lines added in earlier showings.
TEST_F(ProductQueryTest, TicksAddLinesAndUntickingRemovesEveryLineOfTheProduct) {
    CQueryStorage& query = openQueryFromSalesWindow();
    CVelmarindoDlg& sales = *m_window;
    // Two showings each tick SP1001 once, so two lines of it come before SP1002's. The total is 3
    // × 4.50 = 13.50.
    for (int opening = 0; opening < 2; ++opening) {  // the same product ticked in two openings
        query.show();
        deliverProducts({Product(1), Product(2)}, 2);
        ClickTick(query, 0);
        query.hide();
    }
    query.show();
    deliverProducts({Product(1), Product(2)}, 2);
    ClickTick(query, 1);
    ASSERT_EQ(sales.saleLines().size(), 3u);
    EXPECT_EQ(sales.list().itemText(0, 0), "6900000010001");
    EXPECT_EQ(sales.list().itemText(0, 2), "4.50");
    EXPECT_EQ(sales.list().itemText(0, 4), "1");
    EXPECT_EQ(sales.totalBox().text(), "13.50");
    // Only row 1 is ticked in this showing; the earlier ticks of row 0 were cleared when it was
    // shown again.
    EXPECT_EQ(query.list().GetCheck(1, 0), 1);

    ClickTick(query, 1);  // un-tick
    ClickTick(query, 0);  // tick and un-tick again: both earlier lines of SP1001 go as well
    ClickTick(query, 0);
    EXPECT_THAT(sales.saleLines(), IsEmpty());
    // The total follows the empty list back to zero.
    EXPECT_EQ(sales.totalBox().text(), "0.00");
}

TEST_F(ProductQueryTest, LayoutFollowsTheWindowAndTheSplitterMovesTheBoundary) {
    // For 960 × 640 with a 200-wide tree: the tree starts at x 5, the 5-wide splitter at 205 and
    // the list at 210. The list ends at 950, ten short of the width. Everything starts at y 40 and
    // is 555 high, ending 45 above the bottom. The next-page button ends at 950, with the count
    // label to its left.
    const QueryStorageLayout layout = CQueryStorage::layoutFor(960, 640, 200);
    EXPECT_EQ(layout.tree, QRect(5, 40, 200, 555));
    EXPECT_EQ(layout.splitter, QRect(205, 40, 5, 555));
    EXPECT_EQ(layout.list, QRect(210, 40, 740, 555));
    EXPECT_EQ(layout.nextPage, QRect(900, 18, 50, 20));
    EXPECT_EQ(layout.countLabel, QRect(700, 18, 200, 20));

    CQueryStorage& query = openQueryFromSalesWindow();
    query.resize(1000, 700);
    query.show();
    QApplication::processEvents();
    // Geometry before the drag, against which the moves are measured.
    const QRect listBefore = query.list().geometry();
    const QRect treeBefore = query.tree().geometry();
    QWidget* splitter = WexoWidgets::findControl(query, CQueryStorage::kSplitter);
    ASSERT_NE(splitter, nullptr);
    // A press point inside the 5-pixel-wide splitter.
    const QPointF local(2, 10);
    const QPointF pressedAt = splitter->mapToGlobal(local);
    // Each event's global position is the press point moved right by `x`. Moves carry no button of
    // their own but hold LeftButton among the pressed buttons, as in a drag.
    const auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, pressedAt + QPointF(x, 0),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(splitter, &event);
    };
    send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
    // Only the distance from the press point counts: the second move, at 45, sets the result.
    send(QEvent::MouseMove, 30, Qt::LeftButton);
    send(QEvent::MouseMove, 45, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 45, Qt::NoButton);
    EXPECT_EQ(query.tree().width(), treeBefore.width() + 45);
    EXPECT_EQ(query.list().x(), listBefore.x() + 45);
    // The tree widens and the list's left edge moves right by the same 45, while its right edge
    // stays put.
    EXPECT_EQ(query.list().geometry().right(), listBefore.right());
    const QSize outer = query.frameGeometry().size();
    // The list ends 45 above the outer height, as layoutFor puts it: 40 + 555 = 640 - 45.
    EXPECT_EQ(query.list().geometry().bottom() + 1, outer.height() - 45);
}

// --- Against the reference back office ---

// A counter logged in to a back office whose demo catalogue has 45 more products named "... 0000nn".
class LiveProductQueryTest : public ProductQueryTest {
protected:
    void SetUp() override {
        // The base SetUp runs first, so the back office starts with the temporary folder as the
        // current directory. `--large-products 45` adds the 45 products this suite pages through.
        ProductQueryTest::SetUp();
        m_live = std::make_unique<E2E::LiveWindowSession>(m_boxes,
                                                          std::vector<std::string>{"--large-products", "45"});
        ASSERT_TRUE(m_live->loggedIn());
    }
    void TearDown() override {
        // The window holds references to the session's sender and dispatcher, so it must go before
        // the session.
        m_window.reset();
        m_live.reset();
        ProductQueryTest::TearDown();
    }

    // Opens the sales window and its query window (modal, from F8), runs `steps` while it is up, then
    // closes it.
    void withQueryWindow(const std::function<void(CVelmarindoDlg&, CQueryStorage&)>& steps) {
        // Built like openQueryFromSalesWindow's window, but over the live session's sender and
        // dispatcher.
        m_window = std::make_unique<CVelmarindoDlg>(
            SalesWindowServices{m_live->session, *m_live->sender, m_live->dispatcher, m_boxes, m_terminal});
        m_live->setMessageOwner(m_window.get());
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1024, 768);
        m_window->show();
        bool ran = false;
        // The steps run inside the dialog's modal loop, and reject then ends it. Without a query
        // window `ran` stays false and the test fails.
        QTimer::singleShot(0, [&] {
            auto* query = m_window->findChild<CQueryStorage*>();
            if (query == nullptr) return;
            ran = true;
            steps(*m_window, *query);
            query->reject();
        });
        // Opens the query window directly, without pressing F8.
        m_window->onProductQuery();
        EXPECT_TRUE(ran);
    }

    static bool waitForRows(CQueryStorage& query, int rows) {
        // The row count alone is not enough: the enabled search button shows the reply has been
        // handled. Each wait gives up after ten seconds.
        return QTest::qWaitFor(
            [&] { return query.list().rowCount() == rows && query.searchButton().isEnabled(); }, 10000);
    }

    std::unique_ptr<E2E::LiveWindowSession> m_live;
};

TEST_F(LiveProductQueryTest, FortyFiveProductsLoadTwentyFortyFortyFiveThenTheButtonIsDisabled) {
    withQueryWindow([&](CVelmarindoDlg& sales, CQueryStorage& query) {
        ASSERT_TRUE(waitForRows(query, 20));
        const QRegularExpressionMatch opening =
            QRegularExpression(utf8("^共(\\d+)条/已加载20条$")).match(query.countText());
        ASSERT_TRUE(opening.hasMatch()) << query.countText().toStdString();
        // The opening page counts the demo catalogue as well, so its total is more than the 45
        // added products.
        EXPECT_GT(opening.captured(1).toInt(), 45 + 20);
        ASSERT_TRUE(QTest::qWaitFor([&] { return query.tree().topLevelItemCount() == 1; }, 10000));

        // Only the 45 added products have " 0000" in their names, so the search total is exactly
        // 45.
        query.nameBox().setText(" 0000");
        QTest::mouseClick(&query.searchButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForRows(query, 20));
        EXPECT_EQ(query.countText(), utf8("共45条/已加载20条"));
        QTest::mouseClick(&query.nextPageButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForRows(query, 40));
        EXPECT_EQ(query.countText(), utf8("共45条/已加载40条"));
        QTest::mouseClick(&query.nextPageButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForRows(query, 45));
        EXPECT_EQ(query.countText(), utf8("共45条/已加载45条"));
        EXPECT_EQ(query.list().itemText(44, 0), "45");
        // Sorted keys with no neighbours equal mean no product came twice across the three pages.
        std::vector<std::string> keys;
        for (const ProductRecord& product : query.results()) keys.push_back(product.productKey);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(std::unique(keys.begin(), keys.end()), keys.end()) << "no row loaded twice";

        // The refused click must not send a packet to the back office.
        const int sentBefore = m_live->sentPackets();
        QTest::mouseClick(&query.nextPageButton(), Qt::LeftButton);
        EXPECT_FALSE(query.nextPageButton().isEnabled());
        EXPECT_EQ(m_live->sentPackets(), sentBefore);

        // Tick a product, scan it in the sales window too, then un-tick it: both lines go.
        ClickTick(query, 3);
        const ProductRecord ticked = query.results()[3];
        // Scanning the ticked product's code adds a second line of it to the sale.
        sales.codeBox().setText(QString::fromStdString(ticked.productCode));
        sales.onCodeEntered();
        ASSERT_TRUE(QTest::qWaitFor([&] { return sales.saleLines().size() == 2; }, 10000));
        EXPECT_EQ(sales.saleLines()[1].productKey, ticked.productKey);
        // The sales list shows the ticked line's retail price in the same format FormatAmount
        // gives.
        EXPECT_EQ(sales.list().itemText(0, 2).toStdString(), FormatAmount(ticked.retailPrice));
        // Un-ticking removes the scanned line as well, because it has the same product key.
        ClickTick(query, 3);
        EXPECT_THAT(sales.saleLines(), IsEmpty());
    });
    // Nothing in the whole run raised a message box.
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

TEST_F(LiveProductQueryTest, ACategoryShowsItsOwnProductsAndTheScreenshot) {
    withQueryWindow([&](CVelmarindoDlg& sales, CQueryStorage& query) {
        query.resize(1100, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return query.tree().topLevelItemCount() == 1; }, 10000));
        ASSERT_TRUE(waitForRows(query, 20));
        // The demo catalogue has 休闲零食 under 食品.
        QTreeWidgetItem* snacks = FindItem(query.tree(), utf8("休闲零食"));
        ASSERT_NE(snacks, nullptr);
        EXPECT_EQ(snacks->parent()->text(0), utf8("食品"));
        query.tree().setCurrentItem(snacks);
        // The reply for the category has arrived when results are not empty and the search button
        // is enabled again.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !query.results().empty() && query.searchButton().isEnabled(); }, 10000));
        const std::string category = snacks->data(0, Qt::UserRole).toString().toStdString();
        // Every product of the reply has the selected category's id.
        for (const ProductRecord& product : query.results()) EXPECT_EQ(product.categoryId, category);
        ClickTick(query, 0);
        ClickTick(query, 2);
        EXPECT_EQ(sales.saleLines().size(), 2u);

        // Pending layout and paint events are handled before the dialog is grabbed.
        QApplication::processEvents();
        const QImage image = query.grab().toImage();
        const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(image.save(folder + QStringLiteral("/product-query.png")));
        // One pixel near the right border and one inside the count label must have the colours the
        // dialog paints there.
        EXPECT_EQ(QColor(image.pixel(query.width() - 3, 5)), QColor(133, 133, 133));
        const QRect count = WexoWidgets::findControl(query, CQueryStorage::kCountLabel)->geometry();
        EXPECT_EQ(QColor(image.pixel(count.topLeft() + QPoint(2, 2))), QColor(255, 127, 0));
    });
    EXPECT_THAT(m_boxes.texts(), IsEmpty());
}

}  // namespace
