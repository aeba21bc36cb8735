// The service counter against the reference back office: items typed by code, the member found in the
// member box with the card's item discounts, staff chosen in the staff list, "结账" through the consumption
// items payment from the card balance; the balance, the commission rows and the stock change once, and the
// receipt comes out as a PDF. The screenshot shows the counter with the member and the staff.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <memory>
#include <string>

#include "member/CStaffQueryDlg.h"
#include "sales/CItemCsumDlg.h"
#include "sales/CServiceTouchDlg.h"
#include "testkit/widgets/MemberTestKit.h"
#include "testkit/widgets/ModalSteps.h"
#include "tests/sales/LiveCheckoutKit.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using TestSupport::ModalSteps;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Drives one member checkout at the service counter against the live back office that
// LiveCheckoutKit connects to, and waits up to kWait milliseconds for each reply. SetUp builds the
// payment dialog and the staff list. It registers both with the reply dispatcher and also returns
// them from the window's businessDialog hook, so replies and the window's own lookups reach the
// same objects. The test enters three codes, loads the member and picks staff through chooseStaff.
// It then answers the payment dialog through ModalSteps while the checkout tile is clicked, and
// afterwards checks the balance, the database rows, the stock and the receipt. TearDown takes the
// pieces down in reverse order.
constexpr int kWait = 15000;

class ServiceCounterLiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        // If the kit could not reach the back office, SetUp stops here before any kit member is
        // used, and the test body does not run.
        m_kit = std::make_unique<SalesTests::LiveCheckoutKit>(3);
        ASSERT_TRUE(m_kit->ready());
        E2E::LiveWindowSession& live = *m_kit->live;
        Member::MemberDialogServices services{live.session, *live.sender,   m_kit->boxes,  *m_kit->lookup,
                                              m_kit->userName, m_kit->rules, m_kit->terminal};
        // The payment dialog and the window are given the same journal folder inside the kit's
        // folder.
        services.journalFolder = m_kit->folder.filePath("journal").toStdString();
        m_payment = std::make_unique<CItemCsumDlg>(services);
        m_staffList = std::make_unique<Member::CStaffQueryDlg>(
            Member::StaffListServices{live.session, *live.sender, m_kit->boxes});
        // Replies for these two targets go to the dialogs built here; TearDown removes these
        // registrations before the dialogs are destroyed.
        live.dispatcher.registerHandler(Protocol::ReplyTarget::CItemCsumDlg, m_payment.get());
        live.dispatcher.registerHandler(Protocol::ReplyTarget::CStaffQueryDlg, m_staffList.get());

        SalesWindowHooks hooks = m_kit->hooks();
        // The window asks this hook for the dialog behind a reply target; any other target gets
        // null.
        hooks.businessDialog = [this](Protocol::ReplyTarget target) -> QDialog* {
            switch (target) {
                case Protocol::ReplyTarget::CItemCsumDlg:
                    return m_payment.get();
                case Protocol::ReplyTarget::CStaffQueryDlg:
                    return m_staffList.get();
                case Protocol::ReplyTarget::CQueryMemberInfo:
                    return m_kit->lookup.get();
                default:
                    return nullptr;
            }
        };
        hooks.journalFolder = services.journalFolder;
        // The flag is set on the session before the window is built, so the window sees it from
        // the start.
        m_kit->live->session.modeFlags |= CServiceTouchDlg::kStaffColumnsFlag;
        m_window = std::make_unique<CServiceTouchDlg>(m_kit->services(hooks));
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1280, 760);
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        // The window is ready once its first items reply has filled the item list.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !m_window->items().empty(); }, kWait));
    }
    void TearDown() override {
        // On failure the texts of all message boxes are printed, so a failing run shows what the
        // window told the user.
        if (HasFailure()) std::printf("boxes: %s\n", m_kit->boxes.texts().join(" | ").toStdString().c_str());
        // The window goes first, then the dispatcher registrations, then the dialogs, so no
        // registered pointer outlives its dialog.
        m_window.reset();
        if (m_kit && m_kit->live) {
            m_kit->live->dispatcher.registerHandler(Protocol::ReplyTarget::CItemCsumDlg, nullptr);
            m_kit->live->dispatcher.registerHandler(Protocol::ReplyTarget::CStaffQueryDlg, nullptr);
        }
        m_payment.reset();
        m_staffList.reset();
        m_kit.reset();
    }

    // Enter in the code box, then the bill's line count reaches `lines`.
    bool enterCode(const char* code, int lines) {
        m_window->codeEdit().setText(QString::fromLatin1(code));
        QTest::keyClick(&m_window->codeEdit(), Qt::Key_Return);
        // Each code adds one line, so the wait is for the exact count; a code that found nothing
        // leaves the count short and times out after kWait.
        return QTest::qWaitFor([&] { return int(m_window->bill().lines().size()) == lines; }, kWait);
    }
    // The "操作" cell of line `line` opens the staff list; while it shows, `ticks` come back as its calls.
    void chooseStaff(int line, std::function<void()> ticks) {
        // The single step returns false until the staff list is showing; then it runs the ticks
        // and closes the list with reject.
        ModalSteps steps({[this, ticks] {
            if (!m_staffList->isVisible()) return false;
            ticks();
            m_staffList->reject();
            return true;
        }});
        WexoWidgets::CListCtrlCl& list = m_window->billList();
        const QModelIndex cell = list.model()->index(line, CServiceTouchDlg::kChooseStaffColumn);
        // Clicking the centre of the cell's visual rectangle is what opens the list for that line.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(cell).center());
        EXPECT_TRUE(steps.finished());
    }
    // Looks up a line edit of the payment dialog by its control id.
    QLineEdit& paymentEdit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_payment, id); }

    std::unique_ptr<SalesTests::LiveCheckoutKit> m_kit;
    std::unique_ptr<CItemCsumDlg> m_payment;
    std::unique_ptr<Member::CStaffQueryDlg> m_staffList;
    std::unique_ptr<CServiceTouchDlg> m_window;
};

TEST_F(ServiceCounterLiveTest, AMembersBillWithStaffIsPaidFromTheCardBalanceOnceWithItsReceipt) {
    // A haircut, a wash and a bottle of shampoo; then the gold card member: 8.5 on the services, 9.5 on the
    // shampoo.
    ASSERT_TRUE(enterCode("1001", 1));
    ASSERT_TRUE(enterCode("1003", 2));
    ASSERT_TRUE(enterCode("5001", 3));
    // Member prices need the discount table, so the member is entered only after the discounts
    // have arrived.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_window->discounts().empty(); }, kWait));
    m_window->memberEdit().setText(QString::fromLatin1(SalesTests::kMemberCard));
    m_window->onMemberLeft();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->member().has_value(); }, kWait));
    // These are the three lines at gold card prices: 3230 + 4080 + 5691 = 13001 fen, which the
    // total box shows as 130.01.
    const long long dueFen = 3230 + 4080 + 5691;
    EXPECT_EQ(m_window->bill().totalFen(), dueFen);
    EXPECT_EQ(m_window->totalBox().text(), "130.01");

    chooseStaff(0, [this] { m_window->addStaff(0, "YG004", "张伟", 1, 1); });
    chooseStaff(1, [this] { m_window->addStaff(1, "YG005", "刘洋", 2, 0); });
    EXPECT_EQ(m_window->billList().itemText(0, CServiceTouchDlg::kStaffColumn), utf8("张伟 大工 点客"));
    EXPECT_EQ(m_window->billList().itemText(1, CServiceTouchDlg::kStaffColumn), utf8("刘洋 中工 轮流"));

    // Pending paint events run first, so the grab shows the filled bill.
    QApplication::processEvents();
    const QString shots = QStringLiteral(WEXO_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    EXPECT_TRUE(m_window->grab().save(shots + "/service-counter-member-staff.png"));

    // The balance and the consume rows are read before paying, so the checks below measure only
    // this checkout.
    const std::optional<long long> balanceBefore = m_kit->balanceFen();
    ASSERT_TRUE(balanceBefore);
    const long long consumesBefore = m_kit->consumeRows();
    // The first step waits until three things hold: the payment dialog shows, the member record is
    // selected and the due box holds the bill's total. Only then does the press step type the
    // password and click the button with control id 1.
    ModalSteps cashier({[this] {
                            if (!m_payment->isVisible() || m_kit->lookup->selectedRecord() == nullptr)
                                return false;
                            return paymentEdit(CItemCsumDlg::kDueBox).text() == "130.01";
                        },
                        ModalSteps::press([this] {
                            paymentEdit(CItemCsumDlg::kPasswordEdit).setText("123456");
                            QTest::mouseClick(WexoWidgets::findControl<QPushButton>(*m_payment, 1),
                                              Qt::LeftButton);
                        })});
    QTest::mouseClick(&m_window->checkoutTile(), Qt::LeftButton);
    // The bill empties once payment is done; cashier.finished then shows that both steps ran.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->bill().lines().empty(); }, kWait));
    EXPECT_TRUE(cashier.finished());
    // No message box came up during the whole checkout.
    EXPECT_THAT(m_kit->boxes.texts(), IsEmpty());

    // The card paid the due exactly once: the balance drops by 13001 fen and there is one new
    // consume row. There is also one stock-out row for the full amount and one commission row for
    // each of the two staffed lines.
    EXPECT_EQ(m_kit->balanceFen(), *balanceBefore - dueFen);
    EXPECT_EQ(m_kit->consumeRows(), consumesBefore + 1);
    EXPECT_EQ(m_kit->sql("SELECT COUNT(*) FROM item_stock_outs"), 1);
    EXPECT_EQ(m_kit->sql("SELECT amount_fen FROM item_stock_outs"), dueFen);
    EXPECT_EQ(m_kit->sql("SELECT COUNT(*) FROM item_stock_out_staff WHERE commission_fen > 0"), 2);

    ASSERT_TRUE(m_window->lastReceipt().has_value());
    ASSERT_TRUE(m_window->lastReceipt()->pdfPath.has_value());
    // The receipt text is read from the PDF that the checkout wrote.
    const std::string receipt = SalesTests::LiveCheckoutKit::pdfText(*m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(receipt, HasSubstr(utf8("男士精剪").toStdString()));
    EXPECT_THAT(receipt, HasSubstr("130.01"));
}

}  // namespace
