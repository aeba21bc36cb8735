// The consumption items payment against the reference back office: a member's bill of three items with two
// staff paid from the card balance, and the faults of the two-step booking (an ITEM_STOCK_OUT refused, one
// answered after Cancel, answers lost with the connection). Whatever happens, one CONSUME per bill and the
// items booked out once; the back office's rows are read from its data file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "member/BookingJournal.h"
#include "member/CQueryMemberInfo.h"
#include "sales/CItemCsumDlg.h"
#include "testkit/protocol/BackOfficeData.h"
#include "testkit/widgets/LiveWindowSession.h"
#include "testkit/widgets/MemberTestKit.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

constexpr char kCard[] = "100001";  // 张伟, a 金卡 with 1000.00, password 123456
constexpr int kWait = 15000;

Protocol::ServiceItem item(const char* key, const char* name, float retailYuan) {
    Protocol::ServiceItem item;
    item.itemKey = key;
    item.itemName = name;
    item.retailPrice = retailYuan;
    return item;
}

class ItemPaymentLiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        QDir(m_folder.path()).mkpath("receipts");
        std::ofstream(m_folder.filePath("pelgo.ini").toStdString())
            << "[SYS_CHECK]\nRECEIPT_PDF_DIR=" << m_folder.filePath("receipts").toStdString() << "\n";
        m_live = std::make_unique<E2E::LiveWindowSession>(
            m_boxes, std::vector<std::string>{"--photos", m_folder.filePath("photos").toStdString(), "--db",
                                              database()});
        ASSERT_TRUE(m_live->loggedIn());
        m_lookup = std::make_unique<Member::CQueryMemberInfo>(
            Member::LookupWindowServices{m_live->session, *m_live->sender, m_boxes,
                                         [this] { return m_live->uploadHost; }, [] { return 3; }});
        m_lookup->setPhotoFetcher([](const std::string&, const std::string&) { return false; });
        Member::MemberDialogServices services{m_live->session, *m_live->sender, m_boxes,   *m_lookup,
                                              m_userName,      m_rules,         m_terminal};
        services.journalFolder = journalFolder();
        m_payment = std::make_unique<CItemCsumDlg>(services);
        m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, m_lookup.get());
        m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CItemCsumDlg, m_payment.get());

        // A haircut and a wash at the 金卡's 8.5, and a bottle of shampoo from the shop's stock at 9.5; the
        // haircut by a senior stylist the customer asked for, the wash by a middle one.
        m_bill.add(item("XM0001", "男士精剪", 38.0f), 1, 8.5);
        m_bill.add(item("XM0003", "洗剪吹", 48.0f), 1, 8.5);
        m_bill.add(item("XM0021", "多效修护洗发露", 59.9f), 1, 9.5);
        ASSERT_TRUE(m_bill.addStaff(0, {"YG004", "张伟", 1, 1}));
        ASSERT_TRUE(m_bill.addStaff(1, {"YG005", "刘洋", 2, 0}));
        m_balanceBefore = balanceFen();
        m_stockBefore = shampooStock();
    }
    void TearDown() override {
        if (HasFailure()) std::printf("boxes: %s\n", m_boxes.texts().join(" | ").toStdString().c_str());
        if (m_live) {
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CItemCsumDlg, nullptr);
        }
        m_payment.reset();
        m_lookup.reset();
        m_live.reset();
        QDir::setCurrent(m_previousFolder);
    }

    std::string database() const { return m_folder.filePath("back-office.db").toStdString(); }
    std::string journalFolder() const { return m_folder.filePath("journal").toStdString(); }
    // The first column of the first row of `statement` on the back office's data file, or -1.
    long long sql(const std::string& statement) const { return E2E::QueryInt(database(), statement); }
    long long balanceFen() const {
        return sql(std::string("SELECT balance_fen FROM members WHERE card_number = '") + kCard + "'");
    }
    long long shampooStock() const {
        return sql("SELECT quantity_milli FROM product_stock WHERE shop_code = 'S01' AND product = "
                   "(SELECT product FROM service_items WHERE item_code = '5001')");
    }
    long long consumeRows() const { return sql("SELECT COUNT(*) FROM member_bookings WHERE kind = 'consume'"); }
    long long itemsOutRows() const { return sql("SELECT COUNT(*) FROM item_stock_outs"); }
    std::vector<std::string> journal() const {
        std::vector<std::string> lines;
        for (const Member::JournalEntry& e : Member::BookingJournal(journalFolder()).readAll())
            lines.push_back(e.step + ":" + e.result);
        return lines;
    }

    QLineEdit& edit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_payment, id); }
    QPushButton& okButton() const { return *WexoWidgets::findControl<QPushButton>(*m_payment, 1); }

    // The counter's "结账" with the member's card typed: the dialog opens, looks the card up, and the
    // cashier types the password.
    void openForMember() {
        m_payment->resetBill(m_bill.lines(), m_bill.id(), kCard, Member::kCardBalancePayment, nullptr,
                             [this](const PaidBill& bill) { m_closed.push_back(bill); });
        m_payment->show();
        QApplication::setActiveWindow(m_payment.get());
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_lookup->selectedRecord() != nullptr; }, kWait));
        edit(CItemCsumDlg::kPasswordEdit).setText("123456");
    }
    bool waitForClosed(size_t count) {
        return QTest::qWaitFor([&] { return m_closed.size() == count; }, kWait);
    }
    // What the main window's supervisor does on a loss: tell the dialog, reconnect, tell it again.
    void reconnectAfterLoss() {
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_live->losses() > 0; }, kWait));
        m_payment->onConnectionLost();
        ASSERT_TRUE(m_live->reconnect());
        m_payment->onConnectionBack();
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::string m_userName = "cashier";
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    WexoWidgets::MessageBoxRecorder m_boxes;
    std::unique_ptr<E2E::LiveWindowSession> m_live;
    std::unique_ptr<Member::CQueryMemberInfo> m_lookup;
    std::unique_ptr<CItemCsumDlg> m_payment;
    ServiceBill m_bill;
    std::vector<PaidBill> m_closed;
    long long m_balanceBefore = 0;
    long long m_stockBefore = 0;
};

TEST_F(ItemPaymentLiveTest, AMemberPaysThreeItemsWithTwoStaffFromTheCardBalance) {
    const long long due = 3230 + 4080 + 5691;
    ASSERT_EQ(m_bill.totalFen(), due);
    openForMember();
    EXPECT_EQ(edit(CItemCsumDlg::kDueBox).text(), "130.01");
    QTest::mouseClick(&okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForClosed(1));
    EXPECT_TRUE(m_boxes.texts().isEmpty());

    EXPECT_EQ(balanceFen(), m_balanceBefore - due);
    EXPECT_EQ(shampooStock(), m_stockBefore - 1000);
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(itemsOutRows(), 1);
    EXPECT_EQ(sql("SELECT amount_fen FROM item_stock_outs"), due);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM item_stock_out_staff WHERE commission_fen > 0"), 2);
    // The senior stylist's 20 % of 32.30 on the haircut.
    EXPECT_EQ(sql("SELECT commission_fen FROM item_stock_out_staff WHERE staff_key = 'YG004'"), 646);
    EXPECT_EQ(sql("SELECT member_id FROM item_stock_outs"),
              sql(std::string("SELECT id FROM members WHERE card_number = '") + kCard + "'"));
    EXPECT_EQ(std::llround(m_closed[0].reply.balanceAfter * 100), m_balanceBefore - due);
    EXPECT_EQ(m_closed[0].memberName, "张伟");
    EXPECT_TRUE(m_closed[0].itemsOut);
}

// The shop runs out of the shampoo while the bill is paid: the payment stays booked, the items are refused;
// once the stock is back OK sends the same items again, and the payment stays one.
TEST_F(ItemPaymentLiveTest, ARefusedItemStockOutIsSentAgainAndThePaymentStaysOne) {
    const std::string setShampooStock =
        "UPDATE product_stock SET quantity_milli = %lld WHERE shop_code = 'S01' AND product = "
        "(SELECT product FROM service_items WHERE item_code = '5001')";
    const auto setStock = [&](long long milli) {
        char statement[256];
        std::snprintf(statement, sizeof statement, setShampooStock.c_str(), milli);
        (void)sql(statement);
        ASSERT_EQ(shampooStock(), milli);
    };
    setStock(0);
    openForMember();
    QTest::mouseClick(&okButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_boxes.texts().isEmpty() && okButton().isEnabled(); }, kWait));
    EXPECT_EQ(m_boxes.texts(), QStringList{utf8("库存不足!")});
    EXPECT_EQ(balanceFen(), m_balanceBefore - m_bill.totalFen()) << "the payment stays booked";
    EXPECT_EQ(itemsOutRows(), 0);
    EXPECT_TRUE(m_payment->holdsBill(m_bill.id()));

    setStock(m_stockBefore);
    QTest::mouseClick(&okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForClosed(1));
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(itemsOutRows(), 1);
    EXPECT_EQ(balanceFen(), m_balanceBefore - m_bill.totalFen());
    EXPECT_EQ(shampooStock(), m_stockBefore - 1000);
    EXPECT_EQ(journal(), (std::vector<std::string>{"CONSUME:sent", "CONSUME:booked", "ITEM_STOCK_OUT:sent",
                                                   "ITEM_STOCK_OUT:refused", "ITEM_STOCK_OUT:sent",
                                                   "ITEM_STOCK_OUT:completed"}));
}

TEST_F(ItemPaymentLiveTest, AnAnswerAfterCancelClosesItsOwnBill) {
    ASSERT_TRUE(m_live->server.injectFault("ITEM_STOCK_OUT", "delay=1500"));
    openForMember();
    QTest::mouseClick(&okButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_payment->itemsOutPending(); }, kWait));
    m_payment->reject();
    EXPECT_FALSE(m_payment->isVisible());
    EXPECT_TRUE(m_payment->holdsBill(m_bill.id()));

    ASSERT_TRUE(waitForClosed(1));
    EXPECT_FALSE(m_closed[0].dialogShown);
    EXPECT_EQ(m_closed[0].billId, m_bill.id());
    EXPECT_FALSE(m_payment->holdsBill(m_bill.id()));
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(itemsOutRows(), 1);
    EXPECT_EQ(balanceFen(), m_balanceBefore - m_bill.totalFen());
}

// The ITEM_STOCK_OUT was booked and its answer lost with the connection: OK sends it again, and the back
// office answers it as done without booking the items twice.
TEST_F(ItemPaymentLiveTest, AnItemStockOutLostAfterTheCommitGoesAgainAndBooksOnce) {
    ASSERT_TRUE(m_live->server.injectFault("ITEM_STOCK_OUT", "drop-after-commit"));
    openForMember();
    QTest::mouseClick(&okButton(), Qt::LeftButton);
    reconnectAfterLoss();
    ASSERT_TRUE(QTest::qWaitFor([this] { return okButton().isEnabled(); }, kWait));
    QTest::mouseClick(&okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForClosed(1));
    EXPECT_TRUE(m_closed[0].itemsOut);
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(itemsOutRows(), 1);
    EXPECT_EQ(shampooStock(), m_stockBefore - 1000);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM item_stock_out_staff"), 2);
}

// The CONSUME was booked and its answer lost: nothing is sent on its own; the cashier, shown the balance
// fetched afresh, says it was paid, and the bill closes with the slip and the items not out.
TEST_F(ItemPaymentLiveTest, AConsumeLostAfterTheCommitIsPutToTheCashierNeverSentTwice) {
    ASSERT_TRUE(m_live->server.injectFault("CONSUME", "drop-after-commit"));
    m_boxes.scriptAnswers({WexoWidgets::MessageAnswer::Yes});
    openForMember();
    QTest::mouseClick(&okButton(), Qt::LeftButton);
    reconnectAfterLoss();
    ASSERT_TRUE(waitForClosed(1));
    EXPECT_FALSE(m_closed[0].itemsOut);
    ASSERT_FALSE(m_boxes.boxes().empty());
    char sent[64];
    std::snprintf(sent, sizeof sent, "发送的金额：￥%0.2f", double(m_bill.totalFen()) / 100);
    EXPECT_THAT(m_boxes.boxes().front().text.toStdString(), HasSubstr(sent));
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(itemsOutRows(), 0);
    EXPECT_EQ(balanceFen(), m_balanceBefore - m_bill.totalFen());
    EXPECT_EQ(journal(), (std::vector<std::string>{"CONSUME:sent", "CONSUME:unknown", ":paid"}));
}

}  // namespace
