// The membership console: its menu as the session's rights leave it, what the commands do, and where and
// how the window sits.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include "widgets/ControlIds.h"

#include "app/CLogoDlg.h"
#include "app/ConsoleMenu.h"
#include "app/WindowSuite.h"
#include "tests/app/AppTestSupport.h"

using namespace AppTest;
using App::CLogoDlg;
using namespace App::ConsoleCommand;

namespace {

// Stands in for the browser: while it is registered as the handler, QDesktopServices passes each
// http URL to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

class ConsoleTest : public ShellTest {
protected:
    // Reuses an application made earlier in the test, so adopted dialogs or custom options stay;
    // otherwise it makes one that records requests. The rights are set before the console is
    // built, because the console fills its menu from them.
    CLogoDlg& openConsole(uint32_t rights, uint32_t rights2, const std::string& functionCodes) {
        App::CVelmarindoApp& app = m_app ? *m_app : makeApp(true);
        app.session().menuRights = rights;
        app.session().menuRights2 = rights2;
        app.session().functionCodes = functionCodes;
        app.setCashierMode(App::CashierMode::kMembershipConsole);
        m_console = std::make_unique<CLogoDlg>(app);
        return *m_console;
    }
    static std::vector<std::string> captions(CLogoDlg& console) {
        std::vector<std::string> texts;
        for (QAction* action : console.popupMenu().actions()) texts.push_back(action->text().toStdString());
        return texts;
    }
    // The console is built on the application, so it is destroyed before ShellTest::TearDown drops
    // the application.
    void TearDown() override {
        m_console.reset();
        ShellTest::TearDown();
    }
    std::unique_ptr<CLogoDlg> m_console;
};

TEST_F(ConsoleTest, MenuItemsFollowTheRights) {
    struct Case {
        uint32_t rights;
        uint32_t rights2;
        std::string functionCodes;
        std::vector<std::string> items;
    };
    // The four items every console shows, after the ones that rights enable.
    const std::vector<std::string> always{"重打小票", "后台管理", "系统设置", "退出系统"};
    auto with = [&](std::vector<std::string> first) {
        first.insert(first.end(), always.begin(), always.end());
        return first;
    };
    // Each single bit enables one item. Function code 112 in the comma-separated list enables the
    // course item, while 111 and 113 enable nothing. The full masks show every item in a fixed
    // order, ahead of the four fixed ones.
    const Case cases[] = {
        {0, 0, "", always},
        {0, 0, "111,113", always},
        {0x1, 0, "", with({"会员开卡"})},
        {0x2, 0, "", with({"会员消费"})},
        {0x10, 0, "", with({"积分兑换"})},
        {0x20, 0, "", with({"会员充值"})},
        {0x20000000, 0, "", with({"赠送积分"})},
        {0x8000000, 0, "", with({"签入签退"})},
        {0, 0x400, "", with({"预定套餐"})},
        {0, 0x800, "", with({"套餐消费"})},
        {0x400000, 0, "", with({"购买次数"})},
        {0x800000, 0, "", with({"次卡消费"})},
        {0, 0, "101,112", with({"课程消费"})},
        // menuRights2 bits do nothing in menuRights and the other way round.
        {0xC00, 0x1 | 0x2 | 0x10 | 0x20, "", always},
        {0xFFFFFFFF, 0xFFFFFFFF, "112",
         with({"会员开卡", "会员消费", "积分兑换", "会员充值", "赠送积分", "签入签退", "预定套餐", "套餐消费",
               "购买次数", "次卡消费", "课程消费"})},
    };
    for (const Case& c : cases) {
        CLogoDlg& console = openConsole(c.rights, c.rights2, c.functionCodes);
        EXPECT_EQ(captions(console), c.items)
            << std::hex << c.rights << " " << c.rights2 << " " << c.functionCodes;
    }
}

TEST_F(ConsoleTest, ActionsCarryTheirCommandIds) {
    CLogoDlg& console = openConsole(0xFFFFFFFF, 0xFFFFFFFF, "112");
    std::vector<int> commands;
    for (QAction* action : console.popupMenu().actions()) commands.push_back(action->data().toInt());
    // Each action's data holds its command id, listed here in menu order for the full menu.
    EXPECT_EQ(commands, (std::vector<int>{32778, 32771, 32772, 32776, 32777, 32780, 32782, 32781, 32785,
                                          32783, 32786, 32790, 32774, 32779, 32775}));
}

TEST_F(ConsoleTest, BackOfficeOpensItsLoginPageInTheBrowser) {
    UrlCatcher catcher;
    // Registered before the trigger so the URL reaches the catcher instead of a browser, and
    // unregistered afterwards so later tests are not affected.
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    CLogoDlg& console = openConsole(0, 0, "");
    m_app->uploadHost() = "shop.example.test:8080";
    console.menuAction(kBackOffice)->trigger();
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0].toString(), "http://shop.example.test:8080/corp/login.jsp");
    QDesktopServices::unsetUrlHandler("http");
    // When a back-office URL is given, it wins over the host argument, and corp/login.jsp is
    // appended to it.
    EXPECT_EQ(App::BackOfficeLoginUrl({"", "", "http://office.test:9180/"}, "ignored"),
              "http://office.test:9180/corp/login.jsp");
}

TEST_F(ConsoleTest, ExitEndsTheConsoleAndTheMissingDialogsSaySo) {
    CLogoDlg& console = openConsole(0x1, 0, "");
    console.show();
    // Settings, reprint and open card each show the same box text and leave the console open; only
    // exit hides it, with a rejected result.
    console.menuAction(kSettings)->trigger();
    console.menuAction(kReprint)->trigger();
    console.menuAction(kOpenCard)->trigger();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"该功能尚未开放", "该功能尚未开放", "该功能尚未开放"}));
    EXPECT_TRUE(console.isVisible());
    console.menuAction(kExit)->trigger();
    EXPECT_FALSE(console.isVisible());
    EXPECT_EQ(console.result(), QDialog::Rejected);
}

// A dialog handed to the application object opens from its menu item.
class OpenedOnce : public QDialog {
public:
    int runs = 0;
    // exec is overridden so the menu item's modal run returns at once and is counted.
    int exec() override {
        ++runs;
        return Accepted;
    }
};

TEST_F(ConsoleTest, AdoptedDialogsOpenFromTheMenu) {
    App::CVelmarindoApp& app = makeApp(true);
    auto recharge = std::make_unique<OpenedOnce>();
    OpenedOnce* rechargeDialog = recharge.get();
    // The dialog adopted for the recharge reply target is the one the recharge item opens, run
    // once, with no box shown.
    app.adoptDialog(Protocol::ReplyTarget::CInMoneyDlg, std::move(recharge));
    CLogoDlg& console = openConsole(0x20, 0, "");
    console.menuAction(kRecharge)->trigger();
    EXPECT_EQ(rechargeDialog->runs, 1);
    EXPECT_TRUE(m_boxes.boxes().empty());
}

// The windows of the layers above, as far as the console's start uses them.
class ListingSuite : public App::WindowSuite {
public:
    void constructBusinessDialogs(App::CVelmarindoApp&) override {}
    std::unique_ptr<QDialog> createMainWindow(int, App::CVelmarindoApp&) override { return nullptr; }
    std::unique_ptr<QDialog> createSettingsDialog(App::CVelmarindoApp&, QWidget*) override { return nullptr; }
    void listUnresolvedBookings(App::CVelmarindoApp&, QWidget* owner) override { owners.push_back(owner); }
    std::vector<QWidget*> owners;
};

TEST_F(ConsoleTest, TheUnresolvedBookingsAreListedOnceTheConsoleIsUp) {
    ListingSuite suite;
    App::AppOptions options;
    options.connectionFolder = m_folder.string();
    options.messageBoxes = &m_boxes;
    options.windows = &suite;
    // Built by hand because makeApp cannot pass a window suite; openConsole then reuses this
    // object.
    m_app = std::make_unique<App::CVelmarindoApp>(std::move(options));
    CLogoDlg& console = openConsole(0, 0, "");
    EXPECT_TRUE(suite.owners.empty());
    console.show();
    // The listing follows the first show without blocking it, so the test waits up to 10 s. Hiding
    // and showing again must not list a second time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !suite.owners.empty(); }, 10000));
    console.hide();
    console.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(suite.owners, std::vector<QWidget*>{&console}) << "at the first showing only";
}

TEST_F(ConsoleTest, ABorderlessTopMostToolWindowAtTheTopRight) {
    CLogoDlg& console = openConsole(0, 0, "");
    console.show();
    const Qt::WindowFlags flags = console.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(console.windowType(), Qt::Tool);
    EXPECT_TRUE(console.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(console.size(), console.picture().size());
    EXPECT_FALSE(console.picture().isNull());
    EXPECT_TRUE(console.picture().hasAlphaChannel());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(console.frameGeometry().right(), screen.right());
    EXPECT_EQ(console.frameGeometry().top(), screen.top() + 100);
    // Whatever the screen.
    for (const QRect& other :
         {QRect(0, 0, 800, 600), QRect(-1920, 0, 1920, 1080), QRect(100, 50, 3840, 2160)}) {
        // topRightPlacement works for any screen rectangle, including one at negative x: for
        // 800x600 at 0,0 and a window W wide, x is 800 - W and y is 100.
        const QPoint at = CLogoDlg::topRightPlacement(other, console.size());
        EXPECT_EQ(at.x() + console.width() - 1, other.right());
        EXPECT_EQ(at.y(), other.top() + 100);
    }
}

TEST_F(ConsoleTest, TheLeftButtonDragsThePictureAround) {
    CLogoDlg& console = openConsole(0, 0, "");
    console.show();
    const QPoint start = console.pos();
    const QPointF grab(20, 30);
    auto send = [&](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // Events go straight to the console with both local and global positions, and the drag
        // follows the global movement. A press, a move of (-300, 150) with the left button held,
        // then a release, move the window by exactly that offset.
        QMouseEvent event(type, console.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&console, &event);
    };
    const QPointF pressedAt = console.mapToGlobal(grab);
    send(QEvent::MouseButtonPress, pressedAt, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, pressedAt + QPointF(-300, 150), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, pressedAt + QPointF(-300, 150), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(console.pos(), start + QPoint(-300, 150));
    // Moving without the button does not drag.
    send(QEvent::MouseMove, pressedAt, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(console.pos(), start + QPoint(-300, 150));
}

TEST_F(ConsoleTest, TheHiddenOkButtonStaysHidden) {
    CLogoDlg& console = openConsole(0, 0, "");
    console.show();
    // The hidden OK button exists under its control id but is not shown along with the console.
    QWidget* ok = WexoWidgets::findControl(console, CLogoDlg::kHiddenOk);
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isVisible());
}

}  // namespace

#include "CLogoDlgTest.moc"
