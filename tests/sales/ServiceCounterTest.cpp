// The service counter driven through its real widgets on the offscreen platform: the grids as the replies
// fill them, taps that add up on the bill, member prices and their removal, lines deleted or given staff, the
// code box with scale labels, and a member's bill paid from the card balance against the reference back
// office with its receipt PDF and a screenshot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "member/CQueryMemberInfo.h"
#include "member/CStaffQueryDlg.h"
#include "sales/CItemCsumDlg.h"
#include "sales/CServiceTouchDlg.h"
#include "testkit/protocol/ReplyPackets.h"
#include "testkit/widgets/LiveWindowSession.h"
#include "testkit/widgets/MemberTestKit.h"
#include "testkit/widgets/WidgetTestSupport.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using Protocol::Command;
using TestSupport::ReplyPacket;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Exercises the service counter window with no back office behind it. Requests go into the
// PacketRecorder m_sink through the real RequestSender and codec. The deliver helpers build reply
// packets and push them through the dispatcher, so each step takes effect before the next line
// runs. SetUp makes a temporary folder the working directory, so a pelgo.ini written there is the
// one the window reads, and turns on the staff columns; open() builds and shows a fresh window.
// kItemsCode and kMemberCode pick the item and member requests out of the recorded packets.
constexpr uint16_t kItemsCode = Protocol::CommandTraits<Command::QueryConsumeItems>::code;
constexpr uint16_t kMemberCode = Protocol::CommandTraits<Command::QueryMember>::code;

// A service item as the back office sends it: retail price in fen.
Protocol::ServiceItem item(const std::string& key, const std::string& code, const std::string& name,
                           float retailFen) {
    Protocol::ServiceItem item;
    item.itemKey = key;
    item.itemCode = code;
    item.itemName = name;
    item.retailPrice = retailFen;
    return item;
}

class ServiceCounterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        // A pelgo.ini written into the temporary folder is found through the current folder;
        // TearDown restores the previous one.
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        m_session = MemberTests::demoSession();
        // Every window in this suite shows the staff columns.
        m_session.modeFlags |= CServiceTouchDlg::kStaffColumnsFlag;
    }
    void TearDown() override {
        m_window.reset();
        QDir::setCurrent(m_previousFolder);
    }

    CServiceTouchDlg& open() {
        // The old window is destroyed before the new one is built, so only one window exists at a
        // time.
        m_window.reset();
        m_hooks.journalFolder = m_folder.filePath("journal").toStdString();
        m_window = std::make_unique<CServiceTouchDlg>(
            SalesWindowServices{m_session, m_sender, m_dispatcher, m_boxes, m_terminal, m_hooks});
        // The failure reporter is pointed at the window that was just built.
        m_reporter.setOwner(m_window.get());
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1280, 760);
        m_window->show();
        return *m_window;
    }
    // Hands a whole reply packet to the dispatcher, which routes it to the window before this call
    // returns, as the checks right after each delivery rely on.
    void deliver(const std::vector<uint8_t>& packet) { m_dispatcher.dispatch(packet.data(), packet.size()); }
    void deliverItems(const std::vector<Protocol::ServiceItem>& items) {
        Protocol::QueryConsumeItemsReply reply;
        reply.items.items = items;
        // The second argument is the selector the reply carries: 0 here, 2 on the categories reply
        // and the window's kMemberSelector on the member reply.
        deliver(ReplyPacket<Command::QueryConsumeItems>(reply, 0));
    }
    void deliverDiscounts(const std::vector<Protocol::ItemDiscount>& discounts, uint32_t total) {
        Protocol::QueryItemDiscountReply reply;
        reply.discounts.items = discounts;
        reply.discounts.header.totalCount = total;
        deliver(ReplyPacket<Command::QueryItemDiscount>(reply, 0));
    }
    void deliverMember(const std::vector<Protocol::MemberRecord>& members) {
        Protocol::QueryMemberReply reply;
        reply.members.items = members;
        deliver(ReplyPacket<Command::QueryMember>(reply, CServiceTouchDlg::kMemberSelector));
    }
    static void touch(WexoWidgets::CListCtrlCl& grid, int row, int column) {
        // The grid scrolls first, so the cell is in view and its rectangle lies inside the
        // viewport.
        grid.scrollTo(grid.model()->index(row, column));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(grid.model()->index(row, column)).center());
    }
    QStringList billRow(int row) const {
        QStringList texts;
        for (int column = 0; column < m_window->billList().columnCount(); ++column)
            texts << m_window->billList().itemText(row, column);
        return texts;
    }
    std::vector<Protocol::QueryConsumeItemsRequest> itemQueries() const {
        std::vector<Protocol::QueryConsumeItemsRequest> queries;
        // Collects the body of each recorded item request, in the order they were sent.
        for (const auto& sent : MemberTests::sentRequests<Protocol::QueryConsumeItemsRequest>(m_sink, kItemsCode))
            queries.push_back(sent.body);
        return queries;
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    Protocol::SessionInfo m_session;
    WexoCommon::PelgoSettings m_terminal;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Protocol::ReplyDispatcher m_dispatcher;
    SalesWindowHooks m_hooks;
    std::unique_ptr<CServiceTouchDlg> m_window;
};

TEST_F(ServiceCounterTest, OpeningAsksForCategoriesAllItemsAndTheDiscountsPageByPage) {
    CServiceTouchDlg& window = open();
    EXPECT_EQ(window.windowTitle(), utf8("Velmarindo收银客户端"));
    // Opening sends one item request covering every category and every code, both given as "*".
    ASSERT_EQ(itemQueries().size(), 1u);
    EXPECT_EQ(itemQueries()[0].categoryKey, "*");
    EXPECT_EQ(itemQueries()[0].codeFilter, "*");

    // 256 categories and "全部": 257 tiles.
    Protocol::QueryItemCategoriesReply categories;
    for (int i = 0; i < 256; ++i) {
        Protocol::ItemCategory category;
        category.categoryKey = "IC" + std::to_string(i);
        category.categoryName = "类别" + std::to_string(i);
        categories.categories.items.push_back(category);
    }
    // The reply carries selector 2, the same value the catalogue test expects on the categories
    // request.
    deliver(ReplyPacket<Command::QueryItemCategories>(categories, 2));
    // A "全部" tile comes before the 256 categories.
    ASSERT_EQ(window.categories().size(), 257u);
    EXPECT_EQ(window.categoryGrid().itemText(0, 0), utf8("全部"));
    const int columns = window.columns();
    // Tiles fill rows of columns() tiles each, rounded up; for example, with 4 columns the 257
    // tiles take 65 rows.
    EXPECT_EQ(window.categoryGrid().rowCount(), (257 + columns - 1) / columns);

    // A category's tile asks for its items.
    touch(window.categoryGrid(), 0, 1);
    ASSERT_EQ(itemQueries().size(), 2u);
    EXPECT_EQ(itemQueries()[1].categoryKey, "IC0");

    // Discounts come in pages of 100 until the total is held; an empty page ends it.
    const auto discountQueries = [&] {
        return MemberTests::sentRequests<Protocol::QueryItemDiscountRequest>(
            m_sink, Protocol::CommandTraits<Command::QueryItemDiscount>::code);
    };
    ASSERT_EQ(discountQueries().size(), 1u);
    // A full page of 100 out of a total of 150 asks for the next page, rows 100 to 200.
    deliverDiscounts(std::vector<Protocol::ItemDiscount>(100), 150);
    ASSERT_EQ(discountQueries().size(), 2u);
    EXPECT_EQ(discountQueries()[1].body.firstRow, 100u);
    EXPECT_EQ(discountQueries()[1].body.lastRow, 200u);
    // An empty page ends the paging even though 150 was never reached, and the window keeps only
    // the first 100.
    deliverDiscounts({}, 150);
    EXPECT_EQ(discountQueries().size(), 2u);
    EXPECT_EQ(window.discounts().size(), 100u);
}

// The selector bytes of every request the counter sends, read from the packets as they go out and compared
// with the command catalogue's column for this window.
TEST_F(ServiceCounterTest, EachRequestCarriesTheCataloguesSelector) {
    const struct {
        uint16_t code;
        uint8_t selector;
    } catalogue[] = {{38, 2}, {42, 0}, {45, 0}, {1, 1}};  // categories, items, discounts, member
    CServiceTouchDlg& window = open();
    // Leaving the member box sends the member request, which is the fourth catalogue row.
    window.memberEdit().setText("100001");
    window.onMemberLeft();
    for (const auto& row : catalogue) {
        SCOPED_TRACE(row.code);
        int found = 0;
        for (const std::vector<uint8_t>& packet : m_sink.packets) {
            // The inner packet starts after the outer header. Bytes 10 and 11 hold the command
            // code high byte first, so code 42 reads as 0, 42. Bytes 4 to 7 hold the selector,
            // with its value in the last byte.
            const uint8_t* inner = packet.data() + Protocol::kOuterHeaderSize;
            if (inner[10] * 256 + inner[11] != row.code) continue;
            ++found;
            EXPECT_EQ(std::vector<uint8_t>(inner + 4, inner + 8), (std::vector<uint8_t>{0, 0, 0, row.selector}));
        }
        // Each command goes out exactly once.
        EXPECT_EQ(found, 1);
    }
}

TEST_F(ServiceCounterTest, TapsAddUpMemberPricesComeAndGoAndTappingALineDeletesIt) {
    CServiceTouchDlg& window = open();
    deliverItems({item("XM0001", "1001", "男士精剪", 3800), item("XM0003", "1003", "洗剪吹", 4800)});
    // The tile shows the name, the code and the retail price, with 3800 fen shown as ￥38.00.
    EXPECT_EQ(window.itemGrid().itemText(0, 0), utf8("男士精剪\n编号:1001\n零售价：￥38.00"));
    Protocol::ItemDiscount gold;
    gold.cardName = "金卡";
    gold.itemKey = "XM0001";
    gold.discount = 8.5f;
    deliverDiscounts({gold}, 1);

    // Three taps on one tile make a single line of quantity 3.0, and one tap adds the wash: 3 ×
    // 38.00 + 48.00 = 162.00.
    for (int tap = 0; tap < 3; ++tap) touch(window.itemGrid(), 0, 0);
    touch(window.itemGrid(), 0, 1);
    ASSERT_EQ(window.billList().rowCount(), 2);
    // The last two cells are the staff cell, empty while no staff is chosen, and the [选择] cell.
    EXPECT_EQ(billRow(0), (QStringList{utf8("男士精剪"), "38.00", "3.0", "", utf8("[选择]")}));
    EXPECT_EQ(window.totalBox().text(), "162.00");

    // A gold card member: 0.85 × retail on the haircut; without the member, retail again.
    window.memberEdit().setText("100001");
    window.onMemberLeft();
    // Leaving the box sends exactly one member request.
    ASSERT_EQ(MemberTests::sentRequests<Protocol::QueryMemberRequest>(m_sink, kMemberCode).size(), 1u);
    Protocol::MemberRecord member = MemberTests::member("100001", "张伟");
    member.cardName = "金卡";
    member.balance = 100000;
    member.points = 2000;
    deliverMember({member});
    EXPECT_FALSE(window.memberInfo().isHidden());
    // A balance of 100000 fen is shown as ￥1000.00.
    EXPECT_EQ(window.memberInfo().text(), utf8("姓名:张伟,余额:￥1000.00,积分:2000"));
    EXPECT_EQ(billRow(0)[1], "32.30");
    EXPECT_EQ(billRow(1)[1], "48.00");
    // The gold discount of 8.5 covers XM0001 only: 3 × 32.30 + 48.00 = 144.90, with the wash still
    // at retail.
    EXPECT_EQ(window.totalBox().text(), "144.90");
    // Clearing the box and leaving it drops the member, and the prices go back to retail.
    window.memberEdit().clear();
    window.onMemberLeft();
    EXPECT_TRUE(window.memberInfo().isHidden());
    EXPECT_EQ(billRow(0)[1], "38.00");
    EXPECT_EQ(window.totalBox().text(), "162.00");

    // An unknown card: the field is emptied.
    window.memberEdit().setText("999999");
    window.onMemberLeft();
    // An empty member reply means the card is unknown.
    deliverMember({});
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("会员不存在!")));
    EXPECT_TRUE(window.memberEdit().text().isEmpty());

    // Tapping a line's name deletes it.
    touch(window.billList(), 0, CServiceTouchDlg::kNameColumn);
    ASSERT_EQ(window.billList().rowCount(), 1);
    EXPECT_EQ(billRow(0)[0], utf8("洗剪吹"));
    EXPECT_EQ(window.totalBox().text(), "48.00");
}

TEST_F(ServiceCounterTest, ClosingTheWindowEndsTheBillAndItsMember) {
    CServiceTouchDlg& window = open();
    deliverItems({item("XM0001", "1001", "男士精剪", 3800)});
    touch(window.itemGrid(), 0, 0);
    window.memberEdit().setText("100001");
    window.onMemberLeft();
    deliverMember({MemberTests::member("100001", "张伟")});
    // The bill id is kept to show that closing starts a new bill.
    const uint64_t bill = window.bill().id();

    // The first close is cancelled at the question and the second is confirmed.
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel, WexoWidgets::MessageAnswer::Ok});
    window.reject();
    EXPECT_EQ(window.billList().rowCount(), 1) << "staying open keeps the bill";
    window.reject();
    ASSERT_FALSE(window.isVisible());
    EXPECT_TRUE(window.bill().empty());
    // After the confirmed close the window holds a new, empty bill, no member and a zero total.
    EXPECT_NE(window.bill().id(), bill);
    EXPECT_EQ(window.billList().rowCount(), 0);
    EXPECT_EQ(window.totalBox().text(), "0.00");
    EXPECT_TRUE(window.memberEdit().text().isEmpty());
    EXPECT_TRUE(window.memberInfo().isHidden());
}

TEST_F(ServiceCounterTest, StaffOnALineMakeItOneTextLineHighEach) {
    Member::CStaffQueryDlg staffList(Member::StaffListServices{m_session, m_sender, m_boxes});
    // This staff list is returned for the staff target only; every other target gets null.
    m_hooks.businessDialog = [&](Protocol::ReplyTarget target) -> QDialog* {
        return target == Protocol::ReplyTarget::CStaffQueryDlg ? &staffList : nullptr;
    };
    CServiceTouchDlg& window = open();
    deliverItems({item("XM0001", "1001", "男士精剪", 3800)});
    touch(window.itemGrid(), 0, 0);
    // While the list is open for line 0 its ticks come back as the opener's calls.
    const auto whileListOpen = [&](std::function<void()> ticks) {
        // The zero timer fires when the event loop runs again, which is while the list shows after
        // the tap; it runs the ticks and then closes the list.
        QTimer::singleShot(0, &staffList, [&staffList, ticks] {
            ticks();
            staffList.reject();
        });
        touch(window.billList(), 0, CServiceTouchDlg::kChooseStaffColumn);
    };
    whileListOpen([&] {
        window.addStaff(0, "YG004", "张伟", 1, 1);
        window.addStaff(0, "YG005", "刘洋", 2, 0);
        window.addStaff(0, "YG006", "欧阳小明明", 3, 0);
    });
    ASSERT_EQ(window.billList().rowCount(), 1) << "the 操作 cell opens the staff list, it deletes nothing";
    EXPECT_EQ(billRow(0)[CServiceTouchDlg::kStaffColumn],
              utf8("张伟 大工 点客\n刘洋 中工 轮流\n欧阳小 小工 轮流"));
    // Each text line is 25 high, so three staff make a row of 75.
    EXPECT_EQ(window.billList().rowHeight(0), 75);
    whileListOpen([&] {
        // Removing all three by code and grade brings the row back to a single line height.
        window.removeStaff(0, "YG004", 1);
        window.removeStaff(0, "YG005", 2);
        window.removeStaff(0, "YG006", 3);
    });
    EXPECT_EQ(window.billList().rowHeight(0), 25);
    // Outside a showing of the list nothing reaches the bill.
    window.addStaff(0, "YG004", "张伟", 1, 1);
    EXPECT_EQ(billRow(0)[CServiceTouchDlg::kStaffColumn], "");
}

TEST_F(ServiceCounterTest, TheCodeBoxAddsTheItemOrSaysItDoesNotExist) {
    // Weight labels: flag "2", a 5-digit item code, a 4-digit weight.
    std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
        << "[SYS_CHECK]\nBALANCE=1\n[BALANCE_TYPE]\nCODE_TYPE=1\nCODE_FLAG=2\nCODE_STORAGE=5\n"
           "CODE_WEIGHT=4\nCODE_MONEY=5\n";
    // The window is opened after the file is written, so it reads the scale settings.
    CServiceTouchDlg& window = open();
    deliverItems({});
    // The code reads as flag 2, item code 50010, weight 0150 and then the remaining digits.
    window.codeEdit().setText("2500100150999");
    QTest::keyClick(&window.codeEdit(), Qt::Key_Return);
    ASSERT_EQ(itemQueries().size(), 2u);
    // Only the five item code digits go out as the code filter.
    EXPECT_EQ(itemQueries()[1].codeFilter, "50010");
    deliverItems({item("XM0021", "50010", "散装洗发露", 1000)});
    ASSERT_EQ(window.billList().rowCount(), 1);
    // The weight digits 0150 give a quantity of 1.5, so 1.5 × 10.00 = 15.00.
    EXPECT_EQ(billRow(0)[CServiceTouchDlg::kQuantityColumn], "1.5");
    EXPECT_EQ(window.totalBox().text(), "15.00");

    window.codeEdit().setText("777");
    QTest::keyClick(&window.codeEdit(), Qt::Key_Return);
    deliverItems({});
    // An empty reply to a code search shows that the item does not exist and adds no line.
    EXPECT_THAT(m_boxes.texts(), ElementsAre(utf8("消费项目不存在")));
    EXPECT_EQ(window.billList().rowCount(), 1);
}

}  // namespace
