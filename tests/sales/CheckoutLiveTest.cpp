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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "member/CQueryMemberInfo.h"
#include "sales/CPayDlg.h"
#include "sales/CVelmarindoDlg.h"
#include "tests/member/MemberTestKit.h"
#include "tests/support/ModalSteps.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

constexpr char kCard[] = "100001";  // 张伟, balance 1000.00, password 123456
const char* const kCodes[] = {"10001", "10002", "10003"};

std::string pdfText(const std::string& path) {
    return TestSupport::CommandOutput("pdftotext -layout '" + path + "' -");
}

using Cashier = TestSupport::ModalSteps;

class CheckoutLiveTest : public ::testing::Test {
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
            m_boxes, std::vector<std::string>{"--photos", m_folder.filePath("photos").toStdString()});
        ASSERT_TRUE(m_live->loggedIn());
        ASSERT_TRUE(m_observer.emplace(m_live->server.port()).connect());
        ASSERT_EQ(m_observer->login(), 0);

        m_lookup = std::make_unique<Member::CQueryMemberInfo>(
            Member::LookupWindowServices{m_live->session, *m_live->sender, m_boxes,
                                         [this] { return m_live->uploadHost; }, [] { return 1; }});
        m_checkout = std::make_unique<CPayDlg>(Member::MemberDialogServices{
            m_live->session, *m_live->sender, m_boxes, *m_lookup, m_userName, m_rules, m_terminal});
        m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, m_lookup.get());
        m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, m_checkout.get());
        SalesWindowHooks hooks;
        hooks.businessDialog = [this](Protocol::ReplyTarget target) -> QDialog* {
            return target == Protocol::ReplyTarget::CPayDlg ? m_checkout.get() : nullptr;
        };
        hooks.cashierName = m_userName;
        m_window = std::make_unique<CVelmarindoDlg>(SalesWindowServices{
            m_live->session, *m_live->sender, m_live->dispatcher, m_boxes, m_terminal, hooks});
        m_window->show();
    }
    void TearDown() override {
        if (m_live) {
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CQueryMemberInfo, nullptr);
            m_live->dispatcher.registerHandler(Protocol::ReplyTarget::CPayDlg, nullptr);
        }
        m_window.reset();
        m_checkout.reset();
        m_lookup.reset();
        m_live.reset();
        QDir::setCurrent(m_previousFolder);
    }

    void scanThreeProducts() {
        for (const char* code : kCodes) {
            const int before = m_window->list().rowCount();
            m_window->codeBox().setText(QString::fromLatin1(code));
            m_window->onCodeEntered();
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->list().rowCount() == before + 1; }, 10000));
        }
    }

    std::optional<long long> balanceFen() {
        Protocol::QueryMemberRequest request;
        request.queryKind = 8;
        request.merchantCode = m_live->session.merchantCode;
        request.queryText = kCard;
        request.rowCount = 5;
        auto reply = m_observer->request<Protocol::Command::QueryMember>(request);
        if (!reply || reply->members.items.empty()) return std::nullopt;
        return std::llround(reply->members.items.front().balance);
    }
    std::vector<double> stocks() {
        std::vector<double> quantities;
        for (const char* code : kCodes) {
            Protocol::QueryProductRequest request;
            request.merchantCode = m_live->session.merchantCode;
            request.shopCode = m_live->session.shopCode;
            request.codeFilter = code;
            request.endRow = 1;
            auto reply = m_observer->request<Protocol::Command::QueryProduct>(request);
            quantities.push_back(reply && !reply->products.items.empty()
                                     ? double(reply->products.items.front().stockQuantity)
                                     : -1);
        }
        return quantities;
    }
    long long memberDueFen() const {
        double due = 0;
        for (const Protocol::ProductRecord& line : m_window->saleLines())
            due += double(line.memberPrice) * double(line.saleQuantity);
        return std::llround(due * 100);
    }

    QLineEdit& edit(int id) const { return *WexoWidgets::findControl<QLineEdit>(*m_checkout, id); }
    QPushButton& okButton() const { return *WexoWidgets::findControl<QPushButton>(*m_checkout, 1); }

    // The cashier's steps up to the member being found and the password typed.
    std::vector<Cashier::Step> findMemberSteps() {
        return {
            [this] {
                if (!m_checkout->isVisible()) return false;
                edit(CPayDlg::kLookupEdit).setFocus();
                QTest::keyClicks(&edit(CPayDlg::kLookupEdit), kCard);
                edit(CPayDlg::kPasswordEdit).setFocus(Qt::TabFocusReason);
                return true;
            },
            [this] {
                if (m_lookup->selectedRecord() == nullptr) return false;
                QTest::keyClicks(&edit(CPayDlg::kPasswordEdit), "123456");
                return true;
            },
        };
    }
    Cashier::Step press(std::function<void()> action) { return Cashier::press(std::move(action)); }
    Cashier::Step waitFor(std::function<bool()> condition) { return condition; }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::string m_userName = "cashier";
    std::vector<Protocol::PointsRule> m_rules;
    WexoCommon::PelgoSettings m_terminal;
    WexoWidgets::MessageBoxRecorder m_boxes;
    std::unique_ptr<E2E::LiveWindowSession> m_live;
    std::optional<E2E::LiveClient> m_observer;
    std::unique_ptr<Member::CQueryMemberInfo> m_lookup;
    std::unique_ptr<CPayDlg> m_checkout;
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
        QPixmap shot(m_checkout->width() + m_lookup->width(),
                     std::max(m_checkout->height(), m_lookup->height()));
        shot.fill(Qt::white);
        QPainter painter(&shot);
        painter.drawPixmap(0, 0, m_checkout->grab());
        if (m_lookup->isVisible()) painter.drawPixmap(m_checkout->width(), 150, m_lookup->grab());
        painter.end();
        shot.save(dir + "/checkout-member.png");
        return true;
    });
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_THAT(m_boxes.texts(), IsEmpty());

    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(m_window->totalBox().text(), "0.00");
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - 1, 1e-3) << i;

    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    const std::string text = pdfText(*m_window->lastReceipt()->pdfPath);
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
    ASSERT_TRUE(m_live->server.injectFault("STOCK_OUT", "result=3"));

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    steps.push_back(waitFor([this] { return !m_boxes.texts().isEmpty() && okButton().isEnabled(); }));
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    EXPECT_TRUE(cashier.finished());
    EXPECT_EQ(m_boxes.texts(), QStringList{utf8("库存不足!")});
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
    EXPECT_THAT(m_boxes.texts(), IsEmpty()) << m_boxes.texts().join("|").toStdString();
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
}

}  // namespace
