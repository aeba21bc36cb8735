// The staff list driven through its real widgets on the offscreen platform: the requests it sends, the
// department tree and staff pages as replies fill them, the tick rules as the calls a recording opener
// receives, and the demo shop's staff from the reference back office.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "member/CStaffQueryDlg.h"
#include "testkit/protocol/ReplyPackets.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"
#include "widgets/DialogLook.h"

using namespace Member;
using MemberTests::utf8;
using Protocol::SalesAdviser;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The command codes by which staffRequests() and the department check pick this window's requests
// out of everything the recorder caught.
constexpr uint16_t kStaffCode = Protocol::CommandTraits<Protocol::Command::GetSalesAdvisers>::code;
constexpr uint16_t kDepartmentCode = Protocol::CommandTraits<Protocol::Command::GetDepartments>::code;

// Writes down every call of the staff list as one line of text.
class RecordingOpener final : public StaffListOpener {
public:
    void addStaff(int line, const std::string& staffId, const std::string& name, int level,
                  int requested) override {
        calls.push_back("add " + std::to_string(line) + " " + staffId + " " + name + " " +
                        std::to_string(level) + " " + std::to_string(requested));
    }
    // Recorded as "remove line staffId level", with no name, because removal goes by key and level
    // only.
    void removeStaff(int line, const std::string& staffId, int level) override {
        calls.push_back("remove " + std::to_string(line) + " " + staffId + " " + std::to_string(level));
    }
    // Recorded as "requested line staffId 0|1". The tick cases show this call is made whether or
    // not the row is selected.
    void setStaffRequested(int line, const std::string& staffId, int requested) override {
        calls.push_back("requested " + std::to_string(line) + " " + staffId + " " + std::to_string(requested));
    }
    std::vector<std::string> calls;
};

// Keys, names and mobiles all follow from n. Staff(1) is YG101, and Staff(44) is YG144 with mobile
// 13858011044, which is how later checks name a row's member from its index.
SalesAdviser Staff(int n) {
    SalesAdviser member;
    member.adviserKey = "YG" + std::to_string(100 + n);
    member.name = "员工" + std::to_string(n);
    member.mobile = "1385801" + std::to_string(1000 + n);
    member.post = "发型师";
    member.department = "剪发组";
    return member;
}

// An empty parent puts a department directly under the tree's root. A parent id absent from the
// reply (X0 below) leaves the department out of the tree.
Protocol::DepartmentRecord Department(const char* id, const char* name, const char* parent) {
    Protocol::DepartmentRecord department;
    department.departmentId = id;
    department.departmentName = name;
    department.parentId = parent;
    return department;
}

// Matches recursively, so nested groups are found too. It returns nullptr rather than failing, so
// a test can assert that a department is absent.
QTreeWidgetItem* FindItem(QTreeWidget& tree, const QString& text) {
    const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

// The click lands on the centre of the cell as the viewport draws it, so the list's own click
// handling runs. The row is scrolled into view first because a row further down, such as row 30 in
// the paging test, would otherwise lie outside the viewport. A failed ASSERT returns from this
// helper only, not from the calling test.
void ClickTick(CStaffQueryDlg& dialog, int row, int column) {
    WexoWidgets::CListCtrlCl& list = dialog.list();
    QTableWidgetItem* cell = list.item(row, column);
    ASSERT_NE(cell, nullptr) << row << "," << column;
    list.scrollToItem(cell);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(cell).center());
}

class StaffListTest : public ::testing::Test {
protected:
    // One QApplication for the whole suite; the dialog's widgets cannot be built before it exists.
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    // The dialog is registered under its reply target, so every packet passed to deliver() reaches
    // it as a network reply would.
    void SetUp() override {
        m_session = MemberTests::demoSession();
        m_dialog = std::make_unique<CStaffQueryDlg>(StaffListServices{m_session, m_sender, m_boxes});
        m_dispatcher.registerHandler(Protocol::ReplyTarget::CStaffQueryDlg, m_dialog.get());
    }

    // Shows the list for line `line` of the recording opener, as an opener does before exec().
    CStaffQueryDlg& show(int line = 2) {
        // The line given here is echoed as the first number of every opener call. The default 2 is
        // the "2" in the tick case strings.
        m_dialog->setOpener(&m_opener, line);
        // A fixed size keeps the percentage column widths and the click positions the same on each
        // run.
        m_dialog->resize(960, 600);
        m_dialog->show();
        return *m_dialog;
    }

    void deliver(const std::vector<uint8_t>& packet) { m_dispatcher.dispatch(packet.data(), packet.size()); }
    // Selector 0 is the one this window asks with. Passing 1 imitates a reply meant for another
    // window.
    void deliverStaff(const std::vector<SalesAdviser>& staff, uint32_t total, uint32_t selector = 0) {
        Protocol::GetSalesAdvisersReply reply;
        reply.advisers.items = staff;
        reply.advisers.header.totalCount = total;
        deliver(TestSupport::ReplyPacket<Protocol::Command::GetSalesAdvisers>(reply, selector));
    }
    // Only the bodies are returned. Each request must also carry selector 0, or replies could not
    // be matched back to it.
    std::vector<Protocol::GetSalesAdvisersRequest> staffRequests() const {
        std::vector<Protocol::GetSalesAdvisersRequest> requests;
        for (const auto& sent : MemberTests::sentRequests<Protocol::GetSalesAdvisersRequest>(m_sink, kStaffCode)) {
            EXPECT_EQ(sent.inner.selector, 0u);
            requests.push_back(sent.body);
        }
        return requests;
    }
    // "*" stands for no filter, in the department and name alike. endRow is always first + 20, the
    // page size: the second page is 20..40.
    static Protocol::GetSalesAdvisersRequest expectedRequest(const std::string& department,
                                                             const std::string& name, uint32_t first) {
        Protocol::GetSalesAdvisersRequest request;
        request.merchantCode = "M0001";
        request.shopCode = "S01";
        request.departmentFilter = department;
        request.nameFilter = name;
        request.firstRow = first;
        request.endRow = first + 20;
        return request;
    }

    // Members are built in declaration order and destroyed in reverse. The sink, codec and boxes
    // must therefore come before the reporter and sender that take them, and m_dialog, declared
    // last, is destroyed before the services it was given.
    Protocol::SessionInfo m_session;
    MemberTests::PacketRecorder m_sink;
    Protocol::PackProtocol m_codec;
    WexoWidgets::MessageBoxRecorder m_boxes;
    WexoWidgets::MessageBoxFailureReporter m_reporter{m_boxes, nullptr};
    Protocol::RequestSender m_sender{m_sink, m_codec, m_reporter};
    Protocol::ReplyDispatcher m_dispatcher;
    RecordingOpener m_opener;
    std::unique_ptr<CStaffQueryDlg> m_dialog;
};

TEST_F(StaffListTest, EachShowingAsksForTheDepartmentsAndTheFirstTwentyStaffWithClearTicks) {
    CStaffQueryDlg& dialog = show();
    EXPECT_EQ(dialog.windowTitle(), utf8("员工列表"));
    // Every control id the dialog must carry; an empty result means none is missing.
    EXPECT_THAT(WexoWidgets::missingControls(dialog, {1092, 1095, 1097, 1098, 1241, 1253, 1254}), IsEmpty());
    const auto departments =
        MemberTests::sentRequests<Protocol::GetDepartmentsRequest>(m_sink, kDepartmentCode);
    ASSERT_EQ(departments.size(), 1u);
    EXPECT_EQ(departments[0].body.merchantCode, "M0001");
    EXPECT_EQ(departments[0].body.shopCode, "S01");
    // The department request asks with "*", so the tree is filled whatever department the list is
    // filtered by.
    EXPECT_EQ(departments[0].body.star, "*");
    EXPECT_THAT(staffRequests(), ElementsAre(expectedRequest("*", "*", 0)));

    // Leaves the first showing with a row, a tick and a pending name search, all of which the next
    // showing must throw away.
    deliverStaff({Staff(1), Staff(2)}, 2);
    ClickTick(dialog, 0, CStaffQueryDlg::kSelectColumn);
    dialog.nameBox().setText(utf8("员工"));
    dialog.onSearch();
    dialog.hide();
    // Forgets the requests of the first showing, so only the new showing's requests are checked
    // below.
    m_sink.packets.clear();
    dialog.show();
    EXPECT_EQ(dialog.list().rowCount(), 0);
    EXPECT_EQ(dialog.list().GetCheck(0, 0), 0);
    EXPECT_EQ(dialog.countText(), "");
    // The name typed before hiding is not kept: the new showing asks the unfiltered first page
    // again.
    EXPECT_THAT(staffRequests(), ElementsAre(expectedRequest("*", "*", 0)));
}

TEST_F(StaffListTest, RowsShowTheStaffBehindTheirFiveTicksAndTheCountOfTheTotal) {
    CStaffQueryDlg& dialog = show();
    deliverStaff({Staff(1), Staff(2)}, 2);
    ASSERT_EQ(dialog.list().rowCount(), 2);
    QStringList row;
    // Columns 0 to 4 are tick cells whose texts are the row number (1-based, so row 1 shows "2")
    // and the four labels. Columns 5 to 8 show name, mobile, post and department.
    for (int column = 0; column < 9; ++column) row << dialog.list().itemText(1, column);
    EXPECT_EQ(row, QStringList({"2", utf8("点客"), utf8("大工"), utf8("中工"), utf8("小工"), utf8("员工2"),
                                "13858011002", utf8("发型师"), utf8("剪发组")}));
    EXPECT_EQ(dialog.countText(), utf8("共2条/已加载2条"));
    EXPECT_EQ(dialog.list().rowHeight(0), 30);
    // Widths are whole percentages of the viewport, rounded down by integer division. A 900-pixel
    // viewport, for example, would give 72 for column 1 and 135 for column 5.
    const int client = dialog.list().viewport()->width();
    EXPECT_EQ(dialog.list().columnWidth(1), client * 8 / 100);
    EXPECT_EQ(dialog.list().columnWidth(5), client * 15 / 100);
    for (int column = 0; column <= 4; ++column)
        EXPECT_EQ(dialog.list().cellRules().cellKind(column), WexoWidgets::CellKind::CheckBox) << column;
    EXPECT_EQ(dialog.list().cellRules().cellKind(5), WexoWidgets::CellKind::Text);
}

// Clicks on the ticks of one row (staff YG101, line 2), and the calls the opener gets for them.
struct TickCase {
    // Column 0 selects the row, column 1 is 点客, and columns 2, 3 and 4 are levels 1, 2 and 3.
    const char* name;
    std::vector<int> columns;  // clicked in this order
    std::vector<std::string> calls;
};

TEST_F(StaffListTest, TickClicksCallTheOpenerByTheTickRules) {
    // The prefixes stop before the level (and, for adds, before the requested flag), so each case
    // only appends the numbers.
    const std::string add = "add 2 YG101 员工1 ", remove = "remove 2 YG101 ";
    // Traced from the cases: ticking or unticking a level on an unselected row only removes.
    // Selecting a row removes and adds each of the three levels by its tick in order 1, 2, 3, and
    // unselecting removes all three. A level ticked on a selected row adds with the current 点客
    // flag, so in the last case level 2 is added with requested 1.
    const TickCase cases[] = {
        {"a level on an unselected row adds no one", {2}, {remove + "1"}},
        {"selecting afterwards adds the ticked level",
         {2, 0},
         {remove + "1", add + "1 0", remove + "2", remove + "3"}},
        {"unselecting removes all three levels",
         {0, 0},
         {remove + "1", remove + "2", remove + "3", remove + "1", remove + "2", remove + "3"}},
        {"two levels on a selected row add the member twice",
         {0, 2, 3},
         {remove + "1", remove + "2", remove + "3", add + "1 0", add + "2 0"}},
        {"unticking a level removes it", {0, 4, 4}, {remove + "1", remove + "2", remove + "3", add + "3 0",
                                                    remove + "3"}},
        {"点客 sets requested and goes with later adds",
         {1, 0, 3, 1},
         {"requested 2 YG101 1", remove + "1", remove + "2", remove + "3", add + "2 1",
          "requested 2 YG101 0"}},
    };
    CStaffQueryDlg& dialog = show();
    for (const TickCase& tickCase : cases) {
        SCOPED_TRACE(tickCase.name);
        // Each case starts from a fresh single row for YG101 and an empty call list.
        deliverStaff({Staff(1)}, 1);
        m_opener.calls.clear();
        for (int column : tickCase.columns) ClickTick(dialog, 0, column);
        EXPECT_THAT(m_opener.calls, ElementsAreArray(tickCase.calls));
        // Ticks and rows are cleared before hiding, so the next case's reply fills an untouched
        // list.
        dialog.list().ClearChecks();
        dialog.list().clearRows();
        dialog.hide();
        dialog.show();  // a new showing: no rows, no ticks
    }
    // Clicks on the texts, and ticks while no opener is set, call nothing.
    deliverStaff({Staff(1)}, 1);
    m_opener.calls.clear();
    // Column 6 is the mobile text, not a tick, so clicking it must reach no opener call.
    ClickTick(dialog, 0, 6);
    // With no opener set, even a selection tick must call nothing.
    dialog.setOpener(nullptr, 0);
    ClickTick(dialog, 0, 0);
    EXPECT_THAT(m_opener.calls, IsEmpty());
}

TEST_F(StaffListTest, SearchNeedsANameAndWaitsForItsReply) {
    CStaffQueryDlg& dialog = show();
    deliverStaff({Staff(1)}, 1);
    m_sink.packets.clear();

    // An empty name is refused with a message box before anything is sent.
    QTest::mouseClick(&dialog.searchButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.lastText(), utf8("请输入员工姓名"));
    EXPECT_THAT(m_sink.packets, IsEmpty());

    dialog.nameBox().setText(utf8("张"));
    QTest::mouseClick(&dialog.searchButton(), Qt::LeftButton);
    // While a search waits for its reply, the button stays disabled and the list has already been
    // emptied.
    EXPECT_FALSE(dialog.searchButton().isEnabled());
    EXPECT_EQ(dialog.list().rowCount(), 0);
    EXPECT_THAT(staffRequests(), ElementsAre(expectedRequest("*", "张", 0)));

    // An unreadable reply says so and answers the search all the same: the button is free again, and a
    // second reply for the same search joins nothing.
    deliver(TestSupport::CutReplyPacket<Protocol::Command::GetSalesAdvisers>({}, 0, 2));
    EXPECT_EQ(m_boxes.lastText(), utf8("获取业务顾问包解析失败!"));
    EXPECT_TRUE(dialog.searchButton().isEnabled());
    // This search has already been answered by the unreadable reply, so these rows are not taken.
    deliverStaff({Staff(3)}, 1);
    EXPECT_EQ(dialog.list().rowCount(), 0);
    QTest::mouseClick(&dialog.searchButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.searchButton().isEnabled());
    deliverStaff({Staff(4)}, 1);
    // The reply to the second search frees the button again and sets the count from its total.
    EXPECT_TRUE(dialog.searchButton().isEnabled());
    EXPECT_EQ(dialog.countText(), utf8("共1条/已加载1条"));
    // The registration dialog's adviser list (selector 1) is not this window's.
    deliverStaff({Staff(7), Staff(8)}, 2, 1);
    EXPECT_EQ(dialog.list().rowCount(), 1);

    // A request that cannot be sent says so, and frees the button: no reply will come for it.
    m_sink.accept = false;
    QTest::mouseClick(&dialog.searchButton(), Qt::LeftButton);
    EXPECT_EQ(m_boxes.lastText(), utf8("获取业务顾问包发送失败!"));
    EXPECT_TRUE(dialog.searchButton().isEnabled());
}

TEST_F(StaffListTest, TheDepartmentTreeQueriesADepartmentOnceAndDropsTheName) {
    CStaffQueryDlg& dialog = show();
    Protocol::GetDepartmentsReply departments;
    departments.departments.items = {Department("D03", "美发部", ""), Department("D0301", "剪发组", "D03"),
                                     Department("D01", "门店管理部", ""), Department("X1", "无主", "X0")};
    // Department replies are taken under any selector, unlike staff replies.
    deliver(TestSupport::ReplyPacket<Protocol::Command::GetDepartments>(departments, 7));  // any selector
    QTreeWidget& tree = dialog.tree();
    // A single root "部门" holds the top-level departments in reply order. 美发部 comes first and
    // carries 剪发组, while 无主, whose parent X0 is not in the reply, is dropped.
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    EXPECT_EQ(root->text(0), utf8("部门"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->child(0)->text(0), utf8("剪发组"));
    EXPECT_EQ(FindItem(tree, utf8("无主")), nullptr);
    m_sink.packets.clear();

    // Choosing the root when the filter is already "*" sends no request.
    tree.setCurrentItem(root);  // every department, which is the filter already
    EXPECT_THAT(m_sink.packets, IsEmpty());
    dialog.nameBox().setText(utf8("张"));
    dialog.onSearch();
    // Answers the name search before departments are picked.
    deliverStaff({Staff(1)}, 1);
    tree.setCurrentItem(FindItem(tree, utf8("剪发组")));
    // Picking 剪发组 asked with its id and dropped the name "张". Picking it a second time asks
    // nothing.
    dialog.onDepartmentSelected(FindItem(tree, utf8("剪发组")));  // the same department again
    tree.setCurrentItem(root);
    // Three requests in all: the search, the department with "*" for the name, and the root back
    // to no filter.
    EXPECT_THAT(staffRequests(), ElementsAre(expectedRequest("*", "张", 0), expectedRequest("D0301", "*", 0),
                                             expectedRequest("*", "*", 0)));

    // A cut department reply is reported and leaves the existing tree as it was.
    deliver(TestSupport::CutReplyPacket<Protocol::Command::GetDepartments>(departments, 0, 1));
    EXPECT_EQ(m_boxes.lastText(), utf8("库存类别获取包解析失败!"));
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2);
}

// Answers come in the order the pages were asked; a page asked under the filter before the current one is
// dropped, whether the filter changed by a department, a search or a new showing.
TEST_F(StaffListTest, APageAskedUnderAnEarlierFilterNeverJoinsTheList) {
    // Each way of changing the filter while the first page of the previous filter is still
    // unanswered.
    const struct {
        const char* name;
        std::function<void(CStaffQueryDlg&)> changeFilter;
    } cases[] = {
        {"a department", [](CStaffQueryDlg& d) { d.onDepartmentSelected(d.tree().topLevelItem(0)->child(0)); }},
        {"a search",
         [](CStaffQueryDlg& d) {
             d.nameBox().setText(utf8("员工"));
             d.onSearch();
         }},
        {"a new showing",
         [](CStaffQueryDlg& d) {
             d.hide();
             d.show();
         }},
    };
    // One dialog serves all three cases; show() starts each case with a new showing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStaffQueryDlg& dialog = show();
        Protocol::GetDepartmentsReply departments;
        departments.departments.items = {Department("D03", "美发部", "")};
        // A single department gives the tree a child for the department case and for the reconnect
        // steps below.
        deliver(TestSupport::ReplyPacket<Protocol::Command::GetDepartments>(departments, 0));
        c.changeFilter(dialog);  // before the first page of every department has come
        // This reply answers the page asked before the change. It is dropped whole: no rows, no
        // staff, even though its total is 30.
        deliverStaff({Staff(1), Staff(2), Staff(3)}, 30);
        EXPECT_EQ(dialog.list().rowCount(), 0);
        EXPECT_THAT(dialog.staff(), IsEmpty());
        // The next reply belongs to the current filter and alone fills the list and the count.
        deliverStaff({Staff(7)}, 1);
        ASSERT_EQ(dialog.list().rowCount(), 1);
        EXPECT_EQ(dialog.staff()[0].adviserKey, "YG107");
        EXPECT_EQ(dialog.countText(), utf8("共1条/已加载1条"));
        EXPECT_TRUE(dialog.searchButton().isEnabled());

        // A page lost with the connection is waited for no more: the next query's page is the list's.
        QTest::mouseClick(&dialog.nextPageButton(), Qt::LeftButton);  // everything is loaded: nothing asked
        deliver(TestSupport::ReplyPacket<Protocol::Command::GetDepartments>(departments, 0));
        ASSERT_EQ(dialog.tree().topLevelItem(0)->childCount(), 1);
        // Depending on the case, this may ask a page that will never be answered.
        dialog.onDepartmentSelected(dialog.tree().topLevelItem(0));
        // After a lost connection the dialog stops waiting for that page, so the department's page
        // that follows is taken as the list's.
        dialog.onConnectionLost();
        dialog.onDepartmentSelected(dialog.tree().topLevelItem(0)->child(0));
        deliverStaff({Staff(8)}, 1);
        ASSERT_EQ(dialog.list().rowCount(), 1);
        EXPECT_EQ(dialog.staff()[0].adviserKey, "YG108");
        dialog.hide();
    }
}

TEST_F(StaffListTest, PagesAppendBelowUntilTheTotalIsLoaded) {
    CStaffQueryDlg& dialog = show();
    std::vector<SalesAdviser> all;
    for (int n = 0; n < 45; ++n) all.push_back(Staff(n));
    // Cuts [first, end) out of the 45 members, so page(40, 45) is the short last page of 5.
    const auto page = [&](int first, int end) {
        return std::vector<SalesAdviser>(all.begin() + first, all.begin() + end);
    };
    // Answers the first page the showing asked for; the total of 45 tells the list that more pages
    // remain.
    deliverStaff(page(0, 20), 45);
    m_sink.packets.clear();
    QTest::mouseClick(&dialog.nextPageButton(), Qt::LeftButton);
    deliverStaff(page(20, 40), 45);
    QTest::mouseClick(&dialog.nextPageButton(), Qt::LeftButton);
    deliverStaff(page(40, 45), 45);
    EXPECT_EQ(dialog.countText(), utf8("共45条/已加载45条"));
    ASSERT_EQ(dialog.list().rowCount(), 45);
    // Row 44 is the 45th row, shown 1-based.
    EXPECT_EQ(dialog.list().itemText(44, 0), "45");
    EXPECT_EQ(dialog.staff()[44].adviserKey, "YG144");
    QTest::mouseClick(&dialog.nextPageButton(), Qt::LeftButton);  // 60 >= 45: nothing more to load
    EXPECT_FALSE(dialog.nextPageButton().isEnabled());
    // Only the two next pages were asked, at 20 and 40; the first was asked by the showing before
    // the sink was cleared.
    EXPECT_THAT(staffRequests(), ElementsAre(expectedRequest("*", "*", 20), expectedRequest("*", "*", 40)));

    // A tick on a row of a later page names that row's staff member.
    ClickTick(dialog, 30, CStaffQueryDlg::kRequestedColumn);
    EXPECT_THAT(m_opener.calls, ElementsAre("requested 2 YG130 1"));
}

// --- Against the reference back office ---

TEST(LiveStaffListTest, OpenedModallyItShowsTheDemoShopsStaffByDepartment) {
    MemberTests::ensureApplication();
    WexoWidgets::MessageBoxRecorder boxes;
    // Logs in to the reference back office; everything below needs that session.
    E2E::LiveWindowSession live(boxes);
    ASSERT_TRUE(live.loggedIn());
    // The dialog is built on the live session, sender and box recorder instead of the fixture's
    // recorders.
    CStaffQueryDlg dialog(StaffListServices{live.session, *live.sender, boxes});
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CStaffQueryDlg, &dialog);
    live.setMessageOwner(&dialog);
    RecordingOpener opener;
    bool ran = false;
    // openFor runs a modal loop, so the checks run from a zero-delay timer inside that loop and
    // end it with accept(). The flag proves the timer ran at all.
    QTimer::singleShot(0, [&] {
        ran = true;
        dialog.resize(1000, 600);
        // A page is only taken as loaded once both the row count matches and the search button is
        // free, meaning no reply is still pending.
        const auto loaded = [&](int rows) {
            return QTest::qWaitFor(
                [&] { return dialog.list().rowCount() == rows && dialog.searchButton().isEnabled(); }, 10000);
        };
        EXPECT_TRUE(loaded(18));
        EXPECT_EQ(dialog.countText(), utf8("共18条/已加载18条"));
        // Waits for a department nested below 美发部, so the whole tree has arrived before one is
        // picked.
        EXPECT_TRUE(QTest::qWaitFor([&] { return FindItem(dialog.tree(), utf8("烫染组")) != nullptr; }, 10000));
        // 美发部 takes its two groups along: five hairdressers and two colourists.
        dialog.tree().setCurrentItem(FindItem(dialog.tree(), utf8("美发部")));
        EXPECT_TRUE(loaded(7));
        EXPECT_EQ(dialog.list().itemText(0, 5), utf8("张伟"));
        EXPECT_EQ(dialog.list().itemText(0, 8), utf8("剪发组"));
        // On an unselected row the senior tick only removes level 1. Selecting the row then adds
        // level 1 and removes levels 2 and 3, giving the four calls checked after openFor returns.
        ClickTick(dialog, 0, CStaffQueryDlg::kSeniorColumn);
        ClickTick(dialog, 0, CStaffQueryDlg::kSelectColumn);

        QApplication::processEvents();
        const QImage image = dialog.grab().toImage();
        const QString folder = QStringLiteral(WEXO_SCREENSHOT_DIR);
        EXPECT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(image.save(folder + QStringLiteral("/staff-list.png")));
        // A pixel just inside the top-right edge must show the client area colour.
        EXPECT_EQ(QColor(image.pixel(dialog.width() - 3, 5)), QColor(WexoWidgets::kClientAreaColour));
        dialog.accept();
    });
    dialog.openFor(opener, 5);
    EXPECT_TRUE(ran);
    EXPECT_THAT(opener.calls, ElementsAre("remove 5 YG004 1", "add 5 YG004 张伟 1 0", "remove 5 YG004 2",
                                          "remove 5 YG004 3"));
    EXPECT_THAT(boxes.texts(), IsEmpty());
    // Unregistered before the dialog goes out of scope, so a late reply cannot reach a destroyed
    // dialog.
    live.dispatcher.registerHandler(Protocol::ReplyTarget::CStaffQueryDlg, nullptr);
}

}  // namespace
