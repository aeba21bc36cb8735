// Whole sales against the reference back office: three products scanned into the sales window, "+" runs
// the checkout modally, a member found through the lookup window pays from the card balance, and the
// receipt PDF is read back. The back office's balance and stock are read over a second connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>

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

#include "member/BookingJournal.h"
#include "member/CQueryMemberInfo.h"
#include "sales/CPayDlg.h"
#include "sales/CVelmarindoDlg.h"
#include "testkit/widgets/MemberTestKit.h"
#include "testkit/widgets/ModalSteps.h"
#include "tests/sales/LiveCheckoutKit.h"
#include "widgets/ControlIds.h"

using namespace Sales;
using MemberTests::utf8;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Every sale scans these three codes in this order, and stocks() reads them back in the same
// order. Index 2 is "10003", the product whose stock some tests set to zero.
const char* const kCodes[] = {"10001", "10002", "10003"};

using Cashier = TestSupport::ModalSteps;

// Each test gets a fresh live kit and a fresh sales window built on the kit's services and hooks.
// The helpers below forward to the kit so the test bodies read as cashier actions.
class CheckoutLiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { MemberTests::ensureApplication(); }

    void SetUp() override {
        m_kit = std::make_unique<SalesTests::LiveCheckoutKit>(1);
        // An unready kit stops the test before any window is built. TearDown then resets a null
        // window harmlessly.
        ASSERT_TRUE(m_kit->ready());
        m_window = std::make_unique<CVelmarindoDlg>(m_kit->services(m_kit->hooks()));
        m_window->show();
    }
    void TearDown() override {
        // On failure, every message box text collected by the kit is printed, showing what the
        // cashier was told along the way.
        if (HasFailure() && m_kit)
            std::printf("boxes: %s\n", m_kit->boxes.texts().join(" | ").toStdString().c_str());
        // The window is destroyed before the kit whose services it was built with.
        m_window.reset();
        m_kit.reset();
    }

    // Sums retailPrice times saleQuantity over the sale lines in doubles, then scales by 100 and
    // rounds to a whole number. For example, price 12.5 with quantity 2 gives 25.0 and then 2500.
    // Only the walk-in cash sale uses it; member sales use memberDueFen.
    long long retailDueFen() const {
        double due = 0;
        for (const Protocol::ProductRecord& line : m_window->saleLines())
            due += double(line.retailPrice) * double(line.saleQuantity);
        return std::llround(due * 100);
    }

    void scanThreeProducts() {
        for (const char* code : kCodes) {
            const int before = m_window->list().rowCount();
            m_window->codeBox().setText(QString::fromLatin1(code));
            m_window->onCodeEntered();
            // Each scan must add exactly one row within 10 s before the next code is typed. This
            // keeps the three lookups from overlapping.
            ASSERT_TRUE(QTest::qWaitFor([&] { return m_window->list().rowCount() == before + 1; }, 10000));
        }
    }
    std::optional<long long> balanceFen() { return m_kit->balanceFen(); }
    // The result is in kCodes order, so index i of a before/after pair refers to the same product.
    std::vector<double> stocks() {
        std::vector<double> quantities;
        for (const char* code : kCodes) quantities.push_back(m_kit->stockOf(code));
        return quantities;
    }
    long long memberDueFen() const { return SalesTests::LiveCheckoutKit::memberDueFen(m_window->saleLines()); }
    QPushButton& okButton() const { return m_kit->okButton(); }
    QPushButton& cancelButton() const { return m_kit->cancelButton(); }
    QLineEdit& edit(int id) const { return m_kit->edit(id); }
    std::vector<Cashier::Step> payCashSteps() { return m_kit->payCashSteps(); }
    std::vector<Cashier::Step> findMemberSteps() { return m_kit->findMemberSteps(); }
    long long sql(const std::string& statement) const { return m_kit->sql(statement); }
    long long consumeRows() const { return m_kit->consumeRows(); }
    long long stockOutRows() const { return m_kit->stockOutRows(); }
    void setStock(const char* code, int quantity) const { ASSERT_TRUE(m_kit->setStock(code, quantity)); }
    std::vector<std::string> journal() const { return m_kit->journal(); }
    std::string newestPdf(const QString& kind) const { return m_kit->newestPdf(kind); }
    static std::string yuan(long long fen) { return SalesTests::LiveCheckoutKit::yuan(fen); }
    static std::string pdfText(const std::string& path) { return SalesTests::LiveCheckoutKit::pdfText(path); }
    // A step is a function returning bool; the abandon step below returns false until the checkout
    // is visible. press wraps an action into a step, and waitFor passes a condition through as a
    // step unchanged.
    Cashier::Step press(std::function<void()> action) { return Cashier::press(std::move(action)); }
    Cashier::Step waitFor(std::function<bool()> condition) { return condition; }

    std::unique_ptr<SalesTests::LiveCheckoutKit> m_kit;
    std::unique_ptr<CVelmarindoDlg> m_window;
};

// The member is found, OK pays, and the card balance drops by the member due while each stock
// drops by one. The receipt must hold the member stub before the merchant stub, each with the
// member's name, the due amount, the new balance and the card payment kind.
TEST_F(CheckoutLiveTest, AMemberPaysThreeLinesFromTheCardBalanceAndTheReceiptShowsBothStubs) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(balanceBefore);

    std::vector<Cashier::Step> steps = findMemberSteps();
    // Screenshot step: the checkout is drawn at the left, and the lookup window, when visible, to
    // its right at height 150. The step returns true, so it finishes at once.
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
    // onCheckout runs the checkout modally, and the queued steps drive it from inside that loop.
    // So by the time it returns, the cashier should have finished every step.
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
    // Amounts are printed with two decimals, so a due of 2899 reads 28.99.
    std::snprintf(due, sizeof due, "消费金额：￥%0.2f", double(dueFen) / 100);
    std::snprintf(balance, sizeof balance, "账户余额：￥%0.2f", double(*balanceBefore - dueFen) / 100);
    // The member stub runs from its heading up to the merchant heading, and the merchant stub runs
    // to the end of the text. Each stub is checked separately below.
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
    // result=3 makes the server refuse STOCK_OUT. The injected refusal applies to the first
    // attempt only, since the second OK goes through.
    ASSERT_TRUE(m_kit->live->server.injectFault("STOCK_OUT", "result=3"));

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    // The second click waits until the refusal box has been recorded and OK is enabled again. A
    // click before then could land on a disabled button.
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

// A double click on OK must still book exactly one payment. The balance drops by the due amount
// once, and no message box is shown.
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

// --- A payment is booked exactly once, whatever happens to its answers ---

TEST_F(CheckoutLiveTest, AStockOutAnsweredAfterCancelCompletesItsOwnSaleAndTheNextSalePaysAfresh) {
    // STOCK_OUT is delayed by 1.5 s. The cashier cancels while it is pending, the sale is held,
    // and the late answer then completes that same sale by itself.
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(m_kit->live->server.injectFault("STOCK_OUT", "delay=1500"));

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    // The payment is booked and the goods are on their way out: Cancel.
    steps.push_back(waitFor([this] { return m_kit->checkout->stockOutPending(); }));
    steps.push_back(press([this] { QTest::mouseClick(&cancelButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    EXPECT_TRUE(m_window->saleHeld());
    // Clearing a held sale is refused. It leaves the first kSaleHeld box and all three lines in
    // place.
    m_window->onClearSale();
    EXPECT_EQ(m_window->saleLines().size(), 3u) << "a sale being paid does not change";

    // Waits for the delayed STOCK_OUT answer to finish the sale and empty the lines.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_window->saleLines().empty(); }, 10000));
    // Two boxes are expected: the held notice from the clear attempt, then the completion box with
    // the amount.
    ASSERT_EQ(m_kit->boxes.texts().size(), 2) << m_kit->boxes.texts().join("|").toStdString();
    EXPECT_EQ(m_kit->boxes.texts()[0], utf8(CVelmarindoDlg::kSaleHeld));
    EXPECT_THAT(m_kit->boxes.texts()[1].toStdString(), HasSubstr("金额：￥" + yuan(dueFen)));
    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(pdfText(*m_window->lastReceipt()->pdfPath), HasSubstr("消费金额：￥" + yuan(dueFen)));
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - 1, 1e-3) << i;
    // One CONSUME row and one stock-out row mean the cancelled sale was booked exactly once.
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(stockOutRows(), 1);

    // The same lines again are another sale: paid afresh.
    scanThreeProducts();
    steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    Cashier again(steps);
    m_window->onCheckout();
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(balanceFen(), *balanceBefore - 2 * dueFen);
    EXPECT_EQ(consumeRows(), 2);
    EXPECT_EQ(stockOutRows(), 2);
    // Each sale journals the same four entries, send then result for CONSUME and for STOCK_OUT, so
    // two sales give that sequence twice.
    const std::vector<std::string> sale = {"CONSUME:sent", "CONSUME:booked", "STOCK_OUT:sent",
                                           "STOCK_OUT:completed"};
    std::vector<std::string> both = sale;
    both.insert(both.end(), sale.begin(), sale.end());
    EXPECT_EQ(journal(), both);
}

TEST_F(CheckoutLiveTest, ARefusedStockOutHoldsTheSaleUntilTheCashierAbandonsItAndItClosesPaidWithASlip) {
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    // With "10003" at zero, the back office refuses STOCK_OUT after the payment has been booked.
    setStock("10003", 0);

    // Refused for want of stock; Cancel asks whether to abandon: not yet.
    m_kit->boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel});
    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    steps.push_back(waitFor([this] { return !m_kit->boxes.texts().isEmpty() && okButton().isEnabled(); }));
    steps.push_back(press([this] { QTest::mouseClick(&cancelButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    ASSERT_EQ(m_kit->boxes.texts().size(), 2);
    EXPECT_EQ(m_kit->boxes.texts()[0], utf8("库存不足!"));
    EXPECT_THAT(m_kit->boxes.texts()[1].toStdString(), HasSubstr("金额：￥" + yuan(dueFen)));

    // Lowering a quantity, deleting, clearing or scanning is refused while the payment stands.
    m_kit->boxes.clear();
    // Row 2 holds "10003". Editing, deleting and a new scan are each refused with one kSaleHeld
    // box, three in all.
    m_window->list().selectRow(2);
    m_window->onEditLine();
    m_window->onDeleteLine();
    m_window->codeBox().setText("10001");
    m_window->onCodeEntered();
    EXPECT_EQ(m_kit->boxes.texts(), QStringList(3, utf8(CVelmarindoDlg::kSaleHeld)));
    EXPECT_EQ(m_window->saleLines().size(), 3u);

    // Abandoned with the cashier's confirmation: a slip for the back office, and the sale closes as paid with
    // its goods not out, so it cannot be paid a second time.
    m_kit->boxes.clear();
    m_kit->boxes.scriptAnswers({WexoWidgets::MessageAnswer::Ok});
    // The step returns false until the reopened checkout is visible, then clicks Cancel. With Ok
    // scripted, the sale is abandoned.
    Cashier abandon({[this] {
        if (!m_kit->checkout->isVisible()) return false;
        QTest::mouseClick(&cancelButton(), Qt::LeftButton);
        return true;
    }});
    m_window->onCheckout();
    ASSERT_TRUE(abandon.finished());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_kit->checkout->isVisible(); }, 5000));
    EXPECT_FALSE(m_window->saleHeld());
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(m_kit->boxes.texts().size(), 1) << "the confirmation only";
    const std::string slip = newestPdf("slip");
    EXPECT_THAT(slip, HasSubstr("已付款未出库"));
    EXPECT_THAT(slip, HasSubstr("金额：￥" + yuan(dueFen)));
    EXPECT_THAT(slip, HasSubstr("会员：张伟"));

    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    // Only the first two stocks are compared. "10003" was set to zero after stocksBefore was read.
    for (size_t i = 0; i < 2; ++i) EXPECT_NEAR(stocksAfter[i], stocksBefore[i], 1e-3);
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(stockOutRows(), 0);
    // The abandon entry has no message name before the colon, since nothing is sent for it.
    EXPECT_EQ(journal(), (std::vector<std::string>{"CONSUME:sent", "CONSUME:booked", "STOCK_OUT:sent",
                                                   "STOCK_OUT:refused", ":abandoned"}));
}

TEST_F(CheckoutLiveTest, AReopenedBookedSalePrintsTheBookedAmountWhateverIsTypedLater) {
    scanThreeProducts();
    // This sale is paid in cash as a walk-in, so the due amount is the plain retail sum.
    const long long dueFen = retailDueFen();
    const std::vector<double> stocksBefore = stocks();
    setStock("10003", 0);

    m_kit->boxes.scriptAnswers({WexoWidgets::MessageAnswer::Cancel});
    std::vector<Cashier::Step> steps = payCashSteps();
    steps.push_back(waitFor([this] { return !m_kit->boxes.texts().isEmpty() && okButton().isEnabled(); }));
    steps.push_back(press([this] { QTest::mouseClick(&cancelButton(), Qt::LeftButton); }));
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    // Restocking lets the reopened sale's STOCK_OUT succeed.
    setStock("10003", 50);

    // Reopened, the cashier tries to make it a member sale; the booked walk-in payment stands.
    steps = findMemberSteps();
    steps.erase(steps.begin() + 1);  // no member will be found: the card box does not take the card
    steps.push_back(press([this, dueFen] {
        // Even after a member is tried, the due box still shows the booked walk-in amount.
        EXPECT_EQ(edit(CPayDlg::kDueBox).text().toStdString(), yuan(dueFen));
        QTest::mouseClick(&okButton(), Qt::LeftButton);
    }));
    Cashier reopened(steps);
    m_window->onCheckout();
    ASSERT_TRUE(reopened.finished());
    EXPECT_TRUE(m_window->saleLines().empty());
    EXPECT_EQ(m_kit->lookup->selectedRecord(), nullptr);

    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    const std::string receipt = pdfText(*m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(receipt, HasSubstr("消费金额：￥" + yuan(dueFen)));
    EXPECT_THAT(receipt, HasSubstr("会员：散客"));
    // The back office's consume booking holds the retail amount, the same one the receipt prints.
    EXPECT_EQ(sql("SELECT amount_fen FROM member_bookings WHERE kind = 'consume'"), dueFen);
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(stockOutRows(), 1);
    const std::vector<double> stocksAfter = stocks();
    EXPECT_NEAR(stocksAfter[0], stocksBefore[0] - 1, 1e-3);
    // "10003" was restocked to 50 and one went out, leaving 49.
    EXPECT_NEAR(stocksAfter[2], 49, 1e-3);
}

TEST_F(CheckoutLiveTest, AProductStillBeingLookedUpJoinsTheSaleBeforeItIsPaid) {
    scanThreeProducts();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    // The fourth scan's QUERY_PRODUCT is delayed by 1.5 s. "+" is pressed before the line arrives,
    // and the checkout must wait for it instead of opening.
    ASSERT_TRUE(m_kit->live->server.injectFault("QUERY_PRODUCT", "delay=1500"));
    m_window->codeBox().setText("10001");
    m_window->onCodeEntered();
    m_window->onCheckout();  // "+" while the fourth line is on its way
    EXPECT_FALSE(m_kit->checkout->isVisible());

    Cashier cashier([this] {
        std::vector<Cashier::Step> steps = findMemberSteps();
        // The first step waits for the checkout to open, which happens only once the fourth line
        // has joined the sale.
        steps.insert(steps.begin(), waitFor([this] { return m_kit->checkout->isVisible(); }));
        steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
        return steps;
    }());
    long long dueFen = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The due amount is captured while all four lines exist, since a completed payment
            // empties them.
            if (m_window->saleLines().size() == 4) dueFen = memberDueFen();
            return cashier.finished() && m_window->saleLines().empty();
        },
        20000));
    // Four stock-out lines are expected, and "10001" went out twice, so its stock drops by 2.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM stock_out_lines"), 4);
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    EXPECT_NEAR(stocks()[0], stocksBefore[0] - 2, 1e-3);
    ASSERT_TRUE(m_window->lastReceipt() && m_window->lastReceipt()->pdfPath);
    EXPECT_THAT(pdfText(*m_window->lastReceipt()->pdfPath), HasSubstr("消费金额：￥" + yuan(dueFen)));
    EXPECT_EQ(consumeRows(), 1);
}

// The connection drops while CONSUME is out; the reconnect does not log in again. Whether the payment went
// through is the cashier's answer, with the balance fetched afresh; nothing is sent twice on its own.
struct LostConsumeCase {
    // The fault injected on CONSUME; its name is also what PrintTo shows for the case.
    const char* fault;
    // The scripted answer to the question of whether the payment went through.
    WexoWidgets::MessageAnswer answer;
    // How many CONSUMEs the back office had booked when the question was asked. It gives the
    // balance the question shows: 1 for drop-after-commit, 0 for drop-before-commit.
    long long consumesBooked;
};

void PrintTo(const LostConsumeCase& c, std::ostream* out) { *out << c.fault; }

class CheckoutLostConsumeTest : public CheckoutLiveTest,
                                public ::testing::WithParamInterface<LostConsumeCase> {};

TEST_P(CheckoutLostConsumeTest, TheUnknownOutcomeIsPutToTheCashierOnceTheConnectionIsBack) {
    const LostConsumeCase& c = GetParam();
    scanThreeProducts();
    const long long dueFen = memberDueFen();
    const std::optional<long long> balanceBefore = balanceFen();
    const std::vector<double> stocksBefore = stocks();
    ASSERT_TRUE(m_kit->live->server.injectFault("CONSUME", c.fault));
    m_kit->boxes.scriptAnswers({c.answer});

    std::vector<Cashier::Step> steps = findMemberSteps();
    steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    // Waits until the kit has seen the connection drop.
    steps.push_back(waitFor([this] { return m_kit->live->losses() > 0; }));
    // What the main window's supervisor does: the loss, the reconnect question answered OK, the connection
    // back.
    steps.push_back(press([this] {
        // Both windows are told of the loss before the reconnect, and only then is the checkout
        // told the connection is back.
        m_kit->checkout->onConnectionLost();
        m_window->onConnectionLost();
        EXPECT_FALSE(okButton().isEnabled()) << "no silent second payment";
        ASSERT_TRUE(m_kit->live->reconnect());
        m_kit->checkout->onConnectionBack();
    }));
    // A Yes answer means the payment stands, so no second OK is pressed. Otherwise, once OK is
    // enabled again, the payment is sent afresh.
    const bool paid = c.answer == WexoWidgets::MessageAnswer::Yes;
    if (!paid) {
        steps.push_back(waitFor([this] { return okButton().isEnabled(); }));
        steps.push_back(press([this] { QTest::mouseClick(&okButton(), Qt::LeftButton); }));
    }
    Cashier cashier(steps);
    m_window->onCheckout();
    ASSERT_TRUE(cashier.finished());
    EXPECT_TRUE(m_window->saleLines().empty());

    // The question is the first recorded box. If none was recorded, an empty string makes the
    // checks below fail instead of indexing an empty list.
    const QString question = m_kit->boxes.boxes().empty() ? QString() : m_kit->boxes.boxes().front().text;
    EXPECT_THAT(question.toStdString(), HasSubstr("发送的金额：￥" + yuan(dueFen)));
    EXPECT_THAT(question.toStdString(),
                HasSubstr("会员现在的余额：￥" + yuan(*balanceBefore - dueFen * c.consumesBooked)));
    // Either way one CONSUME row exists. After commit, the first one is not resent; before commit,
    // only the second send is booked.
    EXPECT_EQ(consumeRows(), 1);
    EXPECT_EQ(balanceFen(), *balanceBefore - dueFen);
    const std::vector<double> stocksAfter = stocks();
    for (size_t i = 0; i < stocksAfter.size(); ++i)
        EXPECT_NEAR(stocksAfter[i], stocksBefore[i] - (paid ? 0 : 1), 1e-3) << i;
    if (paid) {
        EXPECT_EQ(stockOutRows(), 0);
        EXPECT_EQ(journal(), (std::vector<std::string>{"CONSUME:sent", "CONSUME:unknown", ":paid"}));
        EXPECT_THAT(newestPdf("slip"), HasSubstr("已付款未出库"));
    } else {
        EXPECT_EQ(stockOutRows(), 1);
        EXPECT_EQ(journal(),
                  (std::vector<std::string>{"CONSUME:sent", "CONSUME:unknown", ":unpaid", "CONSUME:sent",
                                            "CONSUME:booked", "STOCK_OUT:sent", "STOCK_OUT:completed"}));
    }
}

// One case per side of the commit: the drop after it is answered Yes, the drop before it No.
INSTANTIATE_TEST_SUITE_P(
    Faults, CheckoutLostConsumeTest,
    ::testing::Values(LostConsumeCase{"drop-after-commit", WexoWidgets::MessageAnswer::Yes, 1},
                      LostConsumeCase{"drop-before-commit", WexoWidgets::MessageAnswer::No, 0}));

}  // namespace
