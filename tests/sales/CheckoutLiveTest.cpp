// Whole sales against the reference back office: three products scanned into the sales window, "+" runs
// the checkout modally, a member found through the lookup window pays from the card balance, and the
// receipt PDF is read back. The back office's balance and stock are read over a second connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "member/CQueryMemberInfo.h"
#include "sales/CPayDlg.h"
#include "sales/CVelmarindoDlg.h"
#include "tests/member/MemberTestKit.h"
#include "tests/sales/LiveCheckoutKit.h"
#include "tests/support/ModalSteps.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

const char* const kCodes[] = {"10001", "10002", "10003"};

using Cashier = TestSupport::ModalSteps;

class CheckoutLiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        m_kit = std::make_unique<SalesTests::LiveCheckoutKit>(1);
        ASSERT_TRUE(m_kit->ready());
        m_window = std::make_unique<CVelmarindoDlg>(m_kit->services(m_kit->hooks()));
        m_window->show();
    }
    void TearDown() override {
        m_window.reset();
        m_kit.reset();
    }

    void scanThreeProducts() {
        for (const char* code : kCodes) {
            const int before = m_window->list().rowCount();
            m_window->codeBox().setText(QString::fromLatin1(code));
            m_window->onCodeEntered();
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->list().rowCount() == before + 1; }, 10000));
        }
    }
    std::optional<long long> balanceFen() { return m_kit->balanceFen(); }
    std::vector<double> stocks() {
        std::vector<double> quantities;
        for (const char* code : kCodes) quantities.push_back(m_kit->stockOf(code));
        return quantities;
    }
    long long memberDueFen() const { return SalesTests::LiveCheckoutKit::memberDueFen(m_window->saleLines()); }
    QPushButton& okButton() const { return m_kit->okButton(); }
    std::vector<Cashier::Step> findMemberSteps() { return m_kit->findMemberSteps(); }
    Cashier::Step press(std::function<void()> action) { return Cashier::press(std::move(action)); }
    Cashier::Step waitFor(std::function<bool()> condition) { return condition; }

    std::unique_ptr<SalesTests::LiveCheckoutKit> m_kit;
    std::unique_ptr<CVelmarindoDlg> m_window;
};

TEST_F(CheckoutLiveTest, AMemberPaysThreeLinesFromTheCardBalanceAndTheReceiptShowsBothStubs) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(balanceBefore);

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back([this] {
        // The checkout with the member found, for the screenshot.
        QApplication::processEvents();
        const QString dir = QStringLiteral(WEXO_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        QPixmap shot(m_kit->checkout->width() + m_kit->lookup->width(),
                     std::max(m_kit->checkout->height(), m_kit->lookup->height()));
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, m_kit->checkout->grab());
        if (m_kit->lookup->isVisible()) painter.drawPixmap(m_kit->checkout->width(), 150, m_kit->lookup->grab());
        painter.end();
        shot.save(dir + "/checkout-member.png");
        return true;
    });
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_THAT(m_kit->boxes.texts(), IsEmpty());

    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(m_window->totalBox().text(), "0.00");
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - 1, 1e-3) << i;

    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    const std::string text = SalesTests::LiveCheckoutKit::pdfText(*m_window->lastReceipt()->pdfPath);
    char due[32], balance[32];
    std::snprintf(due, sizeof due, "消费金额：￥%0.2f", double(dueFen) / 100);
    std::snprintf(balance, sizeof balance, "账户余额：￥%0.2f", double(*balanceBefore - dueFen) / 100);
    const size_t memberStub = text.find("会员存根"), merchantStub = text.find("商户存根");
    ASSERT_NE(memberStub, std::string::npos) << text;
    ASSERT_NE(merchantStub, std::string::npos) << text;
    EXPECT_LT(memberStub, merchantStub);
    for (const std::string& stub :
         {text.substr(memberStub, merchantStub - memberStub), text.substr(merchantStub)}) {
        EXPECT_THAT(stub, HasSubstr("会员：张伟"));
        EXPECT_THAT(stub, HasSubstr(due));
        EXPECT_THAT(stub, HasSubstr(balance));
        EXPECT_THAT(stub, HasSubstr("卡金支付"));
    }
}

TEST_F(CheckoutLiveTest, AStockOutRefusedOnceThenAcceptedBooksOnePayment) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(m_kit->live->server.injectFault("STOCK_OUT", "result=3"));

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    steps.push_back(waitFor([this] { return !m_kit->boxes.texts().isEmpty() && okButton().isEnabled(); }));
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_EQ(m_kit->boxes.texts(), QStringList{utf8("库存不足!")});
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - 1, 1e-3) << i;
}

TEST_F(CheckoutLiveTest, ADoubleClickOnOkBooksOnePayment) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();

    std::vector<Cashier::Step> steps = findMemberSteps();
    // A double click as the window system delivers it: press, release, double-click press, release.
    steps.push_back(press([this] {
        QTest::mouseClick(&okButton(), Qt::LeftButton);
        QTest::mouseDClick(&okButton(), Qt::LeftButton);
        QTest::mouseRelease(&okButton(), Qt::LeftButton);
    }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_THAT(m_kit->boxes.texts(), IsEmpty()) << m_kit->boxes.texts().join("|").toStdString();
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
}

}  // namespace
